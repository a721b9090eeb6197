#include "LedgerCases.h"

namespace trades_test {

using barterquill::trades::Currency;
using barterquill::trades::Item;
using barterquill::trades::Trade;

namespace {

Currency gems(std::int32_t amount) { return {kGems, amount}; }

// A trade of an archive that starts at kT0, its GUID counting the seconds since.
Trade after(std::string partner, std::uint64_t end, std::vector<Item> given, Currency givenCurrency,
            std::vector<Item> received, Currency receivedCurrency) {
  return trade(std::move(partner), end, static_cast<std::uint32_t>(end - kT0), std::move(given),
               givenCurrency, std::move(received), receivedCurrency);
}

}  // namespace

std::vector<Trade> ledgerCases() {
  return {
      // The flip with a profit and the one with a loss.
      trade("Steam|1001|0", kNov1 + 3600, 101, {}, credits(100), {item("Zephyr", 1, 1)}),
      trade("Epic|onyx-seller|0", kNov1 + kDay, 102, {}, credits(300), {item("Onyx", 2, 1)}),
      trade("Steam|1002|0", kNov1 + 2 * kDay, 103, {item("Kestrel", 3, 1)}, kNoCurrency,
            {item("Lumen", 4, 1)}),
      trade("Steam|1003|0", kNov1 + 8 * kDay, 104, {item("Zephyr", 1, 1)}, kNoCurrency, {},
            credits(180)),
      trade("Epic|onyx-buyer|0", kNov1 + 9 * kDay, 105, {item("Onyx", 2, 1)}, kNoCurrency, {},
            credits(220)),
      trade("Steam|1001|0", kNov1 + 10 * kDay, 106, {}, credits(300),
            {item("Triplet A", 5, 1), item("Triplet B", 6, 1), item("Triplet C", 7, 1)}),
      // Voyager through four hands.
      trade("Steam|1001|0", kNov1 + 15 * kDay, 107, {}, gems(50), {item("Voyager", 8, 1)}),
      trade("Epic|onyx-buyer|0", kNov1 + 16 * kDay, 108, {item("Voyager", 8, 1)}, kNoCurrency, {},
            gems(70)),
      trade("Steam|1002|0", kNov1 + 17 * kDay, 109, {}, gems(60), {item("Voyager", 8, 1)}),
      trade("Steam|1003|0", kNov1 + 18 * kDay, 110, {item("Voyager", 8, 1)}, kNoCurrency, {},
            gems(90)),
      trade("Steam|1002|0", kNov1 + 19 * kDay, 111, {item("Relic", 9, 1)}, kNoCurrency, {},
            credits(40)),
      trade("Steam|1003|0", kNov1 + 20 * kDay, 112, {}, kNoCurrency, {item("Quartz", 10, 1)}),
      trade("Epic|onyx-seller|0", kNov1 + 21 * kDay, 113, {}, kNoCurrency, {item("Quartz", 10, 1)}),
  };
}

LedgerArchive flipsArchive() {
  return {"flips",
          {after("Alice", kT0, {}, credits(100), {item("Octane: Cobalt", 1, 1)}, kNoCurrency),
           after("Bob", kT0 + 1000, {item("Octane: Cobalt", 1, 1)}, kNoCurrency, {}, credits(150)),
           after("Carol", kT0 + 2000, {}, credits(200), {item("Zomba wheels", 2, 2)}, kNoCurrency),
           after("Dave", kT0 + kDay, {item("Zomba wheels", 2, 2)}, kNoCurrency, {}, credits(120))}};
}

LedgerArchive swapArchive() {
  return {"swap",
          {after("Alice", kT0, {}, credits(100), {item("Fennec", 3, 3)}, kNoCurrency),
           after("Bob", kT0 + 500, {item("Fennec", 3, 3)}, kNoCurrency, {item("Dominus", 4, 4)},
                 kNoCurrency),
           // Items and currency against an item: still not currency alone.
           after("Carol", kT0 + 900, {item("Dominus", 4, 4)}, credits(10), {item("Breakout", 5, 5)},
                 kNoCurrency),
           // Received for two items, then sold: no cost, so no gain, yet the proceeds' currency.
           after("Dave", kT0 + 1200, {item("Octane", 7, 7), item("Takumi", 8, 8)}, kNoCurrency,
                 {item("Gold Rush", 6, 6)}, kNoCurrency),
           after("Erin", kT0 + 1500, {item("Gold Rush", 6, 6)}, kNoCurrency, {}, credits(40))}};
}

LedgerArchive splitArchive() {
  return {
      "split",
      {after("Alice", kT0, {}, credits(300),
             {item("Cobalt", 10, 1), item("Crimson", 11, 1), item("Sky Blue", 12, 1)}, kNoCurrency),
       after("Bob", kT0 + 60, {item("Crimson", 11, 1)}, kNoCurrency, {}, credits(130)),
       // Uneven: 100 over three gives 34, 33, 33, so nothing is lost to rounding.
       after("Carol", kT0 + 120, {}, credits(100),
             {item("Orange", 20, 1), item("Lime", 21, 1), item("Pink", 22, 1)}, kNoCurrency),
       // Two items are a split too: 101 gives 51 and 50.
       after("Dave", kT0 + 180, {}, credits(101), {item("Saffron", 30, 1), item("Grey", 31, 1)},
             kNoCurrency),
       // A cost in credits and proceeds in gems: no gain between two currencies.
       after("Erin", kT0 + 240, {item("Grey", 31, 1)}, kNoCurrency, {}, gems(70)),
       // Bought alone, sold beside another item: the proceeds are split.
       after("Gina", kT0 + 300, {}, credits(40), {item("Ivory", 40, 1)}, kNoCurrency),
       after("Hank", kT0 + 360, {item("Ivory", 40, 1), item("Saffron", 30, 1)}, kNoCurrency, {},
             credits(200))}};
}

LedgerArchive fourHandsArchive() {
  const Item octane = item("Titanium White Octane", 7, 9);
  return {
      "four-hands",
      {after("Alice", kT0, {}, credits(50), {octane}, kNoCurrency),
       after("Bob", kT0 + kDay, {octane}, kNoCurrency, {}, credits(60)),
       after("Carol", kT0 + 2 * kDay, {}, credits(55), {octane}, kNoCurrency),
       after("Dave", kT0 + 3 * kDay, {octane}, kNoCurrency, {item("Zomba", 8, 1)}, credits(20))}};
}

LedgerArchive openingArchive() {
  return {"opening",
          {after("Alice", kT0, {item("Heirloom", 30, 1)}, kNoCurrency, {}, credits(70)),
           after("Bob", kT0 + 10, {}, credits(40), {item("Goldstone", 31, 1)}, kNoCurrency),
           // Bought back: held from this receipt, so listed after the Goldstone.
           after("Carol", kT0 + 20, {}, credits(45), {item("Heirloom", 30, 1)}, kNoCurrency)}};
}

LedgerArchive breaksArchive() {
  return {"breaks",
          {after("Alice", kT0, {}, credits(100), {item("Draco", 40, 1)}, kNoCurrency),
           // The file of the give to someone in between is missing.
           after("Bob", kT0 + 100, {}, credits(90), {item("Draco", 40, 1)}, kNoCurrency),
           after("Carol", kT0 + 200, {item("Draco", 40, 1)}, kNoCurrency, {}, credits(150)),
           after("Dave", kT0 + 300, {item("Draco", 40, 1)}, kNoCurrency, {}, credits(160))}};
}

LedgerArchive oneSecondArchive() {
  return {"one-second",
          {after("Alice", kT0 + 5, {}, credits(100), {item("Ember", 50, 1), item("Flint", 51, 1)},
                 kNoCurrency),
           trade("Bob", kT0 + 5, 6, {item("Flint", 51, 1)}, kNoCurrency, {}, credits(80))}};
}

LedgerArchive oneTradeArchive() {
  Trade octane = after("Alice", kT0, {}, credits(100), {item("Octane", 1, 1)}, kNoCurrency);
  octane.startEpoch = 0;
  return {"sqlite-files", {octane}};
}

LedgerArchive pricesArchive() {
  return {
      "prices",
      {after("Alice", kT0, {}, credits(100), {item("Black Dieci", 1, 1)}, kNoCurrency),
       after("Bob", kT0 + 1000, {item("black DIECI", 1, 1)}, kNoCurrency, {}, credits(160)),
       after("Carol", kT0 + 2000, {}, gems(5), {item("Black Dieci", 2, 1)}, kNoCurrency),
       after("Dave", kT0 + 3000, {}, credits(300), {item("Fennec", 3, 1), item("Fennec", 3, 2)},
             kNoCurrency),
       after("Erin", kT0 + 4000, {item("Fennec", 3, 1)}, credits(10), {}, credits(200)),
       after("Frank", kT0 + 5000, {item("Fennec", 3, 2)}, kNoCurrency, {item("Octane", 4, 1)},
             credits(20)),
       after("Alice", kT0 + kDay, {}, credits(130), {item("Black Dieci", 5, 1)}, kNoCurrency),
       after("Bob", kT0 + kDay + 1000, {}, credits(90), {item("BLACK DIECI", 6, 1)}, kNoCurrency),
       after("Carol", kT0 + 2 * kDay, {item("Octane", 4, 1)}, kNoCurrency, {}, credits(400)),
       after("Dave", kT0 + 2 * kDay + 1000, {}, kNoCurrency, {item("Zomba", 7, 1)}, kNoCurrency)}};
}

}  // namespace trades_test
