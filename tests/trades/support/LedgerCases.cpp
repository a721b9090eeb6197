#include "LedgerCases.h"

#include <cstdio>

namespace trades_test {

using barterquill::trades::Item;
using barterquill::trades::Trade;

std::string guidText(std::uint32_t first) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-00000002-00000003-00000004", first);
  return text;
}

std::vector<Trade> ledgerCases() {
  std::vector<Trade> t;
  std::uint32_t guid = 100;
  const auto add = [&](std::string partner, std::uint64_t end) -> Trade& {
    Trade trade;
    trade.localPlayer = "local-id-text";
    trade.partner = std::move(partner);
    trade.guid = guidText(++guid);
    trade.guidFormat = "EGuidFormats::UniqueObjectGuid";
    trade.startEpoch = end - 60;
    trade.endEpoch = end;
    t.push_back(std::move(trade));
    return t.back();
  };
  const auto item = [](std::string label, std::string id) { return Item{label, id}; };
  auto& buyZephyr = add("Steam|1001|0", kNov1 + 3600);
  buyZephyr.received.items = {item("Zephyr", "1-1")};
  buyZephyr.given.currency = {kCredits, 100};
  auto& buyOnyx = add("Epic|onyx-seller|0", kNov1 + kDay);
  buyOnyx.received.items = {item("Onyx", "2-1")};
  buyOnyx.given.currency = {kCredits, 300};
  auto& swap = add("Steam|1002|0", kNov1 + 2 * kDay);
  swap.given.items = {item("Kestrel", "3-1")};
  swap.received.items = {item("Lumen", "4-1")};
  auto& sellZephyr = add("Steam|1003|0", kNov1 + 8 * kDay);
  sellZephyr.given.items = {item("Zephyr", "1-1")};
  sellZephyr.received.currency = {kCredits, 180};
  auto& sellOnyx = add("Epic|onyx-buyer|0", kNov1 + 9 * kDay);
  sellOnyx.given.items = {item("Onyx", "2-1")};
  sellOnyx.received.currency = {kCredits, 220};
  auto& three = add("Steam|1001|0", kNov1 + 10 * kDay);
  three.received.items = {item("Triplet A", "5-1"), item("Triplet B", "6-1"),
                          item("Triplet C", "7-1")};
  three.given.currency = {kCredits, 300};
  auto& voyager1 = add("Steam|1001|0", kNov1 + 15 * kDay);
  voyager1.received.items = {item("Voyager", "8-1")};
  voyager1.given.currency = {kGems, 50};
  auto& voyager2 = add("Epic|onyx-buyer|0", kNov1 + 16 * kDay);
  voyager2.given.items = {item("Voyager", "8-1")};
  voyager2.received.currency = {kGems, 70};
  auto& voyager3 = add("Steam|1002|0", kNov1 + 17 * kDay);
  voyager3.received.items = {item("Voyager", "8-1")};
  voyager3.given.currency = {kGems, 60};
  auto& voyager4 = add("Steam|1003|0", kNov1 + 18 * kDay);
  voyager4.given.items = {item("Voyager", "8-1")};
  voyager4.received.currency = {kGems, 90};
  auto& opening = add("Steam|1002|0", kNov1 + 19 * kDay);
  opening.given.items = {item("Relic", "9-1")};
  opening.received.currency = {kCredits, 40};
  auto& quartz1 = add("Steam|1003|0", kNov1 + 20 * kDay);
  quartz1.received.items = {item("Quartz", "10-1")};
  auto& quartz2 = add("Epic|onyx-seller|0", kNov1 + 21 * kDay);
  quartz2.received.items = {item("Quartz", "10-1")};
  return t;
}

}  // namespace trades_test
