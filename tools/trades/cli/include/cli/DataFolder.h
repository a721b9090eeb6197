// Where the plugin's data folder is when no --data names it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/SteamLibraryList.h"

namespace barterquill::trades {

struct DataFolderSearch {
  std::optional<std::filesystem::path> found;  // the folder to read
  // Further folders in Wine prefixes that hold trade files too, in the order searched: not read.
  std::vector<std::filesystem::path> alsoHolding;
  std::vector<std::filesystem::path> looked;  // every fixed place, in the order tried
  // The Wine prefixes searched after the fixed places, as patterns ("~/.wine"); empty when none
  // were searched.
  std::vector<std::string> prefixesLooked;
};

// The host's data folder inside a Wine prefix, below each user of the prefix.
inline constexpr std::string_view kPrefixDataFolder =
    "drive_c/users/*/AppData/Roaming/bakkesmod/bakkesmod/data/Barterquill";

// The places the data may be, in order: data/Barterquill under the current folder;
// ../data/Barterquill beside the program, for a program kept in the host's plugins folder; and,
// when the host keeps a folder for the user (%APPDATA%/bakkesmod/bakkesmod on Windows), its
// data/Barterquill.
std::vector<std::filesystem::path> dataFolderPlaces(
    const std::filesystem::path& currentFolder, const std::filesystem::path& programFile,
    const std::optional<std::filesystem::path>& roamingAppData);

// What the search of Wine prefixes takes from the user's environment; findDataFolder() takes
// each from its variable when that holds an absolute path.
struct WineUser {
  std::filesystem::path home;                       // HOME; empty when unknown
  std::optional<std::filesystem::path> winePrefix;  // WINEPREFIX
  std::optional<std::filesystem::path> dataHome;    // XDG_DATA_HOME
};

// Every Steam library, each once however it is reached (compared by canonical path), in order:
// each of Steam's own folders that exists (~/.steam/steam, ~/.local/share/Steam,
// $XDG_DATA_HOME/Steam, Flatpak's ~/.var/app/com.valvesoftware.Steam/.local/share/Steam), each
// followed by the existing absolute paths that its steamapps/libraryfolders.vdf names. A missing,
// damaged or larger file adds nothing.
std::vector<std::filesystem::path> steamLibraries(const WineUser& user);

// The Wine prefixes searched, as the player would name them, in the order searched.
std::vector<std::string> winePrefixPatterns(const WineUser& user);

// The first of `places` that is a folder. When none is and `user` is given, the host's data
// folders inside the user's Wine prefixes, searched in this order:
//   steamapps/compatdata/*/pfx in each Steam library (steamLibraries);
//   $WINEPREFIX; ~/.wine;
//   Heroic's ~/Games/Heroic/Prefixes/default/* and ~/Games/Heroic/Prefixes/*;
//   Lutris' ~/Games/*;
// each "*" taken in the order of the names. A prefix made by Proton outside Steam keeps Wine's
// drive_c in pfx/ within it. Of those prefix folders (each once), the first holding a trade file
// is found and the others holding any are `alsoHolding`; when none holds one, the first that is
// a folder is found.
DataFolderSearch findDataFolder(const std::vector<std::filesystem::path>& places,
                                const std::optional<WineUser>& user = std::nullopt);

// The same for this process: its current folder, its program file and the user's folders; on
// Linux, then the Wine prefixes of HOME, WINEPREFIX and XDG_DATA_HOME.
DataFolderSearch findDataFolder();

// The places as the messages name them, in a sentence: "'a'", "'a' and 'b'", "'a', 'b' and 'c'".
std::string placesSentence(const std::vector<std::string>& places);

// Whether `folder` holds a file named TradeDate_*.json; false when it cannot be listed.
bool holdsTradeFiles(const std::filesystem::path& folder);

// The Barterquill folder in `folder` when it holds trade files: a player who names the host's
// data folder, one level too high, means it.
std::optional<std::filesystem::path> tradesFolderBelow(const std::filesystem::path& folder);

// The shell a command to paste is written for: POSIX sh (bash, zsh, dash) off Windows; on Windows
// cmd, the command window the players' guide opens.
enum class Shell { kPosix, kCmd };
#ifdef _WIN32
inline constexpr Shell kPlayersShell = Shell::kCmd;
#else
inline constexpr Shell kPlayersShell = Shell::kPosix;
#endif

// `text` (UTF-8) as one word of `shell`'s command line that hands the program exactly `text`:
// POSIX in single quotes, each ' written '\''; cmd in double quotes, the backslashes before the
// closing quote doubled (the C runtime reads 2n backslashes before a quote as n). nullopt where
// no such word is plain text to paste: bytes that are not UTF-8, control characters, and for cmd
// " or % (cmd expands %NAME% between quotes too).
std::optional<std::string> shellWord(std::string_view text, Shell shell);

// What to say of a search that found trade files in more than one Wine prefix: the folders not
// read, and how to read them all as one, as `shell`'s command line when every folder can be
// written on it (else the folders alone). Empty when there are none.
std::string otherFoldersNote(const DataFolderSearch& search, Shell shell = kPlayersShell);

}  // namespace barterquill::trades
