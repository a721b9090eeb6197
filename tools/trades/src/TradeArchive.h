// The data folder as a sequence of trade files, oldest first, read one at a time so that memory
// does not grow with the number of trades.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace barterquill::trades {

// UTF-8 text for a path on every platform, and back: the command line and all output are UTF-8,
// while Windows paths are UTF-16 underneath.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(const std::string& text);

// One trade file of the folder, kept small: a canonical name ("TradeDate_" + decimal + ".json")
// is held as its number alone, so a folder of many files costs a few bytes per file.
struct TradeFileEntry {
  std::optional<std::int64_t> nameEpoch;  // the time in the name, if it holds one
  std::string oddName;                    // the name, when it is not the canonical form
  bool regular = true;                    // a regular file, as the folder listing reports

  std::string name() const;  // file name alone, UTF-8
  std::filesystem::path path(const std::filesystem::path& folder) const;
};

// Lists the folder's "TradeDate_*.json" entries sorted by the time in their names (then by name;
// names without a time last). Other entries are not trade files and are left out. Only the
// names are held, a few dozen bytes per file. Returns false and sets `error` when the folder
// cannot be listed.
bool listTradeFiles(const std::filesystem::path& folder, std::vector<TradeFileEntry>& files,
                    std::string& error);

// Reads a whole file into `bytes` (reusing its storage). Returns false and sets `reason` when the
// entry is not a regular file or cannot be read.
bool readFileBytes(const std::filesystem::path& path, std::string& bytes, std::string& reason);

// The same for a listed entry, whose type the listing already knows (saving one query per file).
bool readFileBytes(const std::filesystem::path& folder, const TradeFileEntry& entry,
                   std::string& bytes, std::string& reason);

}  // namespace barterquill::trades
