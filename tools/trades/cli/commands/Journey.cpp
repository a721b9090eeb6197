#include <map>
#include <unordered_map>

#include "cli/commands/CommandUnits.h"
#include "reading/ByteText.h"

namespace barterquill::trades {
namespace {

struct Step {
  std::string label;
  std::uint64_t epoch = 0;
  const char* direction = "";
  std::string partner;
  std::string otherItems;
  Currency otherCurrency;
};

}  // namespace

int runJourney(Session& session) {
  const Options& options = session.options();
  const std::string needle = asciiLower(options.target);
  // Only the matching instances' steps are kept, grouped by instance in order of first sight.
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::pair<std::string, std::vector<Step>>> journeys;
  const bool ok = session.forEachTradeUnfiltered([&](const Trade& trade, const TradeFileEntry&) {
    const auto scan = [&](const TradeSide& side, const TradeSide& other, const char* direction) {
      for (const Item& item : side.items) {
        auto found = index.find(item.instanceId);
        if (found == index.end()) {
          if (item.instanceId != options.target && !containsFolded(item.label, needle)) continue;
          found = index.emplace(item.instanceId, journeys.size()).first;
          journeys.emplace_back(item.instanceId, std::vector<Step>{});
        }
        journeys[found->second].second.push_back(Step{item.label, trade.endEpoch, direction,
                                                      trade.partner, labelsText(other),
                                                      other.currency});
      }
    };
    scan(trade.given, trade.received, "given");
    scan(trade.received, trade.given, "received");
  });
  if (!ok) return 1;
  if (journeys.empty()) {
    session.error("no item label contains or instance id equals '" + displayText(options.target) +
                  "'");
    return 0;
  }
  RowWriter rows(session.out(), session.rowFormat(),
                 {{"INSTANCE", "instance_id"},
                  {"LABEL", "label"},
                  {"END", "end_time"},
                  {"", "end_epoch"},
                  {"DIRECTION", "direction"},
                  {"PARTNER", "partner"},
                  {"OTHER ITEMS", "other_items"},
                  {"", "other_currency_id"},
                  {"OTHER CURRENCY", "other_currency_amount"}});
  for (const auto& [instance, steps] : journeys) {
    for (const Step& step : steps) {
      const bool currency = step.otherCurrency.present();
      rows.row({instance, step.label, formatTime(step.epoch, options.zone),
                Cell::number(step.epoch), step.direction, step.partner, step.otherItems,
                currency ? Cell::number(std::int64_t{step.otherCurrency.id}) : Cell::none(),
                currency ? Cell::number(std::int64_t{step.otherCurrency.amount})
                               .shownAs(currencyText(step.otherCurrency))
                         : Cell::none()});
    }
  }
  rows.finish();
  return 0;
}

}  // namespace barterquill::trades
