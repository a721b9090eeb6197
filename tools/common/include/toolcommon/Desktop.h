// What a program asks of the desktop it runs on: its own file, the user's folders, whether its
// console is its own window, and opening a page in the browser. Each platform's calls live here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolcommon/Result.h"

namespace toolcommon {

// An environment variable as UTF-8 (read wide on Windows); nullopt when unset.
std::optional<std::string> environmentVariable(const char* name);

// The running program's own file; empty when the system does not say.
std::filesystem::path programFile();

#ifdef _WIN32
// True when the console belongs to this process alone: Explorer opened it for a double-click or a
// drop, and it closes when the process ends. No other system starts a program so.
bool consoleIsOwn();
#endif

// The roaming application data folder of the current user (%APPDATA%); nullopt off Windows or
// when unknown.
std::optional<std::filesystem::path> roamingAppData();

// Where the user keeps files of their own that a program made for them: the Documents folder on
// Windows; $XDG_DATA_HOME (else ~/.local/share) elsewhere. nullopt when unknown.
std::optional<std::filesystem::path> userFilesFolder();

// The command that BROWSER names for `page`, as git and Python's webbrowser read it: the first
// entry of a list (';' on Windows, ':' elsewhere) names a program. An entry holding "%s" is split
// at spaces and "%s" is replaced by the page; otherwise the whole entry is the program and the page
// is its one argument. Empty when BROWSER is unset or empty.
std::vector<std::string> browserCommand(const std::optional<std::string>& browser,
                                        const std::string& page);

// Opens `page` with the command BROWSER names, waiting for it to end, or else with the system's
// default (ShellExecuteW on Windows, xdg-open elsewhere). No shell sees the path. Refused, with a
// sentence, when the browser could not be started or failed.
Result<void> openInBrowser(const std::filesystem::path& page);

}  // namespace toolcommon
