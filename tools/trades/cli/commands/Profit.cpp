#include <map>
#include <optional>

#include "cli/commands/CommandUnits.h"
#include "cli/commands/LedgerText.h"
#include "reading/Ledger.h"

namespace barterquill::trades {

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
  GainTally gains;

  Ledger ledger(
      {[&](const ProfitRow& row) {
         const LegPrice& cost = row.acquired.price;
         const LegPrice& proceeds = row.disposed.price;
         if (options.currency && !(cost.priced && cost.currencyId == *options.currency) &&
             !(proceeds.priced && proceeds.currencyId == *options.currency)) {
           return;
         }
         if (!session.filter().inTimeRange(row.disposed.epoch)) return;
         if (!session.filter().partnerMatches(row.acquired.partner) &&
             !session.filter().partnerMatches(row.disposed.partner)) {
           return;
         }
         const std::optional<std::int64_t> gain = row.gain();
         gains.add(row);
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
  const bool ok = session.forEachTradeUnfiltered(
      [&](const Trade& trade, const TradeFileEntry&) { ledger.add(trade); });
  rows.finish();
  if (!ok) return 1;
  // Totals close the table; CSV and JSON Lines stay one kind of row, from which they add up.
  if (format == RowFormat::kTable || format == RowFormat::kTsv) {
    if (!gains.totals().empty()) session.out() << '\n';
    RowWriter sums(session.out(), format,
                   {{"CURRENCY", "currency_id"},
                    {"REALIZED GAIN", "gain"},
                    {"ROWS", "rows"},
                    {"UNPRICED", "unpriced"},
                    {"SPLIT", "split"}});
    for (const auto& [currency, t] : gains.totals()) {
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
