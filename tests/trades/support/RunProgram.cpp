/*
 * Runs a program for a test and hands back its exit code and everything it wrote, with helpers for
 * paths and whole files. Output goes through two temporary files rather than pipes, so runProgram
 * waits for the end and only then reads them with readBytes. Windows starts the process directly,
 * while other systems build a shell command line. Paths cross between text and fs::path as UTF-8
 * throughout, and runTrades is the shortcut for the program under test.
 */
#include "RunProgram.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace trades_test {

namespace fs = std::filesystem;

// u8string returns char8_t text, so the bytes are copied one by one into a plain string.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromArgument(const std::string& text) {
#ifdef _WIN32
  if (!text.empty() && text.front() == '/') {
    // Wine maps drive Z: to the POSIX root.
    fs::path path = fs::path(u8"Z:\\") / fs::path(std::u8string(text.begin() + 1, text.end()));
    // Under Wine "/tmp/a" becomes "Z:\tmp\a".
    return path.make_preferred();
  }
#endif
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::map<std::string, fs::path> pathOptions(int argc, char** argv) {
  std::map<std::string, fs::path> options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    // Splits at the first equals sign, so "--data=/a=b" gives the key "--data" with its dashes and
    // the value "/a=b". Other arguments are skipped, and a repeated option keeps its last value.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      options[arg.substr(0, equals)] = pathFromArgument(arg.substr(equals + 1));
    }
  }
  return options;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + utf8(path));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing first brings out a failure still hidden in the buffer; a file that could not be
  // opened ends here too.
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
  // Started directly, not through cmd.exe: a shell between the test and the program made the
  // captures fail now and then under Wine.
  const auto quote = [](const std::wstring& text) {
    // The quoting CommandLineToArgvW and the C runtime undo: backslashes are literal unless
    // they come before a quote, where each one is doubled.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
  };
  std::wstring line = quote(program.wstring());
  for (const auto& arg : args) {
    line += L" " + quote(fs::path(std::u8string(arg.begin(), arg.end())).wstring());
  }
  // The child can use the three handles only if they are inheritable and CreateProcessW is told to
  // pass them on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const fs::path& path, DWORD access, DWORD disposition) {
    HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + utf8(path));
    return handle;
  };
  HANDLE input = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE output = open(outFile, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE error = open(errFile, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  // When empty, the child gets a null directory and starts in the test's own.
  const std::wstring directory = options.workingDir.wstring();
  // Wine's process start fails now and then when many tests start programs at once; the
  // program never ran, so starting it again changes nothing a test checks.
  BOOL started = FALSE;
  DWORD startError = 0;
  for (DWORD attempt = 0; attempt < 5 && !started; ++attempt) {
    // Waits 200, 400, 600 and 800 ms before the four retries.
    if (attempt > 0) Sleep(200 * attempt);
    // CreateProcessW may write into the command line, so it needs the mutable buffer of line.
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    // Saved at once, since later calls such as CloseHandle can replace the last error.
    if (!started) startError = GetLastError();
  }
  // The child holds its own copies. Closing before the check below also covers the path that
  // throws.
  CloseHandle(input);
  CloseHandle(output);
  CloseHandle(error);
  if (!started) {
    throw std::runtime_error("cannot start " + utf8(program) + " (error " +
                             std::to_string(startError) + ")");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.exitCode = static_cast<int>(exitCode);
#else
  const auto quote = [](const std::string& text) {
    std::string out = "'";
    // A quote cannot be escaped inside single quotes, so it's becomes 'it'\''s': close, escaped
    // quote, reopen.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string line;
  // The redirections belong to the program alone, so when cd fails the capture files are never
  // created and readBytes below throws.
  if (!options.workingDir.empty()) line += "cd " + quote(utf8(options.workingDir)) + " && ";
  // Left unquoted so that the shell splits it into several NAME=value words; a value with spaces
  // has to bring its own quotes.
  if (!options.environment.empty()) line += "env " + options.environment + " ";
  line += quote(utf8(program));
  for (const auto& arg : args) line += " " + quote(arg);
  line += " </dev/null >" + quote(utf8(outFile)) + " 2>" + quote(utf8(errFile));
  const int status = std::system(line.c_str());
  // A program the shell cannot find comes back as exit code 127, where the Windows branch throws.
  // -1 means the shell itself did not exit normally.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = readBytes(outFile);
  result.err = readBytes(errFile);
  std::error_code ec;
  // With an error code, a file that cannot be deleted does not fail the test.
  fs::remove(outFile, ec);
  fs::remove(errFile, ec);
  return result;
}

fs::path tradesProgram() { return pathFromArgument(TRADES_PROGRAM); }

RunResult runTrades(const fs::path& data, std::vector<std::string> args,
                    const RunOptions& options) {
  // Goes in front, so the program sees --data and its folder before the caller's arguments.
  args.insert(args.begin(), {"--data", utf8(data)});
  return runProgram(tradesProgram(), args, options);
}

}  // namespace trades_test
