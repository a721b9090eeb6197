// `report`'s figures: everything the page shows, computed from the archive before any markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ledger/Ledger.h"
#include "ledger/Prices.h"
#include "ledger/Tally.h"
#include "ledger/TimeText.h"
#include "ledger/Trade.h"
#include "ledger/TradeFilter.h"

namespace barterquill::trades {

// Rows of the trade table that the page's script renders at once; past this it pages.
inline constexpr std::size_t kReportPageRows = 100;

struct CurrencyTotals {
  std::int64_t given = 0;
  std::int64_t received = 0;
};

// Price charts on the page: the label and currency pairs with the most own prices.
inline constexpr std::size_t kReportPriceCharts = 6;

// One of the player's own prices (a trade of one item for currency alone), as a chart's point.
struct PricePoint {
  // mutate: equivalent constant: price candidates, chart points and balance points are always made
  //   with every field given, so the default is never read
  std::uint64_t epoch = 0;
  // mutate: equivalent constant: price candidates and chart points are always made with every field
  //   given, so the default is never read
  bool bought = false;
  std::string partner;
  std::string instanceId;
  // mutate: equivalent constant: price candidates and chart points are always made with every field
  //   given, so the default is never read
  std::int64_t amount = 0;
};

struct PriceChart {
  PriceSummary summary;            // the price book's, but `last` is the last point's
  std::vector<PricePoint> points;  // in time order (putInTimeOrder)
};

// One point where a currency's running balance changed: the total of every change up to it in
// time order.
struct BalancePoint {
  // mutate: equivalent constant: price candidates, chart points and balance points are always made
  //   with every field given, so the default is never read
  std::uint64_t epoch = 0;
  std::int64_t balance = 0;
};

// An item as the page's table and journeys show it.
struct ReportItem {
  std::string_view label;
  std::string_view instanceId;
};

// One trade as the page's table and journeys show it: what they need of a Trade and no more.
struct ReportTrade {
  // mutate: equivalent constant: every ReportTrade is made in ReportTrades::add with each member
  //   given, so no default is ever read
  std::uint64_t endEpoch = 0;
  std::string_view partner;
  std::string_view guid;
  // mutate: equivalent constant: every ReportTrade is made in ReportTrades::add with each member
  //   given, so no default is ever read
  std::size_t firstItem = 0;  // the given items, then the received, in ReportTrades::items
  // mutate: equivalent constant: every ReportTrade is made in ReportTrades::add with each member
  //   given, so no default is ever read
  std::uint32_t givenCount = 0;
  // mutate: equivalent constant: every ReportTrade is made in ReportTrades::add with each member
  //   given, so no default is ever read
  std::uint32_t receivedCount = 0;
  Currency givenCurrency;
  Currency receivedCurrency;
  // mutate: equivalent constant: every ReportTrade is made in ReportTrades::add with each member
  //   given, so no default is ever read
  bool shown = false;  // it passes the filters: the figures and the table are about it
};

// Every trade of an archive, oldest first, kept small: a partner's name once however many trades
// name them, and every text in one arena that is given back at once.
class ReportTrades {
 public:
  ReportTrades();

  void add(const Trade& trade, bool shown);

  std::size_t size() const { return trades_.size(); }
  const std::vector<ReportTrade>& trades() const { return trades_; }
  std::span<const ReportItem> given(const ReportTrade& trade) const {
    return {items_.data() + trade.firstItem, trade.givenCount};
  }
  std::span<const ReportItem> received(const ReportTrade& trade) const {
    return {items_.data() + trade.firstItem + trade.givenCount, trade.receivedCount};
  }

 private:
  std::string_view keep(std::string_view text);

  // On the heap, so the views into it stay where they are when the trades move.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
  std::unordered_set<std::string_view> partners_;
  std::vector<ReportTrade> trades_;
  std::vector<ReportItem> items_;
};

struct ReportModel {
  Zone zone = Zone::kUtc;
  // Every trade of the archive, oldest first: an item's journey follows it through all of them,
  // as `journey` does.
  ReportTrades trades;
  std::size_t skippedFiles = 0;  // damaged trade files left out

  // Over the shown trades.
  std::uint64_t shownTrades = 0;
  // The earliest and the latest end time: files are in the order of their names, and a trade
  // may end before one of an earlier file.
  std::uint64_t firstEpoch = 0;
  std::uint64_t lastEpoch = 0;
  std::uint64_t itemsGiven = 0;
  std::uint64_t itemsReceived = 0;
  std::set<std::string> localPlayers;  // the first few
  std::map<std::string, PartnerTotals> partners;
  std::map<std::int32_t, CurrencyTotals> currencies;
  std::map<std::int32_t, std::vector<BalancePoint>> balances;  // each in time order
  std::map<std::int64_t, std::uint64_t> weeks;                 // Monday (days since 1970) -> trades

  // Items received and later given that pass the filters, as `profit` picks them, and their gain
  // per currency as `profit` totals it.
  std::vector<ProfitRow> flips;
  GainTally gains;
  std::vector<Holding> holdings;  // held at the end, oldest acquisition first

  // The shown trades' own prices: the kReportPriceCharts label and currency pairs with the most,
  // most first (equal counts by label, then currency id), out of `priceSeries` pairs.
  std::vector<PriceChart> priceCharts;
  // mutate: equivalent constant: ReportBuilder::finish sets it in every model it makes, and the
  //   page is only given models finish made
  std::size_t priceSeries = 0;

  // The shown trades' currency reconciled with what they realized, the cost they left held and
  // what the trades that carried no cost moved.
  Reconciliation reconciliation;
};

// Monday of the (UTC) week holding `epoch`, as days since 1970-01-01. That day was a Thursday,
// so the first four days of 1970 belong to the week of 1969-12-29: day -3.
std::int64_t weekStartDay(std::uint64_t epoch);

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
  PriceBook prices_;
  // Shown trades that set an own price, with the label (folded, the price book's) and currency
  // that choose their chart; the partner is the model's key of its totals.
  struct PriceCandidate {
    const std::string* key = nullptr;
    // mutate: equivalent constant: a price candidate is always made with every field given, so the
    //   default is never read
    std::int32_t currencyId = -1;
    // mutate: equivalent constant: price candidates, chart points and balance points are always
    //   made with every field given, so the default is never read
    std::uint64_t epoch = 0;
    // mutate: equivalent constant: price candidates and chart points are always made with every
    //   field given, so the default is never read
    bool bought = false;
    const std::string* partner = nullptr;
    std::string instanceId;
    // mutate: equivalent constant: price candidates and chart points are always made with every
    //   field given, so the default is never read
    std::int64_t amount = 0;
  };
  std::vector<PriceCandidate> priceTrades_;
};

}  // namespace barterquill::trades
