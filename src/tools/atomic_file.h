// Saving a whole file so that a failure never destroys what was there: the
// bytes go to a temporary file beside it, checked as they are written, flushed
// and closed, then renamed over it in one step. Used by the chart's exports.
#pragma once

#include <string>
#include <string_view>

#include "tools/settings_file.h"

namespace motavik {

/// Writes `bytes` to `path` atomically. A symbolic link is followed and the
/// file it ends at is replaced; a path that exists and is not a regular file
/// (a folder, a device, a pipe) is refused, not replaced, and so is a file
/// this user may not write. A replaced file keeps its permissions. On
/// failure the old file is as it was, no temporary is left, and `error`
/// names the file and the operating system's reason ("No space left on
/// device").
FileResult SaveFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace motavik
