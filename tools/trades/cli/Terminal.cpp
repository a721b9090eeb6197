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
  if (stdoutIsTerminal()) SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace barterquill::trades
