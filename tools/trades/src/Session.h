// What every command shares: its options and streams, the data folder and the way trade files
// are read, skipped or refused.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "RowWriter.h"
#include "Trade.h"
#include "TradeArchive.h"
#include "TradeFile.h"

namespace barterquill::trades {

class Session {
 public:
  using TradeVisitor = std::function<void(const Trade&, const TradeFileEntry&)>;

  Session(const Options& options, std::ostream& out, std::ostream& err, bool terminal);

  const Options& options() const { return options_; }
  std::ostream& out() { return out_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::vector<TradeFileEntry>& files() const { return files_; }
  std::string& bytes() { return bytes_; }  // one buffer reused for every file

  // The rows' form: --format when given, else --table/--tsv, else a table on a terminal.
  RowFormat rowFormat() const;

  // "barterquill-trades: " + text on the error stream.
  void error(const std::string& text);
  std::string shownPath(const std::filesystem::path& path) const;

  // Lists the data folder; false after the error when it is missing or unreadable.
  bool openFolder();

  // Visits every trade that passes --partner, --since and --until, oldest first, one file in
  // memory at a time. False when the folder is missing or --strict stopped at a bad file.
  bool forEachTrade(const TradeVisitor& visit);
  // The same for every trade, filters or not: item chains need the whole archive.
  bool forEachTradeUnfiltered(const TradeVisitor& visit);

  // Files skipped with a warning so far.
  std::size_t skippedFiles() const { return skippedFiles_; }

  bool passesFilters(const Trade& trade) const;
  bool partnerMatches(std::string_view partner) const;
  bool inTimeRange(std::uint64_t epoch) const;

 private:
  bool readTrades(const TradeFileEntry& file, FileReading& reading);
  bool visitTrades(const TradeVisitor& visit, bool filtered);

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  std::filesystem::path folder_;
  std::string foldedPartner_;
  std::vector<TradeFileEntry> files_;
  std::string bytes_;
  bool failed_ = false;
  std::size_t skippedFiles_ = 0;
};

// Text forms shared by several commands.
std::string currencyText(const Currency& currency);  // "13 x 250", "-" for none
// What one partner (or all of them) traded: counts, and amounts per currency id.
struct PartnerTotals {
  std::uint64_t trades = 0;
  std::uint64_t itemsGiven = 0;
  std::uint64_t itemsReceived = 0;
  std::map<std::int32_t, std::int64_t> currencyGiven;
  std::map<std::int32_t, std::int64_t> currencyReceived;

  void add(const Trade& trade);
};

// Amounts per currency id: "13 x 250, 14 x 5", "-" for none.
std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals);
std::string labelsText(const TradeSide& side);  // labels joined by ", ", "-" for none

}  // namespace barterquill::trades
