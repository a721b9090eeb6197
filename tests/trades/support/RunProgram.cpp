#include "RunProgram.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace trades_test {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromArgument(const std::string& text) {
#ifdef _WIN32
  if (!text.empty() && text.front() == '/') {
    // Wine maps drive Z: to the POSIX root.
    fs::path path = fs::path(u8"Z:\\") / fs::path(std::u8string(text.begin() + 1, text.end()));
    return path.make_preferred();
  }
#endif
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + utf8(path));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + utf8(path));
}

RunResult runProgram(const fs::path& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  // Tests of several processes may run at once: a random name keeps their captures apart.
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path capture = fs::temp_directory_path() / ("trades-run-" + std::to_string(random()));
  const fs::path outFile = capture.string() + ".out";
  const fs::path errFile = capture.string() + ".err";
  RunResult result;
#ifdef _WIN32
  // cmd.exe strips the outer pair of quotes of a /c line that starts with one.
  std::wstring line = L"\"";
  if (!options.workingDir.empty()) line += L"cd /d \"" + options.workingDir.wstring() + L"\" && ";
  line += L"\"" + program.wstring() + L"\"";
  for (const auto& arg : args) {
    line += L" \"" + fs::path(std::u8string(arg.begin(), arg.end())).wstring() + L"\"";
  }
  line += L" <NUL >\"" + outFile.wstring() + L"\" 2>\"" + errFile.wstring() + L"\"\"";
  result.exitCode = _wsystem(line.c_str());
#else
  const auto quote = [](const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string line;
  if (!options.workingDir.empty()) line += "cd " + quote(utf8(options.workingDir)) + " && ";
  if (!options.environment.empty()) line += "env " + options.environment + " ";
  line += quote(utf8(program));
  for (const auto& arg : args) line += " " + quote(arg);
  line += " </dev/null >" + quote(utf8(outFile)) + " 2>" + quote(utf8(errFile));
  const int status = std::system(line.c_str());
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = readBytes(outFile);
  result.err = readBytes(errFile);
  std::error_code ec;
  fs::remove(outFile, ec);
  fs::remove(errFile, ec);
  return result;
}

}  // namespace trades_test
