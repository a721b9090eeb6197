/*
 * Selects trades and profit rows by a partner substring, ignoring ASCII case, and by a time range
 * that excludes its end.
 */
#include "ledger/TradeFilter.h"

#include "ledger/ByteText.h"

namespace barterquill::trades {

TradeFilter::TradeFilter(std::string_view partner, std::optional<std::int64_t> since,
                         std::optional<std::int64_t> until)
    : foldedPartner_(asciiLower(partner)), since_(since), until_(until) {}

bool TradeFilter::partnerMatches(std::string_view partner) const {
  return containsFolded(partner, foldedPartner_);
}

// Signs are tested before the casts, which would turn a negative bound into a huge epoch. A
// `since` of zero or less admits everything; such an `until` admits nothing.
bool TradeFilter::inTimeRange(std::uint64_t epoch) const {
  if (since_ && *since_ > 0 && epoch < static_cast<std::uint64_t>(*since_)) return false;
  return !until_ || (*until_ > 0 && epoch < static_cast<std::uint64_t>(*until_));
}

bool TradeFilter::passes(const Trade& trade) const {
  return inTimeRange(trade.endEpoch) && partnerMatches(trade.partner);
}

// Only the give's time counts, but either leg's partner may match.
bool TradeFilter::passes(const ProfitRow& row) const {
  return inTimeRange(row.disposed.epoch) &&
         (partnerMatches(row.acquired.partner) || partnerMatches(row.disposed.partner));
}

}  // namespace barterquill::trades
