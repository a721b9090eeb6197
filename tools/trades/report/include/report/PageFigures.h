// The page's picks and totals, worked out from the model before any markup, so that the page
// only writes what it is given and a test can hold these without reading HTML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ledger/Ledger.h"
#include "ledger/Tally.h"

namespace barterquill::trades {

// Past ten years of weeks the bars show only the weeks that had trades; a corrupt end time far
// in the future must not make millions of empty bars.
inline constexpr std::uint64_t kMaxEmptyWeekSpan = 520;
inline constexpr std::size_t kTopPartners = 10;
inline constexpr std::size_t kFlipRows = 5;

// A partner and their totals, as the table of top partners lists them.
struct RankedPartner {
  const std::string* name;
  const PartnerTotals* totals;
};

// The `count` partners with the most trades, most first; equal counts keep the partners' order
// by name.
std::vector<RankedPartner> topPartners(const std::map<std::string, PartnerTotals>& partners,
                                       std::size_t count);

struct FlipPicks {
  std::size_t priced = 0;               // flips priced in one currency both ways
  std::vector<const ProfitRow*> best;   // the highest gains above 0, highest first
  std::vector<const ProfitRow*> worst;  // the lowest gains below 0, lowest first
};

// At most `rows` best and `rows` worst flips; equal gains keep the order they were given in.
FlipPicks pickFlips(const std::vector<ProfitRow>& flips, std::size_t rows);

struct WeekBar {
  std::int64_t week;  // Monday, as days since 1970
  std::uint64_t trades;
};

struct WeeklyBars {
  std::int64_t first = 0;  // the first and last weeks with trades
  std::int64_t last = 0;
  std::vector<WeekBar> bars;  // every week from first to last, or only those with trades
  std::uint64_t busiest = 0;  // the most trades in a week, and the first week that had them
  std::int64_t busiestWeek = 0;
};

// The bars of the weekly chart from trades per week (not empty): every week between the first
// and the last, empty ones too, unless they span more than `maxEmptySpan` weeks; then only the
// weeks with trades.
WeeklyBars weeklyBars(const std::map<std::int64_t, std::uint64_t>& weeks,
                      std::uint64_t maxEmptySpan = kMaxEmptyWeekSpan);

// The cost held per currency over every held item, not only the rows a page shows.
HeldTally heldTotals(std::span<const Holding> holdings);

}  // namespace barterquill::trades
