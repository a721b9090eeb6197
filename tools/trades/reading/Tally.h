// Totals over trades and profit rows, and the texts of amounts and labels, as every command and
// the page show them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "reading/Ledger.h"
#include "reading/Trade.h"

namespace barterquill::trades {

// "13 x 250": an amount of currency id 13.
std::string amountText(std::int32_t currencyId, std::int64_t amount);
// The same for a side's currency; "-" for none.
std::string currencyText(const Currency& currency);
// Amounts per currency id: "13 x 250, 14 x 5"; "-" for none.
std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals);
// A priced leg's amount ("13 x 100"); "unpriced" otherwise.
std::string priceText(const LegPrice& price);
// Labels joined by ", "; "-" for none.
std::string labelsText(const TradeSide& side);

// What one partner (or all of them) traded: counts, and amounts per currency id.
struct PartnerTotals {
  std::uint64_t trades = 0;
  std::uint64_t itemsGiven = 0;
  std::uint64_t itemsReceived = 0;
  std::map<std::int32_t, std::int64_t> currencyGiven;
  std::map<std::int32_t, std::int64_t> currencyReceived;

  void add(const Trade& trade);
};

// Realized gain of the profit rows added, per currency id: a row counts under its cost's
// currency, else its proceeds'; a row with neither leg priced counts under no currency (nullopt).
struct GainTotals {
  std::int64_t gain = 0;
  std::uint64_t rows = 0;
  std::uint64_t unpriced = 0;
  std::uint64_t split = 0;
};

class GainTally {
 public:
  void add(const ProfitRow& row);
  const std::map<std::optional<std::int32_t>, GainTotals>& totals() const { return totals_; }

 private:
  std::map<std::optional<std::int32_t>, GainTotals> totals_;
};

}  // namespace barterquill::trades
