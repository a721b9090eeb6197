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

struct TradeFileEntry {
  std::filesystem::path path;
  std::string name;                       // file name alone, UTF-8
  std::optional<std::int64_t> nameEpoch;  // the time in the name, if it holds one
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

}  // namespace barterquill::trades
