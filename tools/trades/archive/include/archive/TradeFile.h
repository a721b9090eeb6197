// Reading one trade file: a top-level JSON array of one trade object, or of several when trades
// were written in the same second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TradeFileFormat.h"
#include "ledger/Trade.h"
#include "toolcommon/Result.h"

namespace barterquill::trades {

inline constexpr std::string_view kTradeFilePrefix = tradefile::kNamePrefix;
inline constexpr std::string_view kTradeFileSuffix = tradefile::kNameSuffix;

// True for "TradeDate_*.json": the names the plugin writes, and the only ones the tool reads.
bool isTradeFileName(std::string_view name);

// The Unix time in a trade file's name ("TradeDate_1700000090.json" gives 1700000090), or
// nullopt when the part between prefix and suffix is not a decimal number.
std::optional<std::int64_t> epochFromFileName(std::string_view name);

using toolcommon::Refusal;
using toolcommon::Result;

// An accepted file's trades, numbered in file order.
struct FileTrades {
  std::vector<Trade> trades;
  // Accepted by its fixed layout as the plugin's earlier versions wrote it, with labels and ids
  // not escaped: not valid JSON (or not our members), yet its lines give exactly one trade.
  bool recovered = false;
};

// A file's trades, or its refusal with every fault found, in file order (the first is the one a
// user is shown).
using FileReading = Result<FileTrades>;

// Decides on one trade file, given its name (without folder) and its bytes: accepted, with its
// trades, or refused, with every fault found. Any fault refuses the whole file: a reader cannot
// tell which of the trades in a damaged file are the ones the plugin wrote. A name that holds no
// Unix time refuses the file before its bytes are read, since the archive's order comes from
// the names. Every command reads trade files through this one function.
//
// A file refused as JSON with a mark that an unescaped label leaves (JSON that does not parse, or
// a product list longer than its instance list) is read once more by its lines, as the earlier
// versions wrote one trade without escaping: accepted and `recovered` when those lines give
// exactly one trade, refused as ambiguous when they give more than one, and refused with the JSON
// fault when they give none. Every other refusal keeps its JSON fault.
//
// Most files are read by the quick reader (reading/FastTradeFile.cpp, which defines this
// function); whatever it declines is read by readTradeFileInFull, which decides alone.
FileReading readTradeFile(std::string_view name, std::string_view bytes);

// The full reading described above, for every file: the reference the quick reader agrees with.
FileReading readTradeFileInFull(std::string_view name, std::string_view bytes);

}  // namespace barterquill::trades
