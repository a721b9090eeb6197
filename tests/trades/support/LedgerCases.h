// The trader's ledger cases as Trade values, written once: the in-process reading and page tests
// feed them straight in, and the report's round trip has the module write them as files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading/Trade.h"

namespace trades_test {

inline constexpr std::uint64_t kNov1 = 1698796800;  // 2023-11-01T00:00:00Z, a Wednesday
inline constexpr std::uint64_t kDay = 86400;
inline constexpr std::int32_t kCredits = 13;
inline constexpr std::int32_t kGems = 20;

// Each case with a known answer: a flip with a profit (Zephyr 1-1, bought 100, sold 180), a flip
// with a loss (Onyx 2-1, 300 then 220), an item-for-item swap (Kestrel 3-1 for Lumen 4-1), three
// items against 300 (Triplets 5-1, 6-1, 7-1: split 100 each), an item through four hands
// (Voyager 8-1: A -> us -> B -> us -> C, in gems), opening stock (Relic 9-1 given, never
// received), and a receive-twice break (Quartz 10-1 received twice with no give between). One
// trade per file, oldest first; GUIDs count up from 101.
std::vector<barterquill::trades::Trade> ledgerCases();

// "0000006A-00000002-00000003-00000004": the GUID the fixture gives the trade with first part
// `first`.
std::string guidText(std::uint32_t first);

}  // namespace trades_test
