// Text at the Win32 boundary: the program keeps UTF-8 everywhere and hands
// the system UTF-16 ("wide") strings; the system's error codes become the
// system's own sentence.
#pragma once

#include <string>
#include <string_view>

namespace motavik::win32 {

/// UTF-8 to UTF-16. Bytes that are no UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);

/// UTF-16 to UTF-8.
std::string Utf8(std::wstring_view wide);

/// The system's text for an error code (GetLastError()), without the final
/// full stop and line end: "Access is denied"; "error N" when it has none.
std::string SystemErrorText(unsigned long error);

/// What a handle that is not a file on disk is, by its GetFileType() kind:
/// "a device", "a pipe", or "not a regular file" for any other kind.
const char* FileTypeName(unsigned long fileType);

}  // namespace motavik::win32
