/*
 * Reports the gain or loss on each disposed item, with totals per currency after the rows. Trades
 * stream into the ledger, whose callbacks print a row and tally its gain, or feed the
 * reconciliation. Those callbacks capture the writer, the tally and the reconciliation by
 * reference, so all three are declared before the ledger. The totals and the reconciliation follow
 * only when the walk succeeds and the form is a table or TSV.
 */
#include <map>
#include <optional>

#include "cli/commands/CommandUnits.h"
#include "cli/commands/LedgerText.h"
#include "ledger/Ledger.h"

namespace barterquill::trades {
namespace {

// What the chosen trades did per currency, reconciled, and the trades that carried no cost.
void writeReconciliation(Session& session, const Reconciliation& reconciliation,
                         std::optional<std::int32_t> only) {
  const Options& options = session.options();
  const RowFormat format = session.rowFormat();
  std::ostream& out = session.out();
  if (reconciliation.balances().empty()) return;
  if (only && reconciliation.balances().count(*only) == 0) return;
  out << '\n';
  RowWriter balances(out, format, columns::kReconciliation);
  for (const auto& [currency, b] : reconciliation.balances()) {
    if (only && currency != *only) continue;
    // An int32 converts equally well to both overloads of Cell::number, so the id is widened to
    // choose the signed one.
    balances.row({Cell::number(std::int64_t{currency}), Cell::number(b.received),
                  Cell::number(b.given), Cell::number(b.net()), Cell::number(b.realized),
                  Cell::number(b.held), Cell::number(b.moved)});
  }
  balances.finish();
  // Only the table gets this sentence; in TSV it would be a line that is not a row.
  if (format == RowFormat::kTable) {
    out << "NET = REALIZED GAIN - COST HELD + MOVED WITHOUT COST\n";
  }
  std::vector<const NoCostTrade*> listed;
  for (const NoCostTrade& t : reconciliation.noCostTrades()) {
    // Without --currency every trade is listed; with it, one matching entry among those moved is
    // enough.
    bool moved = !only;
    for (const auto& entry : t.moved) moved = moved || entry.first == *only;
    if (moved) listed.push_back(&t);
  }
  if (listed.empty()) return;
  out << '\n';
  RowWriter trades(out, format, columns::kNoCostTrades);
  for (const NoCostTrade* t : listed) {
    std::map<std::int32_t, std::int64_t> moved(t->moved.begin(), t->moved.end());
    trades.row({formatTime(t->epoch, options.zone), Cell::number(t->epoch), t->partner, t->guid,
                currencyTotals(moved), noCostTradeText(*t)});
  }
  trades.finish();
}

}  // namespace

int runProfit(Session& session) {
  const Options& options = session.options();
  const RowFormat format = session.rowFormat();
  RowWriter rows(session.out(), format, columns::kProfit);
  GainTally gains;
  Reconciliation reconciliation;

  Ledger ledger(
      {[&](const ProfitRow& row) {
         const LegPrice& cost = row.acquired.price;
         const LegPrice& proceeds = row.disposed.price;
         // Dereferences options.currency, so call it only once that is known to be set. A leg
         // without a plain price matches no currency.
         const auto inCurrency = [&](const LegPrice& price) {
           const Priced* priced = price.priced();
           return priced && priced->currencyId == *options.currency;
         };
         if (options.currency && !inCurrency(cost) && !inCurrency(proceeds)) return;
         // The disposal alone is dated: with --since 100, an item acquired at 50 and disposed of
         // at 120 is still a row, at its full cost.
         if (!session.filter().inTimeRange(row.disposed.epoch)) return;
         if (!session.filter().partnerMatches(row.acquired.partner) &&
             !session.filter().partnerMatches(row.disposed.partner)) {
           return;
         }
         const std::optional<std::int64_t> gain = row.gain();
         gains.add(row);
         // Epochs are unsigned, so a disposal dated before its acquisition would wrap to a huge
         // number; it counts as 0. From 1000 to 1600 gives 600.
         const std::uint64_t held =
             row.disposed.epoch >= row.acquired.epoch ? row.disposed.epoch - row.acquired.epoch : 0;
         rows.row(
             {row.instanceId, row.label, formatTime(row.acquired.epoch, options.zone),
              Cell::number(row.acquired.epoch), row.acquired.partner, priceCurrency(cost),
              priceAmount(cost), basisCell(cost), formatTime(row.disposed.epoch, options.zone),
              Cell::number(row.disposed.epoch), row.disposed.partner, priceCurrency(proceeds),
              priceAmount(proceeds),
              Cell::number(held).shownAs(formatDuration(row.acquired.epoch, row.disposed.epoch)),
              gain ? Cell::number(*gain) : Cell::none(),
              profitNote(cost, proceeds, row.disposedGuid),
              proceeds.carriedOn() ? Cell(row.disposedGuid) : Cell::none()});
       },
       {},
       {},
       [&](const TradeResult& result) {
         // Tests the trade itself, while a row above also passes on the partner of its
         // acquisition, so the two sections can cover different trades.
         if (session.filter().passes(*result.trade)) reconciliation.add(result);
       }});
  // Filtering the walk would lose purchases made before --since, and with them the cost of later
  // sales; the callbacks filter the results instead.
  const bool ok = session.forEachTradeUnfiltered(
      [&](const Trade& trade, const TradeFileEntry&) { ledger.add(trade); });
  // The table is held back until finish(), so this comes before the check: rows gathered before a
  // stopped walk are still printed, without totals.
  rows.finish();
  if (!ok) return 1;
  // Totals close the table; CSV and JSON Lines stay one kind of row, from which they add up.
  if (format == RowFormat::kTable || format == RowFormat::kTsv) {
    if (!gains.totals().empty()) session.out() << '\n';
    RowWriter sums(session.out(), format, columns::kProfitTotals);
    for (const auto& [currency, t] : gains.totals()) {
      sums.row({totalCurrency(currency), Cell::number(t.gain), Cell::number(t.rows),
                Cell::number(t.unpriced), Cell::number(t.split), Cell::number(t.carried)});
    }
    sums.finish();
    writeReconciliation(session, reconciliation, options.currency);
  }
  return 0;
}

}  // namespace barterquill::trades
