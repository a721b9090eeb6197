// Cells shared by the ledger's commands.
#pragma once

#include <string>

#include "cli/RowWriter.h"
#include "reading/Ledger.h"
#include "reading/Tally.h"

namespace barterquill::trades {

// The currency id of a priced leg, or none.
inline Cell priceCurrency(const LegPrice& price) {
  return price.priced ? Cell::number(std::int64_t{price.currencyId}) : Cell::none();
}

// The amount of a priced leg, shown "13 x 100" in the table; "unpriced" otherwise.
inline Cell priceAmount(const LegPrice& price) {
  if (!price.priced) return Cell::none().shownAs("unpriced");
  return Cell::number(price.amount).shownAs(priceText(price));
}

// "split", "unpriced", both, or nothing.
inline std::string legNote(const LegPrice& a, const LegPrice& b) {
  std::string note;
  if (a.split || b.split) note = "split";
  if (!a.priced || !b.priced) note += note.empty() ? "unpriced" : ", unpriced";
  return note;
}

}  // namespace barterquill::trades
