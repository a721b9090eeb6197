/*
 * Finds the plugin's data folder when none is named, and words the notes about where it looked.
 * The usual places are tried first, and the first that exists is taken. Only when none does, and a
 * WineUser is given, the search goes from Steam's roots to their libraries, from these and the
 * launchers' folders to Wine prefixes, and from each prefix to its users' data folders. There a
 * folder with trade files is preferred to one without, and further ones are kept for
 * otherFoldersNote(). Files and folders that cannot be read count as absent, so the search goes on
 * past them.
 */
#include "cli/DataFolder.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "archive/TradeFile.h"
#include "ledger/ByteText.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/Utf8Path.h"
#include "toolcommon/WholeFile.h"

namespace barterquill::trades {

namespace fs = std::filesystem;

std::vector<fs::path> dataFolderPlaces(const fs::path& currentFolder, const fs::path& programFile,
                                       const std::optional<fs::path>& roamingAppData) {
  const fs::path data = fs::path("data") / "Barterquill";
  std::vector<fs::path> places{currentFolder / data};
  if (!programFile.empty()) {
    // Two steps up from the program file: /host/plugins/tool gives /host/data/Barterquill. If the
    // current folder is /host, that place is already in the list and is not added again. The paths
    // are compared as written, without resolving links.
    const fs::path beside = programFile.parent_path().parent_path() / data;
    if (beside != places.front()) places.push_back(beside);
  }
  if (roamingAppData) places.push_back(*roamingAppData / "bakkesmod" / "bakkesmod" / data);
  return places;
}

namespace {

// The error code overload keeps a folder that may not be read from throwing; it is simply not a
// folder here.
bool isFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The folders in `folder`, in the order of their names; none when it cannot be listed.
std::vector<fs::path> foldersIn(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // An error of its own, so that one entry whose type cannot be read is passed over without
    // ending the loop, which stops on `ec`.
    std::error_code typeError;
    if (it->is_directory(typeError)) folders.push_back(it->path());
  }
  // The system lists a folder in no set order. Sorting makes the search choose the same folder
  // each time.
  std::sort(folders.begin(), folders.end());
  return folders;
}

// Nothing of a file that is not a regular one (a pipe could keep the program waiting) or is
// larger than any list of Steam's.
std::string libraryList(const fs::path& file) {
  std::error_code ec;
  // The size is checked before anything is read. A list that is missing, too large or unreadable
  // comes back empty, and steamLibraries() then still has the root itself.
  const std::uintmax_t size = fs::file_size(file, ec);
  std::string bytes;
  if (ec || size > kLargestLibraryList ||
      toolcommon::readWholeFile(file.c_str(), bytes) != toolcommon::WholeFile::kRead) {
    return {};
  }
  return bytes;
}

// A place where Steam may be installed: the folder to search, and the way messages write it.
struct SteamRoot {
  fs::path folder;
  std::string shown;
};

// The roots in the order they are tried. Two may be the same folder, as when XDG_DATA_HOME is
// ~/.local/share; steamLibraries() drops the repeat. With no home folder only the XDG one can
// remain.
std::vector<SteamRoot> steamRoots(const WineUser& user) {
  std::vector<SteamRoot> roots;
  if (!user.home.empty()) {
    roots.push_back({user.home / ".steam" / "steam", "~/.steam/steam"});
    roots.push_back({user.home / ".local" / "share" / "Steam", "~/.local/share/Steam"});
  }
  if (user.dataHome) roots.push_back({*user.dataHome / "Steam", "$XDG_DATA_HOME/Steam"});
  if (!user.home.empty()) {
    roots.push_back(
        {user.home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
         "~/.var/app/com.valvesoftware.Steam/.local/share/Steam"});
  }
  return roots;
}

// How messages write the prefixes of a library. winePrefixes() builds the real paths by itself, so
// a change to one has to be made in the other.
constexpr char kCompatData[] = "/steamapps/compatdata/*/pfx";

// A place of Wine prefixes outside Steam: one prefix, or each folder in `folder`.
struct PrefixPlace {
  fs::path folder;
  std::string shown;
  bool eachFolderIn = false;  // the prefixes are the folders in `folder`
};

std::vector<PrefixPlace> launcherPrefixPlaces(const WineUser& user) {
  std::vector<PrefixPlace> places;
  if (user.winePrefix) places.push_back({*user.winePrefix, "$WINEPREFIX"});
  if (user.home.empty()) return places;
  const fs::path games = user.home / "Games";
  places.push_back({user.home / ".wine", "~/.wine"});
  // The folders in "default" come before those in "Prefixes", which include "default" itself.
  // Listing a folder that is no prefix does no harm: without a drive_c it yields no data folder.
  places.push_back(
      {games / "Heroic" / "Prefixes" / "default", "~/Games/Heroic/Prefixes/default/*", true});
  places.push_back({games / "Heroic" / "Prefixes", "~/Games/Heroic/Prefixes/*", true});
  places.push_back({games, "~/Games/*", true});
  return places;
}

// The host's data folders in `prefix` that are folders, by user name.
std::vector<fs::path> prefixDataFolders(const fs::path& prefix) {
  fs::path drive = prefix / "drive_c";
  // Some prefixes are kept one level down, in a folder "pfx". If that is missing as well,
  // foldersIn() returns nothing and so does this.
  if (!isFolder(drive)) drive = prefix / "pfx" / "drive_c";
  std::vector<fs::path> folders;
  for (const fs::path& user : foldersIn(drive / "users")) {
    fs::path data =
        user / "AppData" / "Roaming" / "bakkesmod" / "bakkesmod" / "data" / "Barterquill";
    if (isFolder(data)) folders.push_back(std::move(data));
  }
  return folders;
}

// Lists prefixes without checking that they exist; prefixDataFolders() finds nothing in one that
// does not. The order matters, since findDataFolder() takes the first that holds trade files:
// Steam's libraries come before the launchers' places.
std::vector<fs::path> winePrefixes(const WineUser& user) {
  std::vector<fs::path> prefixes;
  for (const fs::path& library : steamLibraries(user)) {
    for (const fs::path& app : foldersIn(library / "steamapps" / "compatdata")) {
      prefixes.push_back(app / "pfx");
    }
  }
  for (const PrefixPlace& place : launcherPrefixPlaces(user)) {
    if (!place.eachFolderIn) {
      prefixes.push_back(place.folder);
      continue;
    }
    for (const fs::path& prefix : foldersIn(place.folder)) prefixes.push_back(prefix);
  }
  return prefixes;
}

}  // namespace

// Each root that exists, followed by the libraries its libraryfolders.vdf names, without repeats.
// The lists of those further libraries are not read in turn.
std::vector<fs::path> steamLibraries(const WineUser& user) {
  std::vector<fs::path> libraries;
  std::vector<fs::path> seen;  // canonical: ~/.steam/steam is usually a link to another root
  const auto add = [&](const fs::path& library) {
    std::error_code ec;
    fs::path canonical = fs::canonical(library, ec);
    // canonical() fails for a path that does not exist, so this also drops roots that are not
    // installed.
    if (ec || !isFolder(canonical)) return false;
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) return false;
    seen.push_back(std::move(canonical));
    // Kept as it was named, not in canonical form, so that messages show the path the user knows.
    libraries.push_back(library);
    return true;
  };
  for (const SteamRoot& root : steamRoots(user)) {
    // A root reached a second time through a link is skipped here, and its list is not read again.
    if (!add(root.folder)) continue;
    const std::string list = libraryList(root.folder / "steamapps" / "libraryfolders.vdf");
    for (const std::string& path : steamLibraryPaths(list)) {
      // Steam writes absolute paths; another would be read against the current folder.
      const fs::path library = toolcommon::pathFromUtf8(path);
      if (library.is_absolute()) add(library);
    }
  }
  return libraries;
}

// The places winePrefixes() searches, in words and in the same order, whether or not they exist.
std::vector<std::string> winePrefixPatterns(const WineUser& user) {
  std::vector<std::string> patterns;
  for (const SteamRoot& root : steamRoots(user)) patterns.push_back(root.shown + kCompatData);
  patterns.push_back(std::string("<each Steam library in libraryfolders.vdf>") + kCompatData);
  for (const PrefixPlace& place : launcherPrefixPlaces(user)) patterns.push_back(place.shown);
  return patterns;
}

DataFolderSearch findDataFolder(const std::vector<fs::path>& places,
                                const std::optional<WineUser>& user) {
  DataFolderSearch search;
  search.looked = places;
  for (const fs::path& place : places) {
    // One of the usual places is taken just for existing, even with no trade files in it, and the
    // prefixes are then not searched.
    if (isFolder(place)) {
      search.found = place;
      break;
    }
  }
  if (search.found || !user) return search;
  search.prefixesLooked = winePrefixPatterns(*user);
  // The folder to fall back on. If the first folder found is empty and the next two hold trade
  // files, the second is `found` and the third goes to alsoHolding; if none holds any, `found` is
  // the first.
  std::optional<fs::path> firstFolder;
  std::vector<fs::path> seen;  // canonical: WINEPREFIX may name a prefix found another way
  for (const fs::path& prefix : winePrefixes(*user)) {
    for (const fs::path& folder : prefixDataFolders(prefix)) {
      std::error_code ec;
      fs::path canonical = fs::canonical(folder, ec);
      if (ec || std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
      seen.push_back(std::move(canonical));
      if (!firstFolder) firstFolder = folder;
      if (!holdsTradeFiles(folder)) continue;
      if (search.found) {
        search.alsoHolding.push_back(folder);
      } else {
        search.found = folder;
      }
    }
  }
  if (!search.found) search.found = firstFolder;
  return search;
}

std::string placesSentence(const std::vector<std::string>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size(); ++i) {
    // Three places read 'a', 'b' and 'c'; two read 'a' and 'b'.
    if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
    text += '\'';
    appendDisplayText(text, places[i]);
    text += '\'';
  }
  return text;
}

// Judges by file names alone and stops at the first match; no file is opened. A folder that cannot
// be listed holds none.
bool holdsTradeFiles(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (isTradeFileName(toolcommon::pathToUtf8(it->path().filename()))) return true;
  }
  return false;
}

std::optional<fs::path> tradesFolderBelow(const fs::path& folder) {
  fs::path below = folder / "Barterquill";
  if (!isFolder(below) || !holdsTradeFiles(below)) return std::nullopt;
  return below;
}

// Quotes `text` as one word for the given shell, or returns nothing if it cannot be written there
// exactly: invalid UTF-8, control characters and, for cmd, a double quote or a percent sign, since
// cmd expands %NAME% even inside quotes.
std::optional<std::string> shellWord(std::string_view text, Shell shell) {
  if (!isValidUtf8(text)) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are the bytes C2 80 to C2 9F. C2 A0 and above are ordinary characters and
    // pass. The text is valid UTF-8 by now, so the second byte is at least 80.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) < 0xA0;  // U+0080..U+009F
    if (byte < 0x20 || byte == 0x7F || c1) return std::nullopt;
    if (shell == Shell::kCmd && (byte == '"' || byte == '%')) return std::nullopt;
  }
  std::string word;
  if (shell == Shell::kPosix) {
    word = "'";
    for (const char c : text) {
      if (c == '\'') {
        // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word opened again: it's becomes 'it'\''s'.
        word += "'\\''";
      } else {
        word += c;
      }
    }
    word += '\'';
    return word;
  }
  word = "\"";
  word += text;
  const std::size_t lastKept = word.find_last_not_of('\\');
  word.append(word.size() - 1 - lastKept, '\\');
  word += '"';
  return word;
}

std::string otherFoldersNote(const DataFolderSearch& search, Shell shell) {
  if (!search.found || search.alsoHolding.empty()) return {};
  // The folder that was read comes first, as a command naming only the others would leave it out.
  std::vector<std::string> all{toolcommon::pathToUtf8(*search.found)};
  for (const fs::path& folder : search.alsoHolding) all.push_back(toolcommon::pathToUtf8(folder));
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "..." + std::string&&.
  std::string options;
  for (const std::string& folder : all) {
    const std::optional<std::string> word = shellWord(folder, shell);
    if (!word) {
      // One folder that cannot be quoted drops the whole command, since a command with the rest
      // would silently read fewer folders.
      options.clear();
      break;
    }
    if (!options.empty()) options += ' ';
    options += "--data ";
    options += *word;
  }
  // alsoHolding is not empty here, so `all` has at least two entries and this at least one.
  const std::vector<std::string> others(all.begin() + 1, all.end());
  std::string note = "trade files also in ";
  note += placesSentence(others);
  note += others.size() == 1 ? ", not read; pass --data twice to read both as one"
                             : ", not read; pass --data for each folder to read them all as one";
  if (!options.empty()) {
    note += ": ";
    note += options;
  } else {
    // Display escapes would name other folders on a command line: the folders alone, in words.
    note += ", the folders ";
    note += placesSentence(all);
    note +=
        " (no command to paste: a folder's name cannot be written on a command line as it "
        "is)";
  }
  return note;
}

DataFolderSearch findDataFolder() {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  const std::vector<fs::path> places =
      dataFolderPlaces(current, toolcommon::programFile(), toolcommon::roamingAppData());
#ifdef __linux__
  // The host runs on Windows only: on Linux it ran in Wine or Proton, inside a prefix.
  // A relative folder would be read against the current folder, which is no place of the user's.
  const auto variable = [](const char* name) -> std::optional<fs::path> {
    // An unset variable and one with a relative path are treated alike, as not given.
    const std::optional<std::string> value = toolcommon::environmentVariable(name);
    if (!value) return std::nullopt;
    fs::path folder = toolcommon::pathFromUtf8(*value);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
  };
  WineUser user;
  // An empty home makes steamRoots() and launcherPrefixPlaces() leave out the places below it.
  user.home = variable("HOME").value_or(fs::path());
  user.winePrefix = variable("WINEPREFIX");
  user.dataHome = variable("XDG_DATA_HOME");
  return findDataFolder(places, user);
#else
  return findDataFolder(places);
#endif
}

}  // namespace barterquill::trades
