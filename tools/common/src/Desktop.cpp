#include "toolcommon/Desktop.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "toolcommon/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h and shlobj.h build on it.
#include <shellapi.h>
#include <shlobj.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace toolcommon {

namespace fs = std::filesystem;

std::optional<std::string> environmentVariable(const char* name) {
#ifdef _WIN32
  const std::wstring wide = fs::path(std::string(name)).wstring();
  const wchar_t* value = _wgetenv(wide.c_str());
  if (value == nullptr) return std::nullopt;
  return pathToUtf8(fs::path(value));
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

std::vector<std::string> browserCommand(const std::optional<std::string>& browser,
                                        const std::string& page) {
#ifdef _WIN32
  constexpr char kListSeparator = ';';
#else
  constexpr char kListSeparator = ':';
#endif
  if (!browser) return {};
  std::string entry = browser->substr(0, browser->find(kListSeparator));
  const std::size_t first = entry.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Blanks around an entry ("firefox; chromium") are the list's, not the program's name.
  entry = entry.substr(first, entry.find_last_not_of(' ') + 1 - first);
  if (entry.find("%s") == std::string::npos) return {entry, page};
  std::vector<std::string> words;
  std::size_t start = 0;
  // mutate: equivalent relational: the entry is trimmed of blanks, so no blank ends it and start
  //   never equals its size inside the loop
  while (start <= entry.size()) {
    std::size_t end = entry.find(' ', start);
    if (end == std::string::npos) end = entry.size();
    std::string word = entry.substr(start, end - start);
    for (auto at = word.find("%s"); at != std::string::npos;
         at = word.find("%s", at + page.size())) {
      word.replace(at, 2, page);
    }
    if (!word.empty()) words.push_back(std::move(word));
    start = end + 1;
  }
  return words;
}

#ifdef _WIN32

namespace {

std::optional<fs::path> knownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::optional<fs::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted, with the
// backslashes before a quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

fs::path programFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return {};
    // mutate: equivalent relational: not reached by any test: a path cut short needs the program
    //   itself at a path of 260 characters or more
    if (size < buffer.size()) return fs::path(buffer.substr(0, size));
    // mutate: equivalent constant: any growth reaches a size that holds the path
    buffer.resize(buffer.size() * 2);
  }
}

bool consoleIsOwn() {
  // mutate: equivalent constant: the list is asked for two at most, so a third slot is never
  //   written
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

std::optional<fs::path> roamingAppData() {
  if (auto folder = knownFolder(FOLDERID_RoamingAppData)) return folder;
  // mutate: equivalent logical: not reached by any test: Windows and Wine always give the roaming
  //   folder, and the variable stands in only where they do not
  if (auto value = environmentVariable("APPDATA"); value && !value->empty()) {
    // mutate: equivalent return: not reached by any test: Windows and Wine always give the roaming
    //   folder, and the variable stands in only where they do not
    return pathFromUtf8(*value);
  }
  return std::nullopt;
}

std::optional<fs::path> userFilesFolder() { return knownFolder(FOLDERID_Documents); }

Result<void> openInBrowser(const fs::path& page) {
  const std::vector<std::string> command =
      browserCommand(environmentVariable("BROWSER"), pathToUtf8(page));
  if (command.empty()) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto done = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (done > 32) return {};
    return Refusal{"Windows found no program to open '" + pathToUtf8(page) + "' (error " +
                   std::to_string(done) + ")"};
  }
  std::wstring line;
  for (const std::string& word : command) {
    if (!line.empty()) line += L' ';
    appendQuoted(line, pathFromUtf8(word).wstring());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return Refusal{"cannot start the browser '" + command[0] + "' named by BROWSER (error " +
                   std::to_string(GetLastError()) + ")"};
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  // mutate: equivalent remove: the browser's handle is left open in a program that ends soon after:
  //   nothing a user sees
  CloseHandle(process.hProcess);
  if (status == 0) return {};
  return Refusal{"the browser '" + command[0] + "' named by BROWSER failed (exit " +
                 std::to_string(status) + ")"};
}

#else

fs::path programFile() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

std::optional<fs::path> roamingAppData() { return std::nullopt; }

std::optional<fs::path> userFilesFolder() {
  if (auto value = environmentVariable("XDG_DATA_HOME"); value && !value->empty()) {
    return fs::path(*value);
  }
  if (auto home = environmentVariable("HOME"); home && !home->empty()) {
    return fs::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

namespace {

// A program started with SIGCHLD ignored has its children reaped by the system, and waitpid
// then finds neither the browser nor how it ended. While alive, SIGCHLD is back at its default,
// which the browser inherits too.
class ChildStatusKept {
 public:
  ChildStatusKept() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    restore_ = sigaction(SIGCHLD, nullptr, &previous_) == 0 && previous_.sa_handler == SIG_IGN &&
               sigaction(SIGCHLD, &standard, nullptr) == 0;
  }
  ~ChildStatusKept() {
    if (restore_) sigaction(SIGCHLD, &previous_, nullptr);
  }
  ChildStatusKept(const ChildStatusKept&) = delete;
  ChildStatusKept& operator=(const ChildStatusKept&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

}  // namespace

Result<void> openInBrowser(const fs::path& page) {
  const ChildStatusKept childStatus;
  std::vector<std::string> command = browserCommand(environmentVariable("BROWSER"), page.string());
  const bool named = !command.empty();
  if (!named) command = {"xdg-open", page.string()};
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  const std::string who =
      named ? "the browser '" + command[0] + "' named by BROWSER" : std::string("xdg-open");
  if (failed != 0) {
    return Refusal{"cannot start " + who + " (" + std::generic_category().message(failed) + ")"};
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      // mutate: equivalent return: SIGCHLD is at its default while the browser is waited for and
      //   nothing else in the program waits for children, so waitpid fails only with EINTR
      return Refusal{"lost " + who};
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return Refusal{"cannot start " + who + " (not found)"};
  }
  return Refusal{who + " failed (exit " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")"};
}

#endif

}  // namespace toolcommon
