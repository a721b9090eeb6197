// barterquill-trades: the player's view of the plugin's trade files.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Terminal.h"
#include "program/Commands.h"
#include "toolcommon/Utf8Main.h"

namespace {

int run(const std::vector<std::string>& args) {
  using namespace barterquill::trades;
  std::ios::sync_with_stdio(false);
  prepareStdout();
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
