/*
 * Builds a report's model from trades added one at a time. Every trade goes to the ledger and the
 * trade list, but only those passing the filter reach the totals, balances and price candidates.
 * The ledger's callbacks write flips, gains and reconciliation into the same model. finish() turns
 * the gathered changes and candidates into ordered series, then moves the model out, so it is
 * called once, after the last add().
 */
#include "report/ReportModel.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ledger/ByteText.h"
#include "report/TimeOrder.h"

namespace barterquill::trades {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::size_t kLocalPlayersKept = 6;  // the page names five, then "..."

}  // namespace

std::int64_t weekStartDay(std::uint64_t epoch) {
  // Signed: the week of a time in the first four days of 1970 starts before 1970.
  const auto day = static_cast<std::int64_t>(epoch / kSecondsPerDay);
  // Day 0 was a Thursday, so adding 3 makes Monday the zero of the remainder. Day 10 gives 13 % 7
  // = 6 and so day 4, a Monday; day 0 gives -3.
  return day - (day + 3) % 7;
}

// The arena sits behind a pointer, so moving this object leaves the stored text, and the views
// into it, where they are.
ReportTrades::ReportTrades() : arena_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}

// Copies the text into the arena, so the view returned outlives the caller's trade. The arena
// frees nothing until it is released as a whole.
std::string_view ReportTrades::keep(std::string_view text) {
  if (text.empty()) return {};
  auto* copy = static_cast<char*>(arena_->allocate(text.size(), 1));
  std::copy(text.begin(), text.end(), copy);
  return {copy, text.size()};
}

void ReportTrades::add(const Trade& trade, bool shown) {
  auto partner = partners_.find(trade.partner);
  // Looked up before copying, so a repeated partner takes no more arena space.
  if (partner == partners_.end()) partner = partners_.insert(keep(trade.partner)).first;
  // `items_.size()` is read before this trade's items are appended, so it is the index of its
  // first item. The given items follow from there, then the received ones; the two counts mark
  // where each side ends.
  trades_.push_back(ReportTrade{trade.endEpoch, *partner, keep(trade.guid), items_.size(),
                                static_cast<std::uint32_t>(trade.given.items.size()),
                                static_cast<std::uint32_t>(trade.received.items.size()),
                                trade.given.currency, trade.received.currency, shown});
  for (const TradeSide* side : {&trade.given, &trade.received}) {
    for (const Item& item : side->items) {
      items_.push_back(ReportItem{keep(item.label), keep(item.instanceId)});
    }
  }
}

// The callbacks capture `this`, so the builder must stay at the address where it was constructed.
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
  // Comes before the filter, so the holdings that finish() takes from the ledger also reflect
  // trades that are not shown.
  ledger_.add(trade);
  const bool shown = filter_.passes(trade);
  model_.trades.add(trade, shown);
  if (!shown) return;

  ReportModel& m = model_;
  const bool firstShown = m.shownTrades++ == 0;
  // The first shown trade sets both ends, so no starting value can pass for a time, and trades may
  // arrive in any order.
  if (firstShown || trade.endEpoch < m.firstEpoch) m.firstEpoch = trade.endEpoch;
  if (firstShown || trade.endEpoch > m.lastEpoch) m.lastEpoch = trade.endEpoch;
  m.itemsGiven += trade.given.items.size();
  m.itemsReceived += trade.received.items.size();
  if (m.localPlayers.size() < kLocalPlayersKept) m.localPlayers.insert(trade.localPlayer);
  const auto partner = m.partners.try_emplace(trade.partner).first;
  partner->second.add(trade);
  if (const auto price = ownPrice(trade)) {
    // The key and partner are kept as pointers, so the entries they point to must stay in place
    // until finish() reads them.
    priceTrades_.push_back(PriceCandidate{&prices_.add(trade, *price), price->currencyId,
                                          trade.endEpoch, price->bought, &partner->first,
                                          price->item->instanceId, price->amount});
  }
  ++m.weeks[weekStartDay(trade.endEpoch)];
  const auto move = [&](const Currency& currency, bool given) {
    if (!currency.present()) return;
    CurrencyTotals& totals = m.currencies[currency.id];
    (given ? totals.given : totals.received) += currency.amount;
    // Until finish() puts the series in time order, each point holds its trade's change.
    // Widened before the sign changes: the file may hold the smallest 32-bit amount.
    const std::int64_t amount = currency.amount;
    m.balances[currency.id].push_back({trade.endEpoch, given ? -amount : amount});
  };
  move(trade.given.currency, true);
  move(trade.received.currency, false);
}

ReportModel ReportBuilder::finish() {
  model_.holdings = ledger_.holdings();
  for (auto& [id, series] : model_.balances) {
    // Sorting must come before summing: changes of +5 at time 20 and -3 at time 10 become balances
    // of -3, then 2. The sum starts at zero, so a balance can be negative.
    putInTimeOrder(series);
    std::int64_t balance = 0;
    for (BalancePoint& point : series) point.balance = balance += point.balance;
  }

  std::vector<PriceSummary> series = prices_.summaries();
  // Taken before the list is cut, so it counts the series left without a chart too.
  model_.priceSeries = series.size();
  // Most prices first; the summaries come ordered by label and currency, which breaks ties.
  std::stable_sort(series.begin(), series.end(),
                   [](const PriceSummary& a, const PriceSummary& b) { return a.count > b.count; });
  if (series.size() > kReportPriceCharts) series.resize(kReportPriceCharts);
  std::map<std::pair<std::string, std::int32_t>, std::size_t> chartOf;
  for (PriceSummary& summary : series) {
    // The size before the push is the index the new chart will get. The key is copied here because
    // the next line moves the summary away.
    chartOf.emplace(std::make_pair(summary.key, summary.currencyId), model_.priceCharts.size());
    model_.priceCharts.push_back(PriceChart{std::move(summary), {}});
  }
  for (PriceCandidate& c : priceTrades_) {
    const auto chart = chartOf.find(std::make_pair(*c.key, c.currencyId));
    // This trade's series was cut from the charts above.
    if (chart == chartOf.end()) continue;
    model_.priceCharts[chart->second].points.push_back(
        PricePoint{c.epoch, c.bought, *c.partner, std::move(c.instanceId), c.amount});
  }
  // The last price is the summary's, as `prices` gives it; the one drawn last is that one too.
  for (PriceChart& chart : model_.priceCharts) putInTimeOrder(chart.points);
  return std::move(model_);
}

}  // namespace barterquill::trades
