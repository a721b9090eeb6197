// barterquill-trades: the player's view of the plugin's trade files.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Platform.h"
#include "TradeArchive.h"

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

#ifdef _WIN32
// The wide entry point: narrow arguments would arrive in the ANSI code page and lose any
// character of a folder name outside it.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(barterquill::trades::pathToUtf8(std::filesystem::path(argv[i])));
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
