// The settings text passes standard input and output byte for byte. On
// Windows these streams start in text mode, which writes "\n" as CR LF (the
// text's own CR LF would leave as CR CR LF) and ends a read at a Ctrl-Z;
// elsewhere there is no such mode and nothing changes.
#pragma once

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace motavik::cli {

/// Puts `stream` (stdin or stdout) in binary mode from here on.
inline void UseBinaryMode(std::FILE* stream) {
#ifdef _WIN32
  std::fflush(stream);
  ::_setmode(::_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

}  // namespace motavik::cli
