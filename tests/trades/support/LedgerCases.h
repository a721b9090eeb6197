// The trader's ledger cases as Trade values, written once: the in-process reading and page tests
// feed them straight in, and the round trips (LedgerTest, the report) have the module write them
// as files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TradeBuilder.h"
#include "reading/Trade.h"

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

}  // namespace trades_test
