// barterquill-trades: the player's view of the plugin's trade files.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/Terminal.h"
#include "program/Commands.h"
#include "program/PlayerLaunch.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/Utf8Main.h"

namespace {

int run(const std::vector<std::string>& args) {
  using namespace barterquill::trades;
#ifdef __GLIBC__
  // The threads that read the files allocate little and hand it all to this one: one heap for
  // all keeps the peak where one thread leaves it, where a heap per thread would add their own.
  mallopt(M_ARENA_MAX, 1);
#endif
  std::ios::sync_with_stdio(false);
  prepareStdout();
#ifdef _WIN32
  // Only Windows starts a program in a console of its own (a double-click, a folder dropped on
  // it); elsewhere the program is always started from a command line.
  std::error_code ec;
  const bool oneFolder =
      args.size() == 1 && std::filesystem::is_directory(toolcommon::pathFromUtf8(args[0]), ec);
  const LaunchMode mode = launchMode(args, toolcommon::consoleIsOwn(), oneFolder);
  if (mode != LaunchMode::kCommandLine) {
    try {
      return runForPlayer(mode, args, std::cout, std::cin);
    } catch (const std::exception& e) {
      std::cout << "\nSomething went wrong: " << e.what() << "\nPress Enter to close this window."
                << std::flush;
      std::string line;
      std::getline(std::cin, line);
      return 1;
    }
  }
#endif
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.options) {
    std::cerr << kProgramName << ": " << parsed.error << "\nTry '" << kProgramName << " --help'.\n";
    return 2;
  }
  try {
    const int status = runCommand(*parsed.options, std::cout, std::cerr, stdoutIsTerminal());
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << kProgramName << ": error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

TOOLCOMMON_UTF8_MAIN(run)
