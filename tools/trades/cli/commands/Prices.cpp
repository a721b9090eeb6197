/*
 * Collects the price of each filtered trade that moved a single item for currency alone, and whose
 * item's label contains the target. Each price goes into the book and, unless only the summary is
 * wanted, straight out as a row. The summary is made from the book after the walk, so it covers
 * just the observations that passed the same tests.
 */
#include "ledger/Prices.h"

#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"

namespace barterquill::trades {
namespace {

// Shared by the summary option and the table's closing part; the caller makes sure the book is not
// empty.
void writeSummaries(Session& session, RowFormat format, const PriceBook& book) {
  const Zone zone = session.options().zone;
  RowWriter rows(session.out(), format, columns::kPriceSummary);
  for (const PriceSummary& s : book.summaries()) {
    rows.row({s.label, Cell::number(std::int64_t{s.currencyId}), Cell::number(s.count),
              Cell::number(s.lowest), Cell::number(s.median), Cell::number(s.highest),
              Cell::number(s.last), formatTime(s.lastEpoch, zone), Cell::number(s.lastEpoch)});
  }
  rows.finish();
}

}  // namespace

int runPrices(Session& session) {
  const Options& options = session.options();
  const RowFormat format = session.rowFormat();
  const std::string needle = asciiLower(options.target);
  PriceBook book;
  // Under --summary no observation is written; the rows stream otherwise.
  std::optional<RowWriter> rows;
  // The writer is made only when rows are wanted; the empty optional is also what tells the walk
  // below to fill the book alone.
  if (!options.summary) {
    rows.emplace(session.out(), format, columns::kPrices);
  }
  const bool ok = session.forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
    const std::optional<OwnPrice> price = ownPrice(trade);
    // A trade without a price of its own is passed over before its item is looked at, since there
    // is no item to read then.
    if (!price || !containsFolded(price->item->label, needle)) return;
    book.add(trade, *price);
    if (!rows) return;
    rows->row({formatTime(trade.endEpoch, options.zone), Cell::number(trade.endEpoch),
               price->bought ? "bought" : "sold", price->item->label, price->item->instanceId,
               trade.partner, Cell::number(std::int64_t{price->currencyId}),
               Cell::number(price->amount).shownAs(amountText(price->currencyId, price->amount))});
  });
  if (rows) rows->finish();
  // The rows already streamed are finished first, but no summary follows a failed walk, as it
  // would rest on part of the archive.
  if (!ok) return 1;
  if (book.empty()) {
    session.error(options.target.empty()
                      ? std::string("no trade moved one item for currency alone")
                      : "no trade moved one item whose label contains '" +
                            displayText(options.target) + "' for currency alone");
    return 0;
  }
  // The summary closes the table; CSV and JSON Lines stay one kind of row (--summary gives it).
  if (options.summary) {
    writeSummaries(session, format, book);
  } else if (format == RowFormat::kTable || format == RowFormat::kTsv) {
    session.out() << '\n';
    writeSummaries(session, format, book);
  }
  return 0;
}

}  // namespace barterquill::trades
