/*
 * Builds the trades the ledger tests run on: hand-written cases with known answers, the answers
 * themselves for the barter case, and generated archives. What ties trades into a chain is an
 * item's two-part instance number, not its label: a give matches an earlier receipt with the same
 * pair, and the answer tables name items by that pair. The four barter answer functions are worked
 * out from barterArchive, so a change to a trade there has to be followed through all of them. In
 * every list the order of the trades matters, as a receipt has to come before the give it pays
 * for.
 */
#include "LedgerCases.h"

namespace trades_test {

using barterquill::trades::Currency;
using barterquill::trades::Item;
using barterquill::trades::Trade;

namespace {

// The second currency beside credits, for cases where a cost in one currency meets proceeds in the
// other.
Currency gems(std::int32_t amount) { return {kGems, amount}; }

// A trade of an archive that starts at kT0, its GUID counting the seconds since.
Trade after(std::string partner, std::uint64_t end, std::vector<Item> given, Currency givenCurrency,
            std::vector<Item> received, Currency receivedCurrency) {
  // The end must not lie before kT0: the subtraction is unsigned and would wrap. Two trades of the
  // same second would get the same GUID, so oneSecondArchive numbers its second trade by hand.
  return trade(std::move(partner), end, static_cast<std::uint32_t>(end - kT0), std::move(given),
               givenCurrency, std::move(received), receivedCurrency);
}

}  // namespace

// Calls trade directly because kNov1 lies before kT0, where after() would wrap. Onyx loses 300 -
// 220 = 80 credits; Voyager gains 70 - 50 = 20 gems and then 90 - 60 = 30. Kestrel, like Relic, is
// given with no receipt before it.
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

// The first pair gains 150 - 100 = 50 credits and the second loses 200 - 120 = 80. Dave's trade
// falls on the next UTC day, the other three on one day.
LedgerArchive flipsArchive() {
  return {"flips",
          {after("Alice", kT0, {}, credits(100), {item("Octane: Cobalt", 1, 1)}, kNoCurrency),
           after("Bob", kT0 + 1000, {item("Octane: Cobalt", 1, 1)}, kNoCurrency, {}, credits(150)),
           after("Carol", kT0 + 2000, {}, credits(200), {item("Zomba wheels", 2, 2)}, kNoCurrency),
           after("Dave", kT0 + kDay, {item("Zomba wheels", 2, 2)}, kNoCurrency, {}, credits(120))}};
}

// By the rule worked out at barterFlips, the 100 paid for the Fennec passes whole to the Dominus,
// and the Breakout then stands at 100 + 10 = 110. Octane 7-7 and Takumi 8-8 have no earlier
// receipt, so they have no cost to pass to the Gold Rush.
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

// Crimson's share of the 300 is 100, so its sale gains 30. Hank's 200 splits into 100 each: Ivory,
// bought for 40, gains 60, and Saffron, whose share of the 101 was 51, gains 49. The odd unit goes
// to the items listed first, so reordering a side changes these answers.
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
  // One value used in all four trades keeps the instance the same in each. The two ownerships must
  // stay apart: the first gains 60 - 50 = 10, and the second starts from Carol's 55, not from
  // Alice's 50.
  const Item octane = item("Titanium White Octane", 7, 9);
  return {
      "four-hands",
      {after("Alice", kT0, {}, credits(50), {octane}, kNoCurrency),
       after("Bob", kT0 + kDay, {octane}, kNoCurrency, {}, credits(60)),
       after("Carol", kT0 + 2 * kDay, {}, credits(55), {octane}, kNoCurrency),
       after("Dave", kT0 + 3 * kDay, {octane}, kNoCurrency, {item("Zomba", 8, 1)}, credits(20))}};
}

// Carol's receipt must not be matched backwards to Alice's trade: setting her 45 against the
// earlier 70 would show a gain of 25 that never happened.
LedgerArchive openingArchive() {
  return {"opening",
          {after("Alice", kT0, {item("Heirloom", 30, 1)}, kNoCurrency, {}, credits(70)),
           after("Bob", kT0 + 10, {}, credits(40), {item("Goldstone", 31, 1)}, kNoCurrency),
           // Bought back: held from this receipt, so listed after the Goldstone.
           after("Carol", kT0 + 20, {}, credits(45), {item("Heirloom", 30, 1)}, kNoCurrency)}};
}

// Two breaks in four trades: Bob's receipt comes while the Draco is already held, and Dave's give
// comes after Carol's has taken it away.
LedgerArchive breaksArchive() {
  return {"breaks",
          {after("Alice", kT0, {}, credits(100), {item("Draco", 40, 1)}, kNoCurrency),
           // The file of the give to someone in between is missing.
           after("Bob", kT0 + 100, {}, credits(90), {item("Draco", 40, 1)}, kNoCurrency),
           after("Carol", kT0 + 200, {item("Draco", 40, 1)}, kNoCurrency, {}, credits(150)),
           after("Dave", kT0 + 300, {item("Draco", 40, 1)}, kNoCurrency, {}, credits(160))}};
}

// after() would give both trades GUID 5, so Bob's gets 6. Flint's half of the 100 is 50 and its
// sale gains 30, but only if Alice's trade is read first; the other way round it would be given
// before it was received.
LedgerArchive oneSecondArchive() {
  return {"one-second",
          {after("Alice", kT0 + 5, {}, credits(100), {item("Ember", 50, 1), item("Flint", 51, 1)},
                 kNoCurrency),
           trade("Bob", kT0 + 5, 6, {item("Flint", 51, 1)}, kNoCurrency, {}, credits(80))}};
}

LedgerArchive oneTradeArchive() {
  Trade octane = after("Alice", kT0, {}, credits(100), {item("Octane", 1, 1)}, kNoCurrency);
  // Overwritten once the trade is built, which is why the local is not const. Zero stands for a
  // start that was not seen.
  octane.startEpoch = 0;
  return {"sqlite-files", {octane}};
}

// Six of the ten trades set a price. The shape of the trade alone decides: Octane 4-1 came in by a
// swap, yet its sale for 400 counts, while Erin's sale of one Fennec does not, as currency moves
// both ways.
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

LedgerArchive barterArchive() {
  // k sets both the time and the GUID, so a trade inserted in the middle shifts the GUIDs after it
  // and barterNoCostTrades with them. The first part of an instance is shared by the items of one
  // chain.
  const auto at = [](std::uint64_t k) { return kT0 + 100 * k; };
  return {"barter",
          {
              // A swap of one item for two, each later sold.
              after("Alice", at(0), {}, credits(100), {item("Fennec", 3, 1)}, kNoCurrency),
              after("Bob", at(1), {item("Fennec", 3, 1)}, kNoCurrency,
                    {item("Dominus", 3, 2), item("Breakout", 3, 3)}, kNoCurrency),
              after("Carol", at(2), {item("Dominus", 3, 2)}, kNoCurrency, {}, credits(80)),
              after("Dave", at(3), {item("Breakout", 3, 3)}, kNoCurrency, {}, credits(45)),
              // Items and credits for an item.
              after("Alice", at(4), {}, credits(100), {item("Octane", 4, 1)}, kNoCurrency),
              after("Alice", at(5), {}, credits(60), {item("Takumi", 4, 2)}, kNoCurrency),
              after("Erin", at(6), {item("Octane", 4, 1), item("Takumi", 4, 2)}, credits(30),
                    {item("Gold Rush", 4, 3)}, kNoCurrency),
              after("Frank", at(7), {item("Gold Rush", 4, 3)}, kNoCurrency, {}, credits(250)),
              // An item for an item and credits: in > out, out > in, in = out.
              after("Alice", at(8), {}, credits(200), {item("Zomba", 5, 1)}, kNoCurrency),
              after("Gina", at(9), {item("Zomba", 5, 1)}, kNoCurrency, {item("Dieci", 5, 2)},
                    credits(50)),
              after("Alice", at(10), {}, credits(80), {item("Cristiano", 6, 1)}, kNoCurrency),
              after("Hank", at(11), {item("Cristiano", 6, 1)}, kNoCurrency, {item("Draco", 6, 2)},
                    credits(120)),
              after("Ivy", at(12), {item("Draco", 6, 2)}, kNoCurrency, {}, credits(30)),
              after("Alice", at(13), {}, credits(70), {item("Venom", 7, 1)}, kNoCurrency),
              after("Jack", at(14), {item("Venom", 7, 1)}, kNoCurrency, {item("Mantis", 7, 2)},
                    credits(70)),
              // Opening stock swapped, and what came for it sold.
              after("Kim", at(15), {item("Heirloom", 8, 1)}, kNoCurrency, {item("Goldstone", 8, 2)},
                    kNoCurrency),
              after("Lee", at(16), {item("Goldstone", 8, 2)}, kNoCurrency, {}, credits(90)),
              // Two items merged into one and held.
              after("Alice", at(17), {}, credits(40), {item("Alpha", 9, 1)}, kNoCurrency),
              after("Alice", at(18), {}, credits(35), {item("Beta", 9, 2)}, kNoCurrency),
              after("Mia", at(19), {item("Alpha", 9, 1), item("Beta", 9, 2)}, kNoCurrency,
                    {item("Omega", 9, 3)}, kNoCurrency),
              // An uneven three-way split.
              after("Alice", at(20), {}, credits(100), {item("Sky", 10, 1)}, kNoCurrency),
              after("Ned", at(21), {item("Sky", 10, 1)}, kNoCurrency,
                    {item("Red", 10, 2), item("Green", 10, 3), item("Blue", 10, 4)}, kNoCurrency),
              // A second currency.
              after("Alice", at(22), {}, credits(50), {item("Lime", 11, 1)}, kNoCurrency),
              after("Olga", at(23), {item("Lime", 11, 1)}, kNoCurrency, {item("Pink", 11, 2)},
                    gems(10)),
              // A purchase with currency back.
              after("Pat", at(24), {}, credits(100), {item("Cobalt", 12, 1)}, credits(30)),
              // A gift, given on.
              after("Quinn", at(25), {}, kNoCurrency, {item("Ruby", 13, 1)}, kNoCurrency),
              after("Rita", at(26), {item("Ruby", 13, 1)}, kNoCurrency, {item("Sapphire", 13, 2)},
                    kNoCurrency),
          }};
}

// Currency given adds to the cost, currency received comes off it, and what is left is split over
// the items received. Gold Rush: 100 + 60 + 30 = 190, sold for 250, gain 60. Cristiano: 120
// against 80 realizes 40 and leaves nothing to pass on, so its last field is false. Venom: 70
// against 70 realizes nothing and still counts as carried, with a cost of 0 for the Mantis.
std::vector<KnownFlip> barterFlips() {
  const std::nullopt_t none = std::nullopt;
  // Zomba 5-1 shows no proceeds although 50 credits came in, because they only lower what passes
  // to the Dieci. Lime 11-1 neither carries nor gains, as its credits cannot be set against gems.
  // Heirloom 8-1 has no row, since it was never received.
  return {
      {"3-1", 100, "purchase", none, none, true},  {"3-2", 50, "carried", 80, 30, false},
      {"3-3", 50, "carried", 45, -5, false},       {"4-1", 100, "purchase", none, none, true},
      {"4-2", 60, "purchase", none, none, true},   {"4-3", 190, "carried", 250, 60, false},
      {"5-1", 200, "purchase", none, none, true},  {"6-1", 80, "purchase", 120, 40, false},
      {"6-2", 0, "carried", 30, 30, false},        {"7-1", 70, "purchase", none, none, true},
      {"8-2", none, "none", 90, none, false},      {"9-1", 40, "purchase", none, none, true},
      {"9-2", 35, "purchase", none, none, true},   {"10-1", 100, "purchase", none, none, true},
      {"11-1", 50, "purchase", none, none, false}, {"13-1", none, "none", none, none, false},
  };
}

// Together with barterFlips this names each received item once: 16 rows there and 9 here. A cost
// of 0 is not the same as none: the Mantis has a known cost that was fully recovered. Dieci is 200
// - 50 = 150, Omega 40 + 35 = 75 and Cobalt 100 - 30 = 70.
std::vector<KnownHolding> barterHoldings() {
  const std::nullopt_t none = std::nullopt;
  return {
      {"5-2", 150, "carried", ""},
      {"7-2", 0, "carried", ""},
      {"9-3", 75, "carried", ""},
      {"10-2", 34, "carried", ""},
      {"10-3", 33, "carried", ""},
      {"10-4", 33, "carried", ""},
      {"11-2", none, "none", "a second currency took part"},
      {"12-1", 70, "purchase", ""},
      {"13-2", none, "none", "paid with an item that has no cost"},
  };
}

// In each row received - given = realized - held + moved. For credits, 765 - 965 and 155 - 395 +
// 40 both give -200. Realized sums the gains of barterFlips, 30 - 5 + 60 + 40 + 30, and held sums
// the costs of barterHoldings. Moved is the 90 from the Goldstone, which had no cost, less the 50
// paid for the Lime.
std::vector<KnownBalance> barterBalances() {
  return {{kCredits, 765, 965, 155, 395, 40}, {kGems, 10, 0, 0, 0, 10}};
}

// Trades 15, 16, 23, 25 and 26 of barterArchive: the Heirloom swap, the Goldstone's sale, the swap
// that brought gems, the gift and the swap of that gift.
std::vector<std::uint32_t> barterNoCostTrades() { return {1500, 1600, 2300, 2500, 2600}; }

namespace {

// A small generator of our own: the standard library's distributions differ between platforms.
class Random {
 public:
  // The product wraps in 32 bits. The added 1 makes seed 0 start from 1, as a state of 0 would
  // stay 0 under the shifts below.
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // 0 <= value < n.
  std::uint32_t below(std::uint32_t n) {
    // A 64-bit xorshift step. Each call advances the state, even for n = 1, so adding or removing
    // a call anywhere changes all the later draws.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // n must not be 0.
    return static_cast<std::uint32_t>(state_ % n);
  }

 private:
  std::uint64_t state_;
};

}  // namespace

// held mirrors what the player owns after each trade. Only purchases and swaps fill it and gives
// are taken out of it, so no generated item is given without an earlier receipt.
std::vector<Trade> purchasedChains(std::uint32_t seed, std::size_t count, unsigned swapPercent) {
  Random random(seed);
  std::vector<Trade> trades;
  std::vector<Item> held;
  std::uint64_t nextInstance = 1;
  std::uint64_t end = kT0;
  const auto newItems = [&](std::uint32_t n) {
    std::vector<Item> items;
    for (std::uint32_t i = 0; i < n; ++i, ++nextInstance) {
      // The counter runs on across calls, so no instance repeats within an archive, but labels do:
      // instances 1 and 98 are both "Generated 1".
      items.push_back(item("Generated " + std::to_string(nextInstance % 97), nextInstance, seed));
    }
    return items;
  };
  // One to `most` held items, taken from anywhere in the holdings.
  const auto takeHeld = [&](std::uint32_t most) {
    std::vector<Item> items;
    const std::uint32_t n = 1 + random.below(most);
    // Asking for two with one held returns one. The callers get here only while something is held,
    // so the result is not empty.
    for (std::uint32_t i = 0; i < n && !held.empty(); ++i) {
      const std::size_t at = random.below(static_cast<std::uint32_t>(held.size()));
      items.push_back(held[at]);
      // The last item fills the gap: from A, B, C with at = 0, A is taken and C, B remain. The
      // order of held is lost, which does not matter as picks are random.
      held[at] = held.back();
      held.pop_back();
    }
    return items;
  };
  for (std::size_t k = 0; k < count; ++k) {
    // Moves on by 1 to 4000 seconds, so no two trades share a second.
    end += 1 + random.below(4000);
    const std::string partner = "Steam|" + std::to_string(7000 + random.below(60)) + "|0";
    const auto guid = static_cast<std::uint32_t>(k + 1);
    const std::uint32_t roll = random.below(100);
    Trade t;
    // With swapPercent 20, rolls 0 to 44 sell, 45 to 64 swap and 65 to 99 buy, so swaps take their
    // share from the purchases. From 55 up, purchases happen only when nothing is held. The other
    // two branches need an item to give, hence the test for empty holdings.
    if (held.empty() || roll >= 45 + swapPercent) {
      // A purchase.
      std::vector<Item> bought = newItems(1 + random.below(3));
      // Copied into held before the std::move below gives the items to the trade.
      held.insert(held.end(), bought.begin(), bought.end());
      t = trade(partner, end, guid, {}, credits(static_cast<std::int32_t>(1 + random.below(900))),
                std::move(bought), kNoCurrency);
    } else if (roll >= 45) {
      // A swap, with credits one way, the other or neither.
      std::vector<Item> given = takeHeld(2);
      // Made after takeHeld has picked, so a swap cannot give away an item it is only now
      // receiving.
      std::vector<Item> got = newItems(1 + random.below(3));
      held.insert(held.end(), got.begin(), got.end());
      const std::uint32_t side = random.below(3);
      // Drawn even when side is 2 and no credits move; side 0 puts the credits on the given side,
      // side 1 on the received side.
      const auto extra = static_cast<std::int32_t>(1 + random.below(300));
      t = trade(partner, end, guid, std::move(given), side == 0 ? credits(extra) : kNoCurrency,
                std::move(got), side == 1 ? credits(extra) : kNoCurrency);
    } else {
      // A sale.
      t = trade(partner, end, guid, takeHeld(2), kNoCurrency, {},
                credits(static_cast<std::int32_t>(1 + random.below(1200))));
    }
    trades.push_back(std::move(t));
  }
  return trades;
}

}  // namespace trades_test
