/*
 * Writes a row for each item, on either side of the filtered trades, whose label contains the
 * target or whose instance id equals it. Finding nothing gives a message but still status 0; only
 * a failed walk gives 1.
 */
#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"

namespace barterquill::trades {

int runFind(Session& session) {
  const Options& options = session.options();
  const std::string needle = asciiLower(options.target);
  RowWriter rows(session.out(), session.rowFormat(), columns::kFind);
  std::size_t found = 0;
  const bool ok = session.forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
    const auto scan = [&](const TradeSide& side, const char* direction) {
      for (const Item& item : side.items) {
        // The id must match exactly, case included, while the label is compared with the lowered
        // needle.
        if (item.instanceId != options.target && !containsFolded(item.label, needle)) continue;
        ++found;
        rows.row({formatTime(trade.endEpoch, options.zone), direction, item.label, item.instanceId,
                  trade.partner, trade.guid});
      }
    };
    scan(trade.given, "given");
    scan(trade.received, "received");
  });
  rows.finish();
  if (ok && found == 0) {
    session.error("no item label contains or instance id equals '" + displayText(options.target) +
                  "'");
  }
  return ok ? 0 : 1;
}

}  // namespace barterquill::trades
