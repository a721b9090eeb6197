/*
 * Turns a launch without a terminal into a finished report page, with plain sentences for the
 * player in place of usage lines. launchMode sorts the arguments into a mode, and runForPlayer
 * acts on that mode by finding or taking a data folder. Both folder routes meet in
 * makeAndOpenPage, which checks the folder, then fills an Options by hand and calls the same
 * runCommand as the command line. Each step prints its own failure and returns 1, so runForPlayer
 * only has to pass the status on after its closing prompt.
 */
#include "program/PlayerLaunch.h"

#include <sstream>
#include <system_error>

#include "archive/TradeArchive.h"
#include "cli/DataFolder.h"
#include "ledger/ByteText.h"
#include "program/Commands.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/Utf8Path.h"

namespace barterquill::trades {

namespace fs = std::filesystem;
using toolcommon::pathFromUtf8;
using toolcommon::pathToUtf8;

namespace {

// A path as the player would type it: the command line's escapes (a Windows path's every
// backslash doubled) would only confuse. The text came from the system, so it is UTF-8.
std::string shown(const fs::path& path) { return pathToUtf8(path); }

// Looked up by name, so renaming the table's "report" row would leave this null and the player's
// launch without its command.
const Command* reportCommand() {
  for (const Command& c : commandTable()) {
    if (c.name == "report") return &c;
  }
  return nullptr;
}

// Makes the page from `data` into the user's folder and opens it; says what went wrong otherwise.
int makeAndOpenPage(fs::path data, std::ostream& out) {
  out << "Reading your trades from:\n  " << shown(data) << "\n\n";
  Result<std::vector<TradeFileEntry>> listed = listTradeFiles(data);
  if (!listed) {
    out << "I could not read that folder (" << displayText(listed.refusal()) << ").\n";
    return 1;
  }
  // The host's data folder, one level too high: its Barterquill folder is the one meant.
  std::optional<fs::path> below = listed->empty() ? tradesFolderBelow(data) : std::nullopt;
  // Reached only when the given folder listed cleanly but empty, so a folder with trade files of
  // its own is never swapped for the one below it.
  if (below) {
    out << "That folder holds no trade files, but the Barterquill folder in it does. Reading "
           "your\ntrades from:\n  "
        << shown(*below) << "\n\n";
    // Moved only after its path is printed; from here on `data` is the folder the report reads.
    data = std::move(*below);
  } else if (listed->empty()) {
    out << "That folder holds no trade files (TradeDate_....json) yet. Trade with the Barterquill\n"
           "plugin loaded in the game, or drag the folder that holds your trade files onto\n"
           "barterquill-trades.exe.\n";
    return 1;
  }
  const std::optional<fs::path> page = userPageFile();
  std::error_code ec;
  // The error code decides, not the return value: create_directories returns false for a folder
  // that already exists, which is no failure. A missing page path short-circuits, so it is not
  // dereferenced.
  if (!page || (fs::create_directories(page->parent_path(), ec), ec)) {
    out << "I found no folder of yours to put the page in"
        << (page ? " (" + shown(page->parent_path()) + ": " + ec.message() + ")" : std::string())
        << ".\n";
    return 1;
  }

  Options options;
  options.command = reportCommand();
  options.dataDir = pathToUtf8(data);
  options.dataGiven = true;
  options.outFile = pathToUtf8(*page);
  std::ostringstream unused, errors;
  // The command's ordinary output is dropped, while its errors are kept to be shown under a
  // sentence the player can follow.
  if (runCommand(options, unused, errors, false) != 0) {
    out << "I could not make the page:\n" << errors.str();
    return 1;
  }
  // Text here after a zero status is a warning, so the run goes on to open the page.
  if (!errors.str().empty()) {
    out << "Some trade files could not be read and are left out of the page:\n"
        << errors.str() << "(Run 'barterquill-trades check' in a terminal for the details.)\n\n";
  }
  out << "Your trades page is ready:\n  " << shown(*page) << "\n\n";
  if (const toolcommon::Result<void> opened = toolcommon::openInBrowser(*page); !opened) {
    out << "I could not open it in your browser (" << displayText(opened.refusal())
        << ").\nOpen the file above yourself, with a double-click.\n";
    // The page exists by now, but the status is still 1 because it was not opened.
    return 1;
  }
  out << "It is open in your browser. Double-click the file above to see it again later.\n";
  return 0;
}

int explainNotFound(const DataFolderSearch& search, std::ostream& out) {
  out << "I could not find your trade files. I looked in these folders:\n";
  for (const fs::path& place : search.looked) out << "  " << shown(place) << '\n';
  out << "\nThe Barterquill plugin keeps them in the mod host's data\\Barterquill folder,\n"
         "usually %APPDATA%\\bakkesmod\\bakkesmod\\data\\Barterquill. If yours are somewhere\n"
         "else, drag that folder onto barterquill-trades.exe.\n";
  return 1;
}

}  // namespace

LaunchMode launchMode(const std::vector<std::string>& args, bool consoleIsOwn,
                      bool oneArgumentIsFolder) {
  // The order of the tests matters: a folder is recognised before its name is compared, so an
  // existing folder given as `report` counts as dropped, while `report` with no such folder is the
  // command.
  if (!consoleIsOwn) return LaunchMode::kCommandLine;
  if (args.empty()) return LaunchMode::kDoubleClick;
  if (args.size() != 1) return LaunchMode::kCommandLine;
  if (oneArgumentIsFolder) return LaunchMode::kDroppedFolder;
  // Explorer hands over a dropped file by its full path; an option or a command name is a
  // command line typed into a shortcut.
  const std::string& arg = args.front();
  // The empty test must come first, since front() on an empty string is undefined.
  if (arg.empty() || arg.front() == '-') return LaunchMode::kCommandLine;
  for (const Command& c : commandTable()) {
    if (c.name == arg) return LaunchMode::kCommandLine;
  }
  return LaunchMode::kDroppedOther;
}

std::optional<fs::path> userPageFile() {
  const std::optional<fs::path> folder = toolcommon::userFilesFolder();
  if (!folder) return std::nullopt;
  return *folder / "Barterquill" / "trades-report.html";
}

int runForPlayer(LaunchMode mode, const std::vector<std::string>& args, std::ostream& out,
                 std::istream& in) {
  out << "Barterquill trades " << BARTERQUILL_VERSION
      << ": a page of every trade the Barterquill plugin saved.\n\n";
  // Stays 1 for a dropped path that is not a folder, as that branch makes no page.
  int status = 1;
  if (mode == LaunchMode::kDroppedOther) {
    out << "You dropped '" << shown(pathFromUtf8(args.front()))
        << "' on the program, which is not a\n"
        << "folder. Drop the folder that holds your trade files (data\\Barterquill), or\n"
        << "double-click the program to let it find them.\n";
  } else if (mode == LaunchMode::kDroppedFolder) {
    status = makeAndOpenPage(pathFromUtf8(args.front()), out);
  } else {
    const DataFolderSearch search = findDataFolder();
    status = search.found ? makeAndOpenPage(*search.found, out) : explainNotFound(search, out);
  }
  out << "\nPress Enter to close this window." << std::flush;
  std::string line;
  // The result is ignored on purpose: a closed or empty input ends the wait just as Enter does.
  std::getline(in, line);
  out << '\n';
  return status;
}

}  // namespace barterquill::trades
