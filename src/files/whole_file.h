// Whole files, saved and read so that neither can hurt: a save writes a
// temporary file beside the target, through to the disk, and puts it in the
// target's place in one step, so a failed save never destroys the old file
// and leaves no temporary; a read takes only a regular file and never waits
// on a pipe or acts on a device. Used by the settings file, the chart's
// exports, the recording reader and the simulator's port file. Each system
// has its own file (whole_file_posix.cpp, whole_file_win32.cpp); names are
// UTF-8 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace motavik {

/// Outcome of a file operation; `error` is the reason when !ok.
struct FileResult {
  bool ok = false;
  std::string error;
};

/// What a save does with a symbolic link at the path it is given.
enum class LinkAtPath {
  kFollow,  // replaces the file the link ends at (creates a dangling link's target)
  kRefuse,  // refuses it, as any other file that is not a regular one
};

/// Which file a path names: its file system (volume) and its number there.
/// The same file keeps it through a rename.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Writes `text` to `path` atomically: a temporary file in the same folder,
/// written through to the disk and put in the file's place in one step, so a
/// failed save never destroys the old one. The bytes go out as they are (CR
/// LF stays CR LF). A path that exists and is not a regular file (a folder,
/// a device, a pipe) is refused, not replaced, and so is a regular file this
/// user may not write (as the shell's > refuses it, however writable its
/// folder) or, on Windows, one marked read-only. A replaced file keeps its
/// permissions (attributes on Windows), and its owner where this user may
/// give it. No temporary file is left behind: not by a failure, nor (POSIX)
/// by SIGINT, SIGTERM or SIGHUP arriving while the program lets them end it,
/// nor (Windows) by the program ending before the file is in place. Every
/// failure reads "cannot save to PATH: <the system's reason>". `written`,
/// when given, receives the identity of the file saved.
FileResult SaveTextFile(const std::string& path, std::string_view text, LinkAtPath links = LinkAtPath::kFollow,
                        FileIdentity* written = nullptr);

/// Removes `path` only when it is still the regular file `identity` names
/// (not a link to it) and holds exactly `text`: the file a save wrote,
/// unchanged since. Anything else is left alone. True when it was removed.
bool RemoveFileIfUnchanged(const std::string& path, const FileIdentity& identity, std::string_view text);

/// How a read of a whole regular file ended.
enum class WholeFileOutcome {
  kRead,        // `text` holds the file
  kCannotOpen,  // `reason`: the system's ("No such file or directory")
  kNotRegular,  // `reason`: what it is instead ("a pipe", "a folder", "a device")
  kTooLarge,    // larger than the limit asked for; nothing read
  kCannotRead,  // `reason`: the system's
};

struct WholeFileRead {
  WholeFileOutcome outcome = WholeFileOutcome::kCannotOpen;
  std::string reason;
  std::string text;
  bool ok() const { return outcome == WholeFileOutcome::kRead; }
};

/// Reads the whole of the regular file `path` (a symbolic link followed),
/// at most `maxBytes`. Anything else is refused without waiting on it: a
/// FIFO is not waited on for a writer, and a device is not acted on. A file
/// that shrinks while it is read gives what it held.
WholeFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace motavik
