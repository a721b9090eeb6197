// Cells shared by the ledger's commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/RowWriter.h"
#include "ledger/Ledger.h"
#include "ledger/Tally.h"

namespace barterquill::trades {

// The currency id of a priced leg, or none.
inline Cell priceCurrency(const LegPrice& price) {
  const Priced* priced = price.priced();
  return priced ? Cell::number(std::int64_t{priced->currencyId}) : Cell::none();
}

// The amount of a priced leg, or none; shown in the table as priceText shows it ("13 x 100",
// "carried" for a given item whose cost passed on, "-").
inline Cell priceAmount(const LegPrice& price) {
  const Priced* priced = price.priced();
  return (priced ? Cell::number(priced->amount) : Cell::none()).shownAs(priceText(price));
}

// How a received item's cost was set: "purchase", "carried" or "none".
inline Cell basisCell(const LegPrice& cost) { return std::string(costBasisText(costBasis(cost))); }

// A currency id as the totals show it: "total 13", or "total (no currency)".
inline Cell totalCurrency(const std::optional<std::int32_t>& currency) {
  return currency
             ? Cell::number(std::int64_t{*currency}).shownAs("total " + std::to_string(*currency))
             : Cell::none().shownAs("total (no currency)");
}

}  // namespace barterquill::trades
