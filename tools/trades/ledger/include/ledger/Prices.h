// The player's own prices: what the player paid or was paid for one item of a label, in the trades
// that moved that one item against currency alone. Nothing else sets a price here: a swap, a
// bundle or an item beside currency says nothing exact about one item, and no market value is
// ever guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ledger/Trade.h"

namespace barterquill::trades {

// One trade that moved exactly one item one way and currency alone the other way.
struct OwnPrice {
  const Item* item = nullptr;  // in the trade it was read from
  bool bought = false;         // received for currency; otherwise sold (given for currency)
  std::int32_t currencyId = -1;
  std::int64_t amount = 0;
};

// The item and its price when `trade` is such a trade: one side holds one item and no currency,
// the other currency and no item. Nullopt for anything else.
std::optional<OwnPrice> ownPrice(const Trade& trade);

// The lower middle of `amounts`: for an even count the lower of the two middle values, so the
// median is always an amount that was paid, exact in whole units. `amounts` must not be empty
// and is reordered.
std::int64_t lowerMedian(std::vector<std::int64_t>& amounts);

// One label's own prices in one currency. Labels that differ only in ASCII case are one label.
struct PriceSummary {
  std::string key;    // the label, ASCII case folded
  std::string label;  // the label as first seen
  std::int32_t currencyId = -1;
  std::uint64_t count = 0;
  std::int64_t lowest = 0;
  std::int64_t median = 0;  // lowerMedian
  std::int64_t highest = 0;
  std::int64_t last = 0;  // the latest trade's (replacesLast)
  std::uint64_t lastEpoch = 0;
};

// The one meaning of a "last" own price, for every command and the page: the latest end time,
// and of trades that ended in one second the later in the files' order. A trade may end before
// one of an earlier file (check allows a minute), so the files' order alone is not time. True
// when a price of end time `epoch`, met after the one of `lastEpoch` in the files' order,
// replaces it.
inline bool replacesLast(std::uint64_t epoch, std::uint64_t lastEpoch) {
  return epoch >= lastEpoch;
}

// A label's latest own price, in whichever currency it was.
struct LastPrice {
  std::int32_t currencyId = -1;
  // mutate: equivalent constant: the default is never used: the one LastPrice made gives every
  //   member
  std::int64_t amount = 0;  // each LastPrice is made with all three
  // mutate: equivalent constant: the default is never used: the one LastPrice made gives every
  //   member
  std::uint64_t epoch = 0;
};

// The last own price less a cost, when both are in one currency; none otherwise.
std::optional<std::int64_t> lastLessCost(const LastPrice& last, std::int32_t costCurrencyId,
                                         std::int64_t cost);

// Own prices per label and currency, fed trades in archive order.
class PriceBook {
 public:
  // Returns the label's key (ASCII case folded), which lives as long as the book.
  const std::string& add(const Trade& trade, const OwnPrice& price);

  // Ordered by folded label, then currency id.
  std::vector<PriceSummary> summaries() const;
  // The latest own price of `label` (ASCII case ignored), or nullptr.
  const LastPrice* last(std::string_view label) const;
  bool empty() const { return labels_.empty(); }

 private:
  struct Series {
    std::vector<std::int64_t> amounts;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::int64_t last = 0;
    std::uint64_t lastEpoch = 0;
  };
  struct Label {
    std::string firstSeen;
    LastPrice last;
    std::unordered_map<std::int32_t, Series> currencies;
  };

  std::unordered_map<std::string, Label> labels_;
};

}  // namespace barterquill::trades
