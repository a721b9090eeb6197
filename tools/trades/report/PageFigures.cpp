/*
 * Picks and counts what a page shows from totals gathered elsewhere. Each function works from its
 * arguments alone and shares no state with the others. The partner and flip picks hold pointers
 * into the containers passed in, so those must outlive the picks and stay unchanged, while the
 * weekly bars are copies.
 */
#include "report/PageFigures.h"

#include <algorithm>

namespace barterquill::trades {

std::vector<RankedPartner> topPartners(const std::map<std::string, PartnerTotals>& partners,
                                       std::size_t count) {
  std::vector<RankedPartner> ranked;
  for (const auto& [name, totals] : partners) ranked.push_back({&name, &totals});
  // The map is walked in name order and the sort is stable, so partners with equal trade counts
  // stay in name order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const RankedPartner& a, const RankedPartner& b) {
                     return a.totals->trades > b.totals->trades;
                   });
  // Guarded because resizing a shorter list would add entries with null pointers.
  if (ranked.size() > count) ranked.resize(count);
  return ranked;
}

FlipPicks pickFlips(const std::vector<ProfitRow>& flips, std::size_t rows) {
  std::vector<const ProfitRow*> priced;
  for (const ProfitRow& row : flips) {
    if (row.gain()) priced.push_back(&row);
  }
  // Highest gain first; equal gains keep the order they were given in.
  std::stable_sort(priced.begin(), priced.end(),
                   [](const ProfitRow* a, const ProfitRow* b) { return *a->gain() > *b->gain(); });
  FlipPicks picks;
  picks.priced = priced.size();
  for (const ProfitRow* row : priced) {
    if (*row->gain() > 0 && picks.best.size() < rows) picks.best.push_back(row);
  }
  // Walked from the back so the largest loss comes first. Gains of 5, 0, -2 and -9 with one row
  // give best 5 and worst -9; the zero joins neither list but counts in `priced`.
  for (auto it = priced.rbegin(); it != priced.rend(); ++it) {
    if (*(*it)->gain() < 0 && picks.worst.size() < rows) picks.worst.push_back(*it);
  }
  return picks;
}

WeeklyBars weeklyBars(const std::map<std::int64_t, std::uint64_t>& weeks,
                      std::uint64_t maxEmptySpan) {
  if (weeks.empty()) return {};
  WeeklyBars out;
  // Mondays as signed days (the first is 1969-12-29 at the earliest), in order: `last` is
  // not before `first`.
  out.first = weeks.begin()->first;
  out.last = weeks.rbegin()->first;
  // Both end weeks count: Mondays 4 and 18 give 14 / 7 + 1 = 3 bars.
  const auto span = static_cast<std::uint64_t>((out.last - out.first) / 7) + 1;
  if (span <= maxEmptySpan) {
    // Counted rather than stepped until `last`, so that no pair of days can keep it going.
    for (std::uint64_t i = 0; i < span; ++i) {
      const std::int64_t week = out.first + static_cast<std::int64_t>(i) * 7;
      const auto it = weeks.find(week);
      out.bars.push_back({week, it == weeks.end() ? 0 : it->second});
    }
  } else {
    for (const auto& [week, count] : weeks) out.bars.push_back({week, count});
  }
  // With the strict comparison below, the earliest of equally busy weeks wins.
  out.busiestWeek = out.first;
  for (const WeekBar& bar : out.bars) {
    if (bar.trades > out.busiest) {
      out.busiest = bar.trades;
      out.busiestWeek = bar.week;
    }
  }
  return out;
}

HeldTally heldTotals(std::span<const Holding> holdings) {
  HeldTally totals;
  for (const Holding& held : holdings) totals.add(held);
  return totals;
}

}  // namespace barterquill::trades
