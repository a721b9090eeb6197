/*
 * Derives prices from single-item trades and keeps them by label and currency. A trade becomes a
 * price only when one item alone changes hands for currency alone; the book then files it under
 * the ASCII-lowercased label. Summaries and last-price lookups read that same store, so lookups
 * fold the label the same way as additions do.
 */
#include "ledger/Prices.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ledger/ByteText.h"

namespace barterquill::trades {

// The result's item points into `trade`, so it must not outlive that trade. Two items for
// currency, or an item plus currency on one side, give nullopt, as no single item's share could be
// told.
std::optional<OwnPrice> ownPrice(const Trade& trade) {
  const auto oneItemAlone = [](const TradeSide& side) {
    return side.items.size() == 1 && !side.currency.present();
  };
  const auto currencyAlone = [](const TradeSide& side) {
    return side.items.empty() && side.currency.present();
  };
  OwnPrice price;
  const TradeSide* paid = nullptr;
  if (oneItemAlone(trade.received) && currencyAlone(trade.given)) {
    price.item = &trade.received.items.front();
    price.bought = true;
    paid = &trade.given;
  } else if (oneItemAlone(trade.given) && currencyAlone(trade.received)) {
    price.item = &trade.given.items.front();
    paid = &trade.received;
  } else {
    return std::nullopt;
  }
  price.currencyId = paid->currency.id;
  price.amount = paid->currency.amount;
  return price;
}

// Reorders `amounts` and needs at least one element, as size() - 1 would wrap on none. For 10, 20,
// 30, 40 the index is (4 - 1) / 2 = 1, which gives 20: an amount that was really paid, not an
// average.
std::int64_t lowerMedian(std::vector<std::int64_t>& amounts) {
  const auto middle = amounts.begin() + static_cast<std::ptrdiff_t>((amounts.size() - 1) / 2);
  std::nth_element(amounts.begin(), middle, amounts.end());
  return *middle;
}

std::optional<std::int64_t> lastLessCost(const LastPrice& last, std::int32_t costCurrencyId,
                                         std::int64_t cost) {
  if (last.currencyId != costCurrencyId) return std::nullopt;
  return last.amount - cost;
}

const std::string& PriceBook::add(const Trade& trade, const OwnPrice& price) {
  auto [it, added] = labels_.try_emplace(asciiLower(price.item->label));
  Label& label = it->second;
  if (added) label.firstSeen = price.item->label;
  // The label's last price spans its currencies, while each series below keeps its own.
  if (added || replacesLast(trade.endEpoch, label.last.epoch)) {
    label.last = LastPrice{price.currencyId, price.amount, trade.endEpoch};
  }
  Series& series = label.currencies[price.currencyId];
  if (series.amounts.empty() || replacesLast(trade.endEpoch, series.lastEpoch)) {
    series.last = price.amount;
    series.lastEpoch = trade.endEpoch;
  }
  // An empty `amounts` marks a new series, so the push must stay after both checks.
  if (series.amounts.empty()) {
    series.lowest = series.highest = price.amount;
  } else {
    series.lowest = std::min(series.lowest, price.amount);
    series.highest = std::max(series.highest, price.amount);
  }
  series.amounts.push_back(price.amount);
  return it->first;
}

std::vector<PriceSummary> PriceBook::summaries() const {
  // The hash map has no order of its own: sort by the folded label's bytes, then currency id.
  std::map<std::pair<std::string_view, std::int32_t>, std::pair<const Label*, const Series*>>
      ordered;
  for (const auto& [key, label] : labels_) {
    for (const auto& [currency, series] : label.currencies) {
      ordered.emplace(std::make_pair(std::string_view(key), currency),
                      std::make_pair(&label, &series));
    }
  }
  std::vector<PriceSummary> out;
  out.reserve(ordered.size());
  for (const auto& [where, found] : ordered) {
    const auto& [label, series] = found;
    // A copy, because lowerMedian reorders what it is given and the stored series must stay as it
    // is.
    std::vector<std::int64_t> amounts = series->amounts;
    out.push_back(PriceSummary{std::string(where.first), label->firstSeen, where.second,
                               series->amounts.size(), series->lowest, lowerMedian(amounts),
                               series->highest, series->last, series->lastEpoch});
  }
  return out;
}

const LastPrice* PriceBook::last(std::string_view label) const {
  const auto it = labels_.find(asciiLower(label));
  return it == labels_.end() ? nullptr : &it->second.last;
}

}  // namespace barterquill::trades
