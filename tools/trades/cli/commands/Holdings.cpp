/*
 * Replays the archive into a ledger and a price book in one pass, then writes what the ledger says
 * is held, with its cost and the last price known for its label. With the opening option it writes
 * the ledger's opening stock instead and stops there. Nothing is written until the walk has
 * succeeded, because a holding is settled only once the last trade is in.
 */
#include "cli/commands/CommandUnits.h"
#include "cli/commands/LedgerText.h"
#include "ledger/Ledger.h"
#include "ledger/Prices.h"

namespace barterquill::trades {

int runHoldings(Session& session) {
  const Options& options = session.options();
  Ledger ledger;
  PriceBook prices;  // each held item's last own price, over the whole archive
  // The partner and date filters are left out on purpose: dropping a trade could hide the receipt
  // of an item still held, or the give that ended the holding.
  if (!session.forEachTradeUnfiltered([&](const Trade& trade, const TradeFileEntry&) {
        ledger.add(trade);
        if (const auto price = ownPrice(trade)) prices.add(trade, *price);
      })) {
    return 1;
  }
  if (options.opening) {
    RowWriter rows(session.out(), session.rowFormat(), columns::kOpeningStock);
    for (const OpeningStock& stock : ledger.openingStock()) {
      rows.row({stock.instanceId, stock.label, formatTime(stock.firstGiven.epoch, options.zone),
                Cell::number(stock.firstGiven.epoch), stock.firstGiven.partner});
    }
    rows.finish();
    return 0;
  }
  RowWriter rows(session.out(), session.rowFormat(), columns::kHoldings);
  HeldTally totals;
  for (const Holding& held : ledger.holdings()) {
    const LegPrice& cost = held.acquired.price;
    // Counted for every holding, priced or not, so the closing totals cover the same items as the
    // rows.
    totals.add(held);
    std::vector<Cell> row = {held.instanceId,
                             held.label,
                             formatTime(held.acquired.epoch, options.zone),
                             Cell::number(held.acquired.epoch),
                             held.acquired.partner,
                             priceCurrency(cost),
                             priceAmount(cost),
                             basisCell(cost),
                             costNote(cost)};
    // Never a market value: a label the player never traded alone for currency has none.
    if (const LastPrice* last = prices.last(held.label)) {
      // The price is looked up by label, so it may come from another instance of the same item.
      // The difference needs a priced cost, and lastLessCost may still return no value; the cell
      // is then empty rather than zero.
      const Priced* priced = cost.priced();
      const auto difference =
          priced ? lastLessCost(*last, priced->currencyId, priced->amount) : std::nullopt;
      row.insert(row.end(),
                 {Cell::number(std::int64_t{last->currencyId}),
                  Cell::number(last->amount).shownAs(amountText(last->currencyId, last->amount)),
                  formatTime(last->epoch, options.zone), Cell::number(last->epoch),
                  difference ? Cell::number(*difference) : Cell::none()});
    } else {
      // Five cells, as in the branch above, so that each row has the same width whether or not a
      // price is known.
      row.insert(row.end(), {Cell::none(), Cell::none().shownAs("none"), Cell::none(), Cell::none(),
                             Cell::none()});
    }
    rows.row(row);
  }
  rows.finish();
  // The cost held per currency closes the table, as profit's totals do.
  const RowFormat format = session.rowFormat();
  if ((format == RowFormat::kTable || format == RowFormat::kTsv) && !totals.totals().empty()) {
    session.out() << '\n';
    RowWriter sums(session.out(), format, columns::kHeldTotals);
    for (const auto& [currency, t] : totals.totals()) {
      // The entry without a currency has no cost to show, but its item counts are still written.
      sums.row({totalCurrency(currency), currency ? Cell::number(t.cost) : Cell::none(),
                Cell::number(t.items), Cell::number(t.carried)});
    }
    sums.finish();
  }
  return 0;
}

}  // namespace barterquill::trades
