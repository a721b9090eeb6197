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
                  {"NOTE", "note"}});
  for (const Holding& held : ledger.holdings()) {
    const LegPrice& cost = held.acquired.price;
    rows.row({held.instanceId, held.label, formatTime(held.acquired.epoch, options.zone),
              Cell::number(held.acquired.epoch), held.acquired.partner, priceCurrency(cost),
              priceAmount(cost), legNote(cost, cost)});
  }
  rows.finish();
  return 0;
}

}  // namespace barterquill::trades
