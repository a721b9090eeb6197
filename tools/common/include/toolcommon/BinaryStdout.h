// Standard output that carries bytes exactly as written.
#pragma once

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace toolcommon {

// On Windows, standard output in text mode would write every "\n" as "\r\n", and change what
// a tool means to write (a CSV's own "\r\n", a console line holding "\n"); elsewhere a no-op.
inline void useBinaryStdout() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace toolcommon
