#include "cli/commands/CommandUnits.h"
#include "cli/commands/LedgerText.h"
#include "reading/Ledger.h"

namespace barterquill::trades {

int runHoldings(Session& session) {
  const Options& options = session.options();
  Ledger ledger;
  if (!session.forEachTradeUnfiltered(
          [&](const Trade& trade, const TradeFileEntry&) { ledger.add(trade); })) {
    return 1;
  }
  if (options.opening) {
    RowWriter rows(session.out(), session.rowFormat(),
                   {{"INSTANCE", "instance_id"},
                    {"LABEL", "label"},
                    {"FIRST GIVEN", "first_given_time"},
                    {"", "first_given_epoch"},
                    {"TO", "given_to"}});
    for (const OpeningStock& stock : ledger.openingStock()) {
      rows.row({stock.instanceId, stock.label, formatTime(stock.firstGiven.epoch, options.zone),
                Cell::number(stock.firstGiven.epoch), stock.firstGiven.partner});
    }
    rows.finish();
    return 0;
  }
  RowWriter rows(session.out(), session.rowFormat(),
                 {{"INSTANCE", "instance_id"},
                  {"LABEL", "label"},
                  {"ACQUIRED", "acquired_time"},
                  {"", "acquired_epoch"},
                  {"FROM", "acquired_from"},
                  {"", "cost_currency_id"},
                  {"COST", "cost"},
                  {"BASIS", "cost_basis"},
                  {"NOTE", "note"}});
  HeldTally totals;
  for (const Holding& held : ledger.holdings()) {
    const LegPrice& cost = held.acquired.price;
    totals.add(held);
    rows.row({held.instanceId, held.label, formatTime(held.acquired.epoch, options.zone),
              Cell::number(held.acquired.epoch), held.acquired.partner, priceCurrency(cost),
              priceAmount(cost), basisCell(cost), costNote(cost)});
  }
  rows.finish();
  // The cost held per currency closes the table, as profit's totals do.
  const RowFormat format = session.rowFormat();
  if ((format == RowFormat::kTable || format == RowFormat::kTsv) && !totals.totals().empty()) {
    session.out() << '\n';
    RowWriter sums(session.out(), format,
                   {{"CURRENCY", "currency_id"},
                    {"COST HELD", "cost"},
                    {"ITEMS", "items"},
                    {"CARRIED", "carried"}});
    for (const auto& [currency, t] : totals.totals()) {
      sums.row({totalCurrency(currency), currency ? Cell::number(t.cost) : Cell::none(),
                Cell::number(t.items), Cell::number(t.carried)});
    }
    sums.finish();
  }
  return 0;
}

}  // namespace barterquill::trades
