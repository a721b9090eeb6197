#include "report/ReportModel.h"

namespace barterquill::trades {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::size_t kLocalPlayersKept = 6;  // the page names five, then "..."

}  // namespace

std::uint64_t weekStartDay(std::uint64_t epoch) {
  const std::uint64_t day = epoch / kSecondsPerDay;
  return day - (day + 3) % 7;
}

ReportBuilder::ReportBuilder(Zone zone, TradeFilter filter)
    : filter_(std::move(filter)),
      ledger_({[this](const ProfitRow& row) {
                 if (!filter_.passes(row)) return;
                 model_.flips.push_back(row);
                 model_.gains.add(row);
               },
               {},
               {},
               [this](const TradeResult& result) {
                 if (filter_.passes(*result.trade)) model_.reconciliation.add(result);
               }}) {
  model_.zone = zone;
}

void ReportBuilder::add(const Trade& trade) {
  ledger_.add(trade);
  const bool shown = filter_.passes(trade);
  model_.trades.push_back(trade);
  model_.shown.push_back(shown);
  if (!shown) return;

  ReportModel& m = model_;
  if (m.shownTrades++ == 0) m.firstEpoch = trade.endEpoch;
  m.lastEpoch = trade.endEpoch;
  m.itemsGiven += trade.given.items.size();
  m.itemsReceived += trade.received.items.size();
  if (m.localPlayers.size() < kLocalPlayersKept) m.localPlayers.insert(trade.localPlayer);
  m.partners[trade.partner].add(trade);
  ++m.weeks[weekStartDay(trade.endEpoch)];
  const auto move = [&](const Currency& currency, bool given) {
    if (!currency.present()) return;
    CurrencyTotals& totals = m.currencies[currency.id];
    (given ? totals.given : totals.received) += currency.amount;
    auto& series = m.balances[currency.id];
    const std::int64_t before = series.empty() ? 0 : series.back().balance;
    // Widened before the sign changes: the file may hold the smallest 32-bit amount.
    const std::int64_t amount = currency.amount;
    series.push_back({trade.endEpoch, before + (given ? -amount : amount)});
  };
  move(trade.given.currency, true);
  move(trade.received.currency, false);
}

ReportModel ReportBuilder::finish() {
  model_.holdings = ledger_.holdings();
  return std::move(model_);
}

}  // namespace barterquill::trades
