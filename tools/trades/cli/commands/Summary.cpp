/*
 * Adds up the trades that pass the filters, per partner and overall. Nothing is written until the
 * walk has succeeded, so a stopped walk leaves no partial rows. Partners come out in byte order of
 * their names, and the total row closes the output even without trades.
 */
#include <cstdint>
#include <map>
#include <string>

#include "cli/commands/CommandUnits.h"

namespace barterquill::trades {

int runSummary(Session& session) {
  std::map<std::string, PartnerTotals> partners;
  PartnerTotals total;
  const bool ok = session.forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
    partners[trade.partner].add(trade);
    total.add(trade);
  });
  if (!ok) return 1;
  RowWriter rows(session.out(), session.rowFormat(), columns::kSummary);
  const auto emit = [&](const std::string& name, const PartnerTotals& t) {
    rows.row({name, Cell::number(t.trades), Cell::number(t.itemsGiven),
              Cell::number(t.itemsReceived), currencyTotals(t.currencyGiven),
              currencyTotals(t.currencyReceived)});
  };
  for (const auto& [partner, totals] : partners) emit(partner, totals);
  emit("(total)", total);
  rows.finish();
  return 0;
}

}  // namespace barterquill::trades
