/*
 * Sums trades and profit rows into running totals, and turns amounts and labels into the short
 * texts shown for them. The text functions hold no state, and currencyText, currencyTotals and
 * priceText all go through amountText for one form. The totals start at zero and grow with each
 * add, whose order does not matter.
 */
#include "reading/Tally.h"

namespace barterquill::trades {

std::string amountText(std::int32_t currencyId, std::int64_t amount) {
  return std::to_string(currencyId) + " x " + std::to_string(amount);
}

std::string currencyText(const Currency& currency) {
  if (!currency.present()) return "-";
  return amountText(currency.id, currency.amount);
}

std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals) {
  if (totals.empty()) return "-";
  std::string out;
  for (const auto& [id, amount] : totals) {
    if (!out.empty()) out += ", ";
    out += amountText(id, amount);
  }
  return out;
}

std::string priceText(const LegPrice& price) {
  return price.priced ? amountText(price.currencyId, price.amount) : "unpriced";
}

std::string labelsText(const TradeSide& side) {
  if (side.items.empty()) return "-";
  std::string out;
  for (const Item& item : side.items) {
    if (!out.empty()) out += ", ";
    out += item.label;
  }
  return out;
}

void PartnerTotals::add(const Trade& trade) {
  ++trades;
  itemsGiven += trade.given.items.size();
  itemsReceived += trade.received.items.size();
  // Without this check, operator[] would create an entry for an absent currency, and
  // currencyTotals gives "-" only for an empty map.
  if (trade.given.currency.present()) {
    currencyGiven[trade.given.currency.id] += trade.given.currency.amount;
  }
  if (trade.received.currency.present()) {
    currencyReceived[trade.received.currency.id] += trade.received.currency.amount;
  }
}

void GainTally::add(const ProfitRow& row) {
  const LegPrice& cost = row.acquired.price;
  const LegPrice& proceeds = row.disposed.price;
  std::optional<std::int32_t> currency;
  if (cost.priced) {
    currency = cost.currencyId;
  } else if (proceeds.priced) {
    currency = proceeds.currencyId;
  }
  GainTotals& t = totals_[currency];
  ++t.rows;
  // A cost of 13 x 100 and proceeds of 13 x 250 add 150 under 13. A row without a gain still
  // counts in rows but adds 0.
  t.gain += row.gain().value_or(0);
  t.unpriced += !cost.priced || !proceeds.priced ? 1 : 0;
  t.split += cost.split || proceeds.split ? 1 : 0;
}

}  // namespace barterquill::trades
