// Which trades a question is about: those with a partner whose id holds a text, ignoring ASCII
// case, and that ended in a time range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/Ledger.h"
#include "ledger/Trade.h"

namespace barterquill::trades {

class TradeFilter {
 public:
  TradeFilter() = default;
  // `since` is inclusive, `until` exclusive; an empty `partner` matches every partner.
  TradeFilter(std::string_view partner, std::optional<std::int64_t> since,
              std::optional<std::int64_t> until);

  bool partnerMatches(std::string_view partner) const;
  bool inTimeRange(std::uint64_t epoch) const;
  bool passes(const Trade& trade) const;
  // A profit row counts when its item was given in the range, and bought from or sold to a
  // matching partner.
  bool passes(const ProfitRow& row) const;

 private:
  std::string foldedPartner_;
  std::optional<std::int64_t> since_;
  std::optional<std::int64_t> until_;
};

}  // namespace barterquill::trades
