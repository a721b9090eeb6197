/*
 * Pairs what an item cost when it was received with what it brought when it was given, and prints
 * the gain of each pair. Trades go from the session into the ledger, which calls back with paired
 * rows; that callback filters a row, adds it to its currency's totals and writes it. The totals
 * therefore cover exactly the rows written, and can be printed only once the last trade has been
 * fed in.
 */
#include <map>
#include <optional>

#include "Ledger.h"
#include "commands/CommandUnits.h"
#include "commands/LedgerText.h"

namespace barterquill::trades {
namespace {

// Sums over one currency's rows. A row can count in both `unpriced` and `split`, so these two need
// not add up to `rows`.
struct Totals {
  std::int64_t gain = 0;
  std::uint64_t rows = 0;
  std::uint64_t unpriced = 0;
  std::uint64_t split = 0;
};

// A row's currency: the cost's when priced, else the proceeds'; none when neither is priced.
std::optional<std::int32_t> rowCurrency(const ProfitRow& row) {
  if (row.acquired.price.priced) return row.acquired.price.currencyId;
  if (row.disposed.price.priced) return row.disposed.price.currencyId;
  return std::nullopt;
}

}  // namespace

int runProfit(Session& session) {
  const Options& options = session.options();
  const RowFormat format = session.rowFormat();
  RowWriter rows(session.out(), format,
                 {{"INSTANCE", "instance_id"},
                  {"LABEL", "label"},
                  {"ACQUIRED", "acquired_time"},
                  {"", "acquired_epoch"},
                  {"FROM", "acquired_from"},
                  {"", "cost_currency_id"},
                  {"COST", "cost"},
                  {"DISPOSED", "disposed_time"},
                  {"", "disposed_epoch"},
                  {"TO", "disposed_to"},
                  {"", "proceeds_currency_id"},
                  {"PROCEEDS", "proceeds"},
                  {"HELD", "held_seconds"},
                  {"GAIN", "gain"},
                  {"NOTE", "note"}});
  // The empty optional sorts before every id, so the "no currency" total comes first and the
  // others follow by ascending id.
  std::map<std::optional<std::int32_t>, Totals> totals;

  Ledger ledger(
      {[&](const ProfitRow& row) {
         const LegPrice& cost = row.acquired.price;
         const LegPrice& proceeds = row.disposed.price;
         // One matching leg is enough. A row bought in currency 1 and sold in currency 2 passes a
         // filter on 2, yet its total goes under 1, because rowCurrency prefers the cost.
         if (options.currency && !(cost.priced && cost.currencyId == *options.currency) &&
             !(proceeds.priced && proceeds.currencyId == *options.currency)) {
           return;
         }
         if (!session.inTimeRange(row.disposed.epoch)) return;
         if (!session.partnerMatches(row.acquired.partner) &&
             !session.partnerMatches(row.disposed.partner)) {
           return;
         }
         const std::optional<std::int64_t> gain = row.gain();
         Totals& t = totals[rowCurrency(row)];
         ++t.rows;
         // A row without a gain still counts in `rows` but adds nothing here.
         t.gain += gain.value_or(0);
         t.unpriced += !cost.priced || !proceeds.priced ? 1 : 0;
         t.split += cost.split || proceeds.split ? 1 : 0;
         // The result is unsigned, so a disposal stamped before its receipt would wrap to a huge
         // number: 100 to 160 gives 60, 160 to 100 gives 0.
         const std::uint64_t held =
             row.disposed.epoch >= row.acquired.epoch ? row.disposed.epoch - row.acquired.epoch : 0;
         rows.row(
             {row.instanceId, row.label, formatTime(row.acquired.epoch, options.zone),
              Cell::number(row.acquired.epoch), row.acquired.partner, priceCurrency(cost),
              priceAmount(cost), formatTime(row.disposed.epoch, options.zone),
              Cell::number(row.disposed.epoch), row.disposed.partner, priceCurrency(proceeds),
              priceAmount(proceeds),
              Cell::number(held).shownAs(formatDuration(row.acquired.epoch, row.disposed.epoch)),
              gain ? Cell::number(*gain) : Cell::none(), legNote(cost, proceeds)});
       },
       {}});
  // Filters apply to finished rows, not to trades: dropping a trade here could remove one half of
  // a pair.
  const bool ok = session.forEachTradeUnfiltered(
      [&](const Trade& trade, const TradeFileEntry&) { ledger.add(trade); });
  rows.finish();
  if (!ok) return 1;
  // Totals close the table; CSV and JSON Lines stay one kind of row, from which they add up.
  if (format == RowFormat::kTable || format == RowFormat::kTsv) {
    if (!totals.empty()) session.out() << '\n';
    RowWriter sums(session.out(), format,
                   {{"CURRENCY", "currency_id"},
                    {"REALIZED GAIN", "gain"},
                    {"ROWS", "rows"},
                    {"UNPRICED", "unpriced"},
                    {"SPLIT", "split"}});
    for (const auto& [currency, t] : totals) {
      sums.row(
          {currency
               ? Cell::number(std::int64_t{*currency}).shownAs("total " + std::to_string(*currency))
               : Cell::none().shownAs("total (no currency)"),
           Cell::number(t.gain), Cell::number(t.rows), Cell::number(t.unpriced),
           Cell::number(t.split)});
    }
    sums.finish();
  }
  return 0;
}

}  // namespace barterquill::trades
