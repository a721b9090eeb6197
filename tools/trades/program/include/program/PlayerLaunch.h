// The program as a player starts it from Explorer: a double-click, or a folder dropped on it.
// Then there is no terminal to read a usage line in, and the window closes when the program ends:
// it makes the report page, opens it, and waits for Enter.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace barterquill::trades {

enum class LaunchMode {
  kCommandLine,    // a terminal, or arguments only a command line gives
  kDoubleClick,    // no arguments, in a console of its own: the page from the data found
  kDroppedFolder,  // one folder dropped on the program: the page from that folder
  kDroppedOther,   // one path dropped that is not a folder: said so, in a player's words
};

// The mode for the arguments, whether the console is the program's own (Explorer started it), and
// whether the one argument, when there is exactly one, names an existing folder.
LaunchMode launchMode(const std::vector<std::string>& args, bool consoleIsOwn,
                      bool oneArgumentIsFolder);

// Where the page goes when no --out names it: Barterquill\trades-report.html in the user's own
// folder (Documents on Windows), never in the data folder. nullopt when the system names none.
std::optional<std::filesystem::path> userPageFile();

// Runs a player's launch (any mode but kCommandLine): says everything, errors included, on `out`,
// then waits for a line (Enter) or the end of `in`. Returns the exit status.
int runForPlayer(LaunchMode mode, const std::vector<std::string>& args, std::ostream& out,
                 std::istream& in);

}  // namespace barterquill::trades
