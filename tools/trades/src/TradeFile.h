// Reading one trade file: a top-level JSON array of one trade object, or of several when trades
// were written in the same second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Trade.h"

namespace barterquill::trades {

inline constexpr std::string_view kTradeFilePrefix = "TradeDate_";
inline constexpr std::string_view kTradeFileSuffix = ".json";

// True for "TradeDate_*.json": the names the plugin writes, and the only ones the tool reads.
bool isTradeFileName(std::string_view name);

// The Unix time in a trade file's name ("TradeDate_1700000090.json" gives 1700000090), or
// nullopt when the part between prefix and suffix is not a decimal number.
std::optional<std::int64_t> epochFromFileName(std::string_view name);

struct FileReading {
  std::vector<Trade> trades;          // filled only when `problems` is empty
  std::vector<std::string> problems;  // every fault found, in file order
};

// Reads a trade file's bytes. Any problem makes the whole file unusable: a reader cannot tell
// which of the trades in a damaged file are the ones the plugin wrote.
FileReading readTradeBytes(std::string_view bytes);

}  // namespace barterquill::trades
