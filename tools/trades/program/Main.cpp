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
#ifndef _WIN32
#include <csignal>
#endif

#include "cli/Terminal.h"
#include "program/Commands.h"
#include "program/PlayerLaunch.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/OutputBuffer.h"
#include "toolcommon/Utf8Main.h"

namespace {

// Standard output's first failed write, once the command is done: a full disk or a file size
// limit fails the run, as it does for the shell's own tools; a reader that went away early (a
// pipe into `head`) is no failure of ours, and ends quietly.
int withOutputChecked(int status, toolcommon::OutputBuffer& out) {
  using barterquill::trades::kProgramName;
  out.close();
  const std::error_code error = out.error();
  if (!error || toolcommon::readerWentAway(error)) return status;
  std::cerr << kProgramName << ": error: writing standard output failed: " << error.message()
            << '\n';
  return 1;
}

int run(const std::vector<std::string>& args) {
  using namespace barterquill::trades;
#ifdef __GLIBC__
  // The threads that read the files allocate little and hand it all to this one: one heap for
  // all keeps the peak where one thread leaves it, where a heap per thread would add their own.
  mallopt(M_ARENA_MAX, 1);
#endif
  std::ios::sync_with_stdio(false);
  prepareStdout();
#ifndef _WIN32
  // Past a file size limit a write then fails with its reason, which is said, instead of the
  // signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  toolcommon::OutputBuffer stdoutBuffer(1);
  // The stream must not outlive its buffer, whichever return ends the run.
  struct Restore {
    std::streambuf* before;
    ~Restore() { std::cout.rdbuf(before); }
  } restore{std::cout.rdbuf(&stdoutBuffer)};
#ifdef _WIN32
  // Only Windows starts a program in a console of its own (a double-click, a folder dropped on
  // it); elsewhere the program is always started from a command line.
  std::error_code ec;
  const bool oneFolder =
      args.size() == 1 && std::filesystem::is_directory(toolcommon::pathFromUtf8(args[0]), ec);
  const LaunchMode mode = launchMode(args, toolcommon::consoleIsOwn(), oneFolder);
  if (mode != LaunchMode::kCommandLine) {
    try {
      const int status = runForPlayer(mode, args, std::cout, std::cin);
      // The player's console is a conversation, not the program's output: where Windows gives the
      // program a console that takes no text (Explorer's start under Wine), the page is still
      // made and opened, and that is the run's result.
      stdoutBuffer.close();
      return status;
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
    return withOutputChecked(status, stdoutBuffer);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << kProgramName << ": error: " << e.what() << '\n';
    return withOutputChecked(1, stdoutBuffer);
  }
}

}  // namespace

TOOLCOMMON_UTF8_MAIN(run)
