// Test-only: environment variables set for the length of a scope; the programs a test starts
// inherit them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace trades_test {

// Sets an environment variable (UTF-8), or unsets it for nullopt, until the end of the scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    set(value);
  }
  ~ScopedEnvironment() { set(before_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    const std::wstring name = std::filesystem::path(name_).wstring();
    _wputenv_s(
        name.c_str(),
        value ? std::filesystem::path(std::u8string(value->begin(), value->end())).c_str() : L"");
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> before_;
};

// HOME is `home` (UTF-8), and WINEPREFIX and XDG_DATA_HOME are unset, until the end of the scope:
// a search of the user's Wine prefixes sees what the test made, never the machine's own.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home)
      : home_("HOME", home),
        prefix_("WINEPREFIX", std::nullopt),
        data_("XDG_DATA_HOME", std::nullopt) {}

 private:
  ScopedEnvironment home_;
  ScopedEnvironment prefix_;
  ScopedEnvironment data_;
};

}  // namespace trades_test
