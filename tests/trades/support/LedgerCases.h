// The trader's ledger cases as Trade values, written once: the in-process reading and page tests
// feed them straight in, and the round trips (LedgerTest, the report) have the module write them
// as files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TradeBuilder.h"
#include "ledger/Trade.h"

namespace trades_test {

inline constexpr std::uint64_t kNov1 = 1698796800;  // 2023-11-01T00:00:00Z, a Wednesday
inline constexpr std::uint64_t kDay = 86400;
inline constexpr std::int32_t kGems = 20;

// Each case with a known answer: a flip with a profit (Zephyr 1-1, bought 100, sold 180), a flip
// with a loss (Onyx 2-1, 300 then 220), an item-for-item swap (Kestrel 3-1 for Lumen 4-1), three
// items against 300 (Triplets 5-1, 6-1, 7-1: split 100 each), an item through four hands
// (Voyager 8-1: A -> us -> B -> us -> C, in gems), opening stock (Relic 9-1 given, never
// received), and a receive-twice break (Quartz 10-1 received twice with no give between). One
// trade per file, oldest first; GUIDs count up from 101.
std::vector<barterquill::trades::Trade> ledgerCases();

// The same kinds of case, each alone in an archive of its own, whose commands' answers the ledger's
// round trip checks one by one. The trades start at kT0; the first part of each GUID is the
// trade's second after kT0.
inline constexpr std::uint64_t kT0 = 1700000000;  // 2023-11-14T22:13:20Z
struct LedgerArchive {
  std::string name;  // the archive's folder
  std::vector<barterquill::trades::Trade> trades;
};
// A flip with a profit (Octane: Cobalt 1-1, 100 then 150) and one with a loss (Zomba wheels 2-2,
// 200 then 120, a day later).
LedgerArchive flipsArchive();
// Fennec 3-3 bought for 100 and swapped for Dominus 4-4, which goes with 10 credits for
// Breakout 5-5.
LedgerArchive swapArchive();
// Three items against 300 (10-1, 11-1 Crimson sold for 130, 12-1) and three against 100
// (20-1, 21-1, 22-1: 34, 33, 33).
LedgerArchive splitArchive();
// Titanium White Octane 7-9: Alice -> us -> Bob, Carol -> us -> Dave, the last for Zomba 8-1
// and 20 credits.
LedgerArchive fourHandsArchive();
// Heirloom 30-1 given, never received; Goldstone 31-1 bought for 40.
LedgerArchive openingArchive();
// Draco 40-1 received twice and given twice, with no give or receipt between.
LedgerArchive breaksArchive();
// Two trades in one second, so in one file: Ember 50-1 and Flint 51-1 bought for 100, then Flint
// sold for 80. The file's order, not the position on a side, says which came first.
LedgerArchive oneSecondArchive();
// One trade: Octane 1-1 bought for 100, by a plugin loaded part-way through the trade, which saw
// no start.
LedgerArchive oneTradeArchive();

// The player's own prices (one item against currency alone), around trades that set none. Black
// Dieci, its label in three spellings: bought 1-1 for 100 (Alice), sold it for 160 (Bob), 2-1
// bought for 5 gems (Carol), then a day later 5-1 bought for 130 (Alice) and 6-1 for 90 (Bob).
// Octane 4-1 sold for 400 (Carol, two days later). None from two Fennecs bought for 300 (3-1,
// 3-2), a Fennec given with 10 credits for 200, a Fennec for Octane 4-1 and 20 credits, or Zomba
// 7-1 received as a gift.
LedgerArchive pricesArchive();

// Barter, each chain with its known answer under the cost-recovery rule, in credits unless said:
// - a swap of one item for two, each later sold: Fennec 3-1 (100) for Dominus 3-2 and Breakout
//   3-3 (50 each), sold for 80 and 45;
// - items and credits for an item: Octane 4-1 (100), Takumi 4-2 (60) and 30 credits for Gold Rush
//   4-3 (190), sold for 250;
// - an item for an item and credits, both sides of out > in: Zomba 5-1 (200) for Dieci 5-2 and
//   50 (Dieci 150, held); Cristiano 6-1 (80) for Draco 6-2 and 120 (40 realized, Draco 0, then
//   sold for 30); Venom 7-1 (70) for Mantis 7-2 and 70 (in = out: carried, Mantis 0, held);
// - an opening-stock item swapped: Heirloom 8-1, never received, for Goldstone 8-2 (no cost),
//   sold for 90;
// - two items merged into one and held: Alpha 9-1 (40) and Beta 9-2 (35) for Omega 9-3 (75);
// - an uneven three-way split: Sky 10-1 (100) for Red 10-2, Green 10-3, Blue 10-4 (34, 33, 33);
// - a second currency: Lime 11-1 (50) for Pink 11-2 and 10 gems (no cost, nothing realized);
// - a purchase with currency back: 100 paid, Cobalt 12-1 and 30 received (70, net);
// - a gift, then given on: Ruby 13-1 for nothing, then for Sapphire 13-2 (both no cost).
// Trade k ends at kT0 + 100 k, so its GUID's first part is 100 k.
LedgerArchive barterArchive();

// barterArchive's known answers, which the command line, the SQLite export and the page must all
// give. None: std::nullopt.
struct KnownFlip {
  std::string instance;
  std::optional<std::int64_t> cost;
  std::string basis;  // purchase, carried, none
  std::optional<std::int64_t> proceeds;
  std::optional<std::int64_t> gain;
  bool carried = false;  // its cost passed on to what it was swapped for
};
std::vector<KnownFlip> barterFlips();  // in the order profit lists them
struct KnownHolding {
  std::string instance;
  std::optional<std::int64_t> cost;
  std::string basis;
  std::string why;  // the note's reason, for those without a cost
};
std::vector<KnownHolding> barterHoldings();  // in the order holdings lists them
struct KnownBalance {
  std::int32_t currency = 0;
  std::int64_t received = 0, given = 0, realized = 0, held = 0, moved = 0;
};
std::vector<KnownBalance> barterBalances();
// The trades that carried no cost, by their GUID's first part, in archive order.
std::vector<std::uint32_t> barterNoCostTrades();

// A generated archive of `count` trades in credits alone, every chain starting from a purchase:
// purchases of one to three items, sales of one or two held items, and `swapPercent` % swaps of
// held items (sometimes with credits either way) for one to three new items. The same seed gives
// the same trades on every platform. Trade k's GUID's first part is k + 1.
std::vector<barterquill::trades::Trade> purchasedChains(std::uint32_t seed, std::size_t count,
                                                        unsigned swapPercent);

}  // namespace trades_test
