#include "cli/Terminal.h"

#include <cstdio>

#include "toolcommon/BinaryStdout.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace barterquill::trades {

bool stdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

void prepareStdout() {
  toolcommon::useBinaryStdout();
#ifdef _WIN32
  // mutate: equivalent negate: not reached by any test: the console's code page changes only how a
  //   console draws the bytes, and the tests read the bytes from files and pipes
  if (stdoutIsTerminal()) SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace barterquill::trades
