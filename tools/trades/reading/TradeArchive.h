// The data folder as a sequence of trade files, oldest first, read one at a time so that memory
// does not grow with the number of trades; and the walk over them that every command shares,
// with its policy for files that cannot be used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/Trade.h"
#include "reading/TradeFile.h"

namespace barterquill::trades {

// One trade file of the folder, kept small: a canonical name ("TradeDate_" + decimal + ".json")
// is held as its number alone, so a folder of many files costs a few bytes per file.
struct TradeFileEntry {
  std::optional<std::int64_t> nameEpoch;  // the time in the name, if it holds one
  std::string oddName;                    // the name, when it is not the canonical form
  bool regular = true;                    // a regular file, as the folder listing reports

  std::string name() const;  // file name alone, UTF-8
  std::filesystem::path path(const std::filesystem::path& folder) const;

  // The entry for a trade file's name (UTF-8), as the listing keeps it.
  static TradeFileEntry fromName(std::string name, bool regular = true);
};

// Archive order: by the time in the name, then by name; names without a time last.
void sortTradeFiles(std::vector<TradeFileEntry>& files);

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

// The walk over an archive's files in the order given. Each file is read and judged by
// readTradeFile; an accepted file's trades go to `trade` in file order. A file that cannot be
// read or is refused goes to `refused` with its one reason: the walk skips it, or, when strict,
// stops there and returns false. Where the bytes come from is the caller's: the data folder, or
// memory.
struct TradeWalk {
  // Fills `bytes` with the file's bytes, or returns false and sets `reason`.
  std::function<bool(const TradeFileEntry&, std::string& bytes, std::string& reason)> read;
  std::function<void(const Trade&, const TradeFileEntry&)> trade;
  std::function<void(const TradeFileEntry&, const std::string& reason)> refused;
  bool strict = false;

  bool run(const std::vector<TradeFileEntry>& files) const;
};

// The `read` of a walk over the data folder `folder`; `bytes` is reused from file to file.
std::function<bool(const TradeFileEntry&, std::string&, std::string&)> folderReader(
    std::filesystem::path folder);

}  // namespace barterquill::trades
