// `report`'s figures: everything the page shows, computed from the archive before any markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reading/Ledger.h"
#include "reading/Tally.h"
#include "reading/TimeText.h"
#include "reading/Trade.h"
#include "reading/TradeFilter.h"

namespace barterquill::trades {

// Rows of the trade table that the page's script renders at once; past this it pages.
inline constexpr std::size_t kReportPageRows = 100;

struct CurrencyTotals {
  std::int64_t given = 0;
  std::int64_t received = 0;
};

// One point where a currency's running balance changed.
struct BalancePoint {
  std::uint64_t epoch = 0;
  std::int64_t balance = 0;
};

struct ReportModel {
  Zone zone = Zone::kUtc;
  // Every trade of the archive, oldest first: an item's journey follows it through all of them,
  // as `journey` does. `shown` marks those that pass the filters, which the figures and the
  // table of trades are about.
  std::vector<Trade> trades;
  std::vector<bool> shown;
  std::size_t skippedFiles = 0;  // damaged trade files left out

  // Over the shown trades.
  std::uint64_t shownTrades = 0;
  std::uint64_t firstEpoch = 0;
  std::uint64_t lastEpoch = 0;
  std::uint64_t itemsGiven = 0;
  std::uint64_t itemsReceived = 0;
  std::set<std::string> localPlayers;  // the first few
  std::map<std::string, PartnerTotals> partners;
  std::map<std::int32_t, CurrencyTotals> currencies;
  std::map<std::int32_t, std::vector<BalancePoint>> balances;
  std::map<std::uint64_t, std::uint64_t> weeks;  // Monday (days since 1970) -> trades

  // Items received and later given that pass the filters, as `profit` picks them, and their gain
  // per currency as `profit` totals it.
  std::vector<ProfitRow> flips;
  GainTally gains;
  std::vector<Holding> holdings;  // held at the end, oldest acquisition first
  // The shown trades' currency reconciled with what they realized, the cost they left held and
  // what the trades that carried no cost moved.
  Reconciliation reconciliation;
};

// Monday of the (UTC) week holding `epoch`, as days since 1970-01-01 (a Thursday).
std::uint64_t weekStartDay(std::uint64_t epoch);

// Collects the archive's trades, oldest first, into the page's figures.
class ReportBuilder {
 public:
  ReportBuilder(Zone zone, TradeFilter filter);
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  // Every trade of the archive, in archive order: item chains need them all.
  void add(const Trade& trade);
  // A trade file that was skipped as damaged: the page says how many, so nothing is silently
  // missing from its totals.
  void addSkippedFile() { ++model_.skippedFiles; }

  // The figures; the builder is spent.
  ReportModel finish();

 private:
  TradeFilter filter_;
  ReportModel model_;
  Ledger ledger_;
};

}  // namespace barterquill::trades
