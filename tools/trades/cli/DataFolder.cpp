#include "cli/DataFolder.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "reading/ByteText.h"
#include "reading/TradeFile.h"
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
    const fs::path beside = programFile.parent_path().parent_path() / data;
    if (beside != places.front()) places.push_back(beside);
  }
  if (roamingAppData) places.push_back(*roamingAppData / "bakkesmod" / "bakkesmod" / data);
  return places;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// KeyValues keys are compared without regard to ASCII case.
bool sameKey(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

bool isNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tokens of Valve's KeyValues text: a string (quoted, with backslash escapes, or bare), an
// opening or a closing brace. Comments and conditions ("[$LINUX]") are passed over.
class KeyValuesTokens {
 public:
  enum class Kind { kString, kOpen, kClose, kEnd, kDamaged };

  explicit KeyValuesTokens(std::string_view text) : text_(text) {}

  Kind next(std::string& value) {
    if (!passBlanks()) return Kind::kDamaged;
    if (at_ == text_.size()) return Kind::kEnd;
    const char c = text_[at_];
    if (c == '{' || c == '}') {
      ++at_;
      return c == '{' ? Kind::kOpen : Kind::kClose;
    }
    value.clear();
    if (c != '"') {
      while (at_ != text_.size() && !isSpace(text_[at_]) && text_[at_] != '{' &&
             text_[at_] != '}' && text_[at_] != '"') {
        value += text_[at_++];
      }
      return Kind::kString;
    }
    for (++at_;; ++at_) {
      if (at_ == text_.size()) return Kind::kDamaged;  // the file ends inside a quoted string
      const char d = text_[at_];
      if (d == '"') {
        ++at_;
        return Kind::kString;
      }
      if (d != '\\') {
        value += d;
        continue;
      }
      if (++at_ == text_.size()) return Kind::kDamaged;
      const char e = text_[at_];
      if (e == 'n') {
        value += '\n';
      } else if (e == 't') {
        value += '\t';
      } else if (e == '\\' || e == '"') {
        value += e;
      } else {
        value += '\\';  // not an escape: a Windows path written by hand
        value += e;
      }
    }
  }

 private:
  // Moves past blanks, comments and conditions; false at a condition that is never closed.
  bool passBlanks() {
    for (;;) {
      while (at_ != text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ == text_.size()) return true;
      if (text_.substr(at_, 2) == "//") {
        at_ = std::min(text_.find('\n', at_), text_.size());
      } else if (text_[at_] == '[') {
        const std::size_t close = text_.find(']', at_);
        if (close == std::string_view::npos) return false;
        at_ = close + 1;
      } else {
        return true;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::string> steamLibraryPaths(std::string_view vdf) {
  using Kind = KeyValuesTokens::Kind;
  KeyValuesTokens tokens(vdf);
  std::vector<std::string> paths;
  std::vector<std::string> blocks;  // the keys of the blocks the parse is in, outermost first
  bool rootSeen = false;
  std::string key, value;
  for (Kind kind = tokens.next(key); kind != Kind::kEnd; kind = tokens.next(key)) {
    if (kind == Kind::kClose) {
      if (blocks.empty()) return {};
      blocks.pop_back();
      continue;
    }
    if (kind != Kind::kString) return {};
    const Kind after = tokens.next(value);
    if (after == Kind::kOpen) {
      // One top block, and it is Steam's list of libraries.
      if (blocks.empty() && (rootSeen || !sameKey(key, "libraryfolders"))) return {};
      rootSeen = true;
      blocks.push_back(key);
    } else if (after == Kind::kString) {
      if (blocks.size() == 2 && isNumber(blocks[1]) && sameKey(key, "path")) {
        paths.push_back(value);
      } else if (blocks.size() == 1 && isNumber(key)) {
        paths.push_back(value);  // "1" "/mnt/games/SteamLibrary", as older Steam wrote it
      }
    } else {
      return {};
    }
  }
  if (!blocks.empty()) return {};
  return paths;
}

namespace {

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
    std::error_code typeError;
    if (it->is_directory(typeError)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

bool holdsTradeFiles(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (isTradeFileName(toolcommon::pathToUtf8(it->path().filename()))) return true;
  }
  return false;
}

// Nothing of a file that is not a regular one (a pipe could keep the program waiting) or is
// larger than any list of Steam's.
std::string libraryList(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  std::string bytes;
  if (ec || size > kLargestLibraryList ||
      toolcommon::readWholeFile(file.c_str(), bytes) != toolcommon::WholeFile::kRead) {
    return {};
  }
  return bytes;
}

struct SteamRoot {
  fs::path folder;
  std::string shown;
};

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
  places.push_back(
      {games / "Heroic" / "Prefixes" / "default", "~/Games/Heroic/Prefixes/default/*", true});
  places.push_back({games / "Heroic" / "Prefixes", "~/Games/Heroic/Prefixes/*", true});
  places.push_back({games, "~/Games/*", true});
  return places;
}

// The host's data folders in `prefix` that are folders, by user name.
std::vector<fs::path> prefixDataFolders(const fs::path& prefix) {
  fs::path drive = prefix / "drive_c";
  if (!isFolder(drive)) drive = prefix / "pfx" / "drive_c";
  std::vector<fs::path> folders;
  for (const fs::path& user : foldersIn(drive / "users")) {
    fs::path data =
        user / "AppData" / "Roaming" / "bakkesmod" / "bakkesmod" / "data" / "Barterquill";
    if (isFolder(data)) folders.push_back(std::move(data));
  }
  return folders;
}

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

std::vector<fs::path> steamLibraries(const WineUser& user) {
  std::vector<fs::path> libraries;
  std::vector<fs::path> seen;  // canonical: ~/.steam/steam is usually a link to another root
  const auto add = [&](const fs::path& library) {
    std::error_code ec;
    fs::path canonical = fs::canonical(library, ec);
    if (ec || !isFolder(canonical)) return false;
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) return false;
    seen.push_back(std::move(canonical));
    libraries.push_back(library);
    return true;
  };
  for (const SteamRoot& root : steamRoots(user)) {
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
    if (isFolder(place)) {
      search.found = place;
      break;
    }
  }
  if (search.found || !user) return search;
  search.prefixesLooked = winePrefixPatterns(*user);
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
    if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
    text += '\'';
    appendDisplayText(text, places[i]);
    text += '\'';
  }
  return text;
}

std::string otherFoldersNote(const DataFolderSearch& search) {
  if (!search.found || search.alsoHolding.empty()) return {};
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "..." + std::string&&.
  std::vector<std::string> others;
  std::string options = "--data '";
  appendDisplayText(options, toolcommon::pathToUtf8(*search.found));
  for (const fs::path& folder : search.alsoHolding) {
    others.push_back(toolcommon::pathToUtf8(folder));
    options += "' --data '";
    appendDisplayText(options, others.back());
  }
  options += '\'';
  std::string note = "trade files also in ";
  note += placesSentence(others);
  note += others.size() == 1 ? ", not read; pass --data twice to read both as one: "
                             : ", not read; pass --data for each folder to read them all as one: ";
  note += options;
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
    const std::optional<std::string> value = toolcommon::environmentVariable(name);
    if (!value) return std::nullopt;
    fs::path folder = toolcommon::pathFromUtf8(*value);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
  };
  WineUser user;
  user.home = variable("HOME").value_or(fs::path());
  user.winePrefix = variable("WINEPREFIX");
  user.dataHome = variable("XDG_DATA_HOME");
  return findDataFolder(places, user);
#else
  return findDataFolder(places);
#endif
}

}  // namespace barterquill::trades
