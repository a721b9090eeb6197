/*
 * Follows chosen items through the whole archive and writes each one's receipts and gives
 * together, with what stood on the other side, the cost and the outcome. Trades go into the
 * ledger, which calls back for each item move; the callback keeps the moves of matching instances
 * as steps, and the rows are written after the walk. The trades are read unfiltered because a
 * step's cost can rest on an earlier trade that a filter would drop.
 */
#include <map>
#include <optional>
#include <unordered_map>

#include "cli/commands/CommandUnits.h"
#include "cli/commands/LedgerText.h"
#include "ledger/ByteText.h"
#include "ledger/Ledger.h"

namespace barterquill::trades {
namespace {

// One move of one instance, holding its own copies of the trade's strings so that it can outlive
// the trade it was taken from.
struct Step {
  std::string label;
  std::uint64_t epoch = 0;
  bool received = false;
  std::string partner;
  std::string otherItems;
  Currency otherCurrency;
  LegPrice cost;                     // received: what it cost; given: the cost it was held at
  std::optional<LegPrice> proceeds;  // given only: what it fetched
  std::string guid;
};

// Why a step has the cost it has, and what became of it when given.
std::string stepNote(const Step& step) {
  // Proceeds exist only for a give, so their presence decides between the profit note and the
  // plain cost note.
  return step.proceeds ? profitNote(step.cost, *step.proceeds, step.guid) : costNote(step.cost);
}

}  // namespace

int runJourney(Session& session) {
  const Options& options = session.options();
  const std::string needle = asciiLower(options.target);
  // Only the matching instances' steps are kept, grouped by instance in order of first sight.
  // Their costs come from the ledger, which follows every instance.
  std::unordered_map<std::string, std::size_t> index;
  // The index holds positions in this vector, not pointers, because the vector may move its
  // elements as it grows.
  std::vector<std::pair<std::string, std::vector<Step>>> journeys;
  Ledger ledger({{}, {}, [&](const ItemMove& move) {
                   const Item& item = *move.item;
                   auto found = index.find(item.instanceId);
                   if (found == index.end()) {
                     // The target is tested only for an instance not yet kept. Once taken, an
                     // instance stays, and its later moves are kept even if their label would not
                     // match.
                     if (item.instanceId != options.target && !containsFolded(item.label, needle)) {
                       return;
                     }
                     found = index.emplace(item.instanceId, journeys.size()).first;
                     journeys.emplace_back(item.instanceId, std::vector<Step>{});
                   }
                   // What was exchanged for the item: for a received item the side the player
                   // gave, and for a given item the side received.
                   const TradeSide& other =
                       move.received ? move.trade->given : move.trade->received;
                   journeys[found->second].second.push_back(
                       Step{item.label, move.trade->endEpoch, move.received, move.trade->partner,
                            labelsText(other), other.currency, move.cost, move.proceeds,
                            move.received ? std::string() : move.trade->guid});
                 }});
  const bool ok = session.forEachTradeUnfiltered(
      [&](const Trade& trade, const TradeFileEntry&) { ledger.add(trade); });
  if (!ok) return 1;
  // Tested before the row writer is made, so a search without a match leaves only the message and
  // still returns 0.
  if (journeys.empty()) {
    session.error("no item label contains or instance id equals '" + displayText(options.target) +
                  "'");
    return 0;
  }
  RowWriter rows(session.out(), session.rowFormat(), columns::kJourney);
  for (const auto& [instance, steps] : journeys) {
    for (const Step& step : steps) {
      // Without currency on the other side both cells are empty, which keeps a pure item swap
      // apart from an amount of zero.
      const bool currency = step.otherCurrency.present();
      rows.row(
          {instance, step.label, formatTime(step.epoch, options.zone), Cell::number(step.epoch),
           step.received ? "received" : "given", step.partner, step.otherItems,
           currency ? Cell::number(std::int64_t{step.otherCurrency.id}) : Cell::none(),
           currency ? Cell::number(std::int64_t{step.otherCurrency.amount})
                          .shownAs(currencyText(step.otherCurrency))
                    : Cell::none(),
           priceCurrency(step.cost), priceAmount(step.cost), basisCell(step.cost), stepNote(step)});
    }
  }
  rows.finish();
  return 0;
}

}  // namespace barterquill::trades
