/*
 * Writes one row per filtered trade, in the order the session hands them over, with both sides'
 * items and currency as text. The rows are finished even when the walk fails, and the status is
 * then 1.
 */
#include "cli/commands/CommandUnits.h"

namespace barterquill::trades {

int runList(Session& session) {
  const Zone zone = session.options().zone;
  RowWriter rows(session.out(), session.rowFormat(), columns::kList);
  const bool ok = session.forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
    rows.row({formatTime(trade.endEpoch, zone), trade.partner, labelsText(trade.given),
              labelsText(trade.received), currencyText(trade.given.currency),
              currencyText(trade.received.currency), trade.guid});
  });
  rows.finish();
  return ok ? 0 : 1;
}

}  // namespace barterquill::trades
