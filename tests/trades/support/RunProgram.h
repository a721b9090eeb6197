// Test-only: runs a program as a subprocess and captures what it did.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace trades_test {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error
};

struct RunOptions {
  std::filesystem::path workingDir;  // empty: the test's own
  std::string environment;           // POSIX only: "NAME=value" words put before the program
};

// Runs `program` with UTF-8 `args`, standard input empty, and returns its exit status and both
// output streams. On POSIX it goes through the shell; on Windows it is started directly.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// The built barterquill-trades.
std::filesystem::path tradesProgram();

// The built barterquill-trades run on the data folder `data`: `--data <data>` before `args`.
RunResult runTrades(const std::filesystem::path& data, std::vector<std::string> args,
                    const RunOptions& options = {});

// A path from UTF-8 text; on Windows a POSIX absolute path (as CMake passes them to a program
// run under Wine) becomes its Z: drive form.
std::filesystem::path pathFromArgument(const std::string& utf8);

// The `--name=PATH` arguments of a test program (as CMake passes them), by name ("--program"),
// each through pathFromArgument.
std::map<std::string, std::filesystem::path> pathOptions(int argc, char** argv);

// The UTF-8 text of a path.
std::string utf8(const std::filesystem::path& path);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace trades_test
