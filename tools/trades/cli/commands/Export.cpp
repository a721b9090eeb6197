/*
 * Turns the trades that pass the session's filter into rows, either one per item moved or one per
 * trade, and sends them to standard output or to a file. runRowExport picks the destination, and
 * writeRows does the walk for both. The row format and the per-trade option together choose the
 * column list, and the same two values choose which cells are built, so the two choices have to
 * stay in step.
 */
#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"
#include "toolcommon/Utf8Path.h"
#include "toolcommon/WriteBeside.h"

namespace barterquill::trades {
namespace {

// One side of a trade as a JSON object, built by hand; jsonString supplies the quotes around each
// string. A side with no items still gives an empty array and both currency fields, so the keys
// are the same for every trade.
std::string sideJson(const TradeSide& s) {
  std::string text = "{\"items\":[";
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (i > 0) text += ',';
    text += "{\"label\":" + jsonString(s.items[i].label) +
            ",\"instance_id\":" + jsonString(s.items[i].instanceId) + '}';
  }
  text += "],\"currency_id\":" + std::to_string(s.currency.id) +
          ",\"currency_amount\":" + std::to_string(s.currency.amount) + '}';
  return text;
}

// Per trade, JSON Lines nests each side as an object, while the other formats get flat counts and
// currency columns. A change to either list needs the matching rows.row call in writeRows changed
// too.
std::span<const Column> columnsFor(bool perTrade, RowFormat format) {
  if (!perTrade) return columns::kExportItems;
  return format == RowFormat::kJsonl ? std::span<const Column>(columns::kExportTradesJsonl)
                                     : columns::kExportTradesCsv;
}

// Writes the rows to `out`; false when --strict stopped at a bad file or the folder is missing.
bool writeRows(Session& session, std::ostream& out) {
  const Options& options = session.options();
  const RowFormat format = session.rowFormat();
  RowWriter rows(out, format, columnsFor(options.perTrade, format));

  const bool ok = session.forEachTrade([&](const Trade& trade, const TradeFileEntry& entry) {
    const std::string when = formatTime(trade.endEpoch, options.zone);
    const std::string fileName = entry.name();
    // A trade with two items given and one received makes three rows, the given ones first. A
    // trade that moved no items makes none here, and currency appears only in the per-trade rows.
    if (!options.perTrade) {
      const auto side = [&](const TradeSide& s, const char* direction) {
        for (const Item& item : s.items) {
          rows.row({when, Cell::number(trade.endEpoch), trade.guid, trade.partner, direction,
                    item.label, item.instanceId, fileName});
        }
      };
      side(trade.given, "given");
      side(trade.received, "received");
    } else if (format == RowFormat::kJsonl) {
      rows.row({when, Cell::number(trade.endEpoch), Cell::number(trade.startEpoch), trade.guid,
                trade.guidFormat, trade.localPlayer, trade.partner,
                Cell::json(sideJson(trade.given)), Cell::json(sideJson(trade.received)), fileName});
    } else {
      rows.row({when, Cell::number(trade.endEpoch), Cell::number(trade.startEpoch), trade.guid,
                trade.localPlayer, trade.partner,
                Cell::number(static_cast<std::uint64_t>(trade.given.items.size())),
                Cell::number(static_cast<std::uint64_t>(trade.received.items.size())),
                Cell::number(std::int64_t{trade.given.currency.id}),
                Cell::number(std::int64_t{trade.given.currency.amount}),
                Cell::number(std::int64_t{trade.received.currency.id}),
                Cell::number(std::int64_t{trade.received.currency.amount}), fileName});
    }
  });
  rows.finish();
  return ok;
}

}  // namespace

int runRowExport(Session& session) {
  const Options& options = session.options();
  if (options.outFile.empty()) {
    // A failed write to standard output is the program's to report, as for every command.
    const bool ok = writeRows(session, session.out());
    // The stream that flush returns tests false after a failed write, so that too ends in status
    // 1.
    return ok && session.out().flush() ? 0 : 1;
  }
  // Through a file beside the target: a refused or failed export leaves the previous one whole.
  if (const toolcommon::Result<void> written =
          toolcommon::writeBesideStream(toolcommon::pathFromUtf8(options.outFile),
                                        [&](std::ostream& out) { return writeRows(session, out); });
      !written) {
    // When the walk fails, the session has already printed the cause, so an empty refusal adds no
    // line of its own.
    if (!written.refusal().empty()) session.error("error: " + displayText(written.refusal()));
    return 1;
  }
  return 0;
}

}  // namespace barterquill::trades
