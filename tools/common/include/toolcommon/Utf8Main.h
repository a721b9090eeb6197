// A program's entry point that hands over its arguments as UTF-8 on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "toolcommon/Utf8Path.h"

namespace toolcommon {

// The arguments after the program's name, as UTF-8.
template <typename Char>
std::vector<std::string> utf8Arguments(int argc, Char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(pathToUtf8(std::filesystem::path(argv[i])));
  return args;
}

}  // namespace toolcommon

// Defines main (wmain on Windows) calling `run(std::vector<std::string>)`. On Windows the narrow
// arguments would arrive in the ANSI code page and lose any character outside it, so the wide
// entry point is taken (link with -municode under MinGW).
#ifdef _WIN32
#define TOOLCOMMON_UTF8_MAIN(run) \
  int wmain(int argc, wchar_t** argv) { return run(::toolcommon::utf8Arguments(argc, argv)); }
#else
#define TOOLCOMMON_UTF8_MAIN(run) \
  int main(int argc, char** argv) { return run(::toolcommon::utf8Arguments(argc, argv)); }
#endif
