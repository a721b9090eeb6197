/*
 * Words the ledger's results and adds them up. The text functions build on each other, from digits
 * to an amount with its currency id, to a leg's price, to notes that say why a figure is missing,
 * split or netted. The tallies take one trade, profit row or holding at a time; gains and holdings
 * are keyed by currency, with an empty key where no leg gives one. The reconciliation combines
 * each trade's currency flows with the ledger's effects, and lists the trades that carried no cost
 * or broke a chain.
 */
#include "ledger/Tally.h"

#include <algorithm>
#include <variant>

namespace barterquill::trades {

std::string amountDigits(std::int64_t amount, Digits digits) {
  std::string plain = std::to_string(amount);
  if (digits == Digits::kPlain) return plain;
  const std::size_t sign = amount < 0 ? 1 : 0;
  std::string out = plain.substr(0, sign);
  for (std::size_t i = sign; i < plain.size(); ++i) {
    // Groups are counted from the right. For -1234567, eight characters long, separators go in at
    // i = 2 (6 left) and i = 5 (3 left), giving -1, 234 and 567. The test on `sign` keeps one from
    // leading the digits, as it would in 123.
    if (i > sign && (plain.size() - i) % 3 == 0) out += "\xE2\x80\xAF";  // U+202F
    out += plain[i];
  }
  return out;
}

std::string amountText(std::int32_t currencyId, std::int64_t amount, Digits digits) {
  return std::to_string(currencyId) + " x " + amountDigits(amount, digits);
}

std::string currencyText(const Currency& currency) {
  if (!currency.present()) return "-";
  return amountText(currency.id, currency.amount);
}

std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals, Digits digits) {
  if (totals.empty()) return "-";
  std::string out;
  for (const auto& [id, amount] : totals) {
    if (!out.empty()) out += ", ";
    out += amountText(id, amount, digits);
  }
  return out;
}

std::string priceText(const LegPrice& price, Digits digits) {
  return price.visit(Overloaded{
      [&](const Priced& priced) { return amountText(priced.currencyId, priced.amount, digits); },
      [](const CarriedOn&) { return std::string("carried"); },
      [](const Unpriced&) { return std::string("-"); }});
}

// Unlike priceText, this adds how a figure came about and spells out why one is missing. An amount
// of 120 in currency 5 that came through barter and was netted reads "5 x 120 (carried, net)".
std::string legCellText(const LegPrice& price, Digits digits) {
  return price.visit(Overloaded{
      [&](const Priced& priced) {
        std::string marks;
        for (const auto& [on, mark] :
             {std::pair{priced.fromBarter, "carried"}, std::pair{priced.split, "split"},
              std::pair{priced.netted, "net"}}) {
          if (on) marks += (marks.empty() ? "" : ", ") + std::string(mark);
        }
        return priceText(price, digits) + (marks.empty() ? "" : " (" + marks + ")");
      },
      [&](const CarriedOn&) { return priceText(price, digits); },
      [](const Unpriced& unpriced) { return std::string(noCostText(unpriced.reason)); }});
}

namespace {

std::string_view itemNoCostText(ItemNoCost reason) {
  // There is no default case, so a compiler that warns about unhandled enumerators can flag a new
  // reason here.
  switch (reason) {
    case ItemNoCost::kBeforeArchive:
      return "opening stock: given before it was ever received";
    case ItemNoCost::kGivenAgain:
      return "no cost: given again with no receipt between";
  }
  return {};
}

}  // namespace

std::string_view noCostText(const NoCost& reason) {
  return std::visit(
      Overloaded{[](TradeNoCost trade) -> std::string_view {
                   switch (trade) {
                     case TradeNoCost::kOpeningStock:
                       return "no cost: paid with opening stock (an item given before it was ever "
                              "received)";
                     case TradeNoCost::kItemWithoutCost:
                       return "no cost: paid with an item that has no cost";
                     case TradeNoCost::kSecondCurrency:
                       return "no cost: a second currency took part";
                     case TradeNoCost::kGift:
                       return "no cost: a gift (nothing was given for it)";
                   }
                   return {};
                 },
                 [](ItemNoCost item) { return itemNoCostText(item); }},
      reason);
}

// Worded from the trade's side and without the "no cost: " prefix of noCostText, so that
// profitNote can put "no gain: " before it.
std::string_view tradeNoCostText(TradeNoCost reason) {
  switch (reason) {
    case TradeNoCost::kOpeningStock:
      return "opening stock given (an item given before it was ever received)";
    case TradeNoCost::kItemWithoutCost:
      return "an item given has no cost";
    case TradeNoCost::kSecondCurrency:
      return "a second currency took part";
    case TradeNoCost::kGift:
      return "a gift: nothing was given";
  }
  return {};
}

namespace {

// Skipping empty parts here keeps callers from leaving a stray "; " in the note.
void addPart(std::string& note, std::string_view part) {
  if (part.empty()) return;
  if (!note.empty()) note += "; ";
  note += part;
}

}  // namespace

std::string costNote(const LegPrice& cost) {
  std::string note;
  cost.visit(
      Overloaded{[&](const Priced& priced) {
                   if (priced.split) addPart(note, "split");
                   if (priced.netted) addPart(note, "net of currency received");
                 },
                 [](const CarriedOn&) {},
                 [&](const Unpriced& unpriced) { addPart(note, noCostText(unpriced.reason)); }});
  return note;
}

// The cost's note comes first, then what the proceeds add to it. With a plain cost and proceeds
// refused for a second currency, the result is "no gain: a second currency took part".
std::string profitNote(const LegPrice& cost, const LegPrice& proceeds, std::string_view guid) {
  std::string note = costNote(cost);
  const Priced* paid = cost.priced();
  proceeds.visit(
      Overloaded{[&](const Priced& fetched) {
                   // When both legs are split, the cost's note has already said so.
                   if (fetched.split && !(paid && paid->split)) addPart(note, "split");
                   if (fetched.netted) addPart(note, "net of currency given");
                 },
                 [&](const CarriedOn&) { addPart(note, "cost carried to " + std::string(guid)); },
                 [&](const Unpriced& unpriced) {
                   // An item without a cost already says why it gained nothing.
                   if (!paid) return;
                   // What a give fetched has its trade's reason alone: an item's own is a cost's.
                   const TradeNoCost* reason = std::get_if<TradeNoCost>(&unpriced.reason);
                   addPart(note, "no gain: " + std::string(reason ? tradeNoCostText(*reason) : ""));
                 }});
  return note;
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
  // The check comes before the map is indexed, so an absent currency leaves no entry behind.
  if (const Currency& given = trade.given.currency; given.present()) {
    currencyGiven[given.id] += given.amount;
  }
  if (const Currency& received = trade.received.currency; received.present()) {
    currencyReceived[received.id] += received.amount;
  }
}

void GainTally::add(const ProfitRow& row) {
  const Priced* cost = row.acquired.price.priced();
  const Priced* proceeds = row.disposed.price.priced();
  std::optional<std::int32_t> currency;
  // The cost's currency decides where the row is counted, and the proceeds' currency only stands
  // in when there is no cost. A row with neither falls under the empty key.
  if (cost) {
    currency = cost->currencyId;
  } else if (proceeds) {
    currency = proceeds->currencyId;
  }
  GainTotals& t = totals_[currency];
  ++t.rows;
  // A row without a gain adds 0 but still counts in `rows`.
  t.gain += row.gain().value_or(0);
  // A row counts once here even when both of its legs are split.
  t.split += (cost && cost->split) || (proceeds && proceeds->split) ? 1 : 0;
  // Unpriced: without a cost, or given in a trade that realized nothing for it.
  bool unpriced = !cost;
  row.disposed.price.visit(Overloaded{[](const Priced&) {}, [&](const CarriedOn&) { ++t.carried; },
                                      [&](const Unpriced&) { unpriced = true; }});
  // The flag gathers both causes first, so a row that lacks a cost and also realized nothing is
  // counted once.
  t.unpriced += unpriced ? 1 : 0;
}

void HeldTally::add(const Holding& held) {
  const Priced* cost = held.acquired.price.priced();
  HeldTotals& t = totals_[cost ? std::optional(cost->currencyId) : std::nullopt];
  ++t.items;
  // mutate: equivalent constant: the cost total of the items without a cost (under no currency) is
  //   never shown: holdings writes none there and the page names no cost for it
  t.cost += cost ? cost->amount : 0;
  t.carried += cost && cost->fromBarter ? 1 : 0;
}

std::string noCostTradeText(const NoCostTrade& trade) {
  // The reason is empty when the trade carried its cost and is listed only for the broken chain;
  // both texts appear when both apply.
  std::string text(trade.reason ? tradeNoCostText(*trade.reason) : std::string_view());
  if (trade.brokeChain) {
    if (!text.empty()) text += "; ";
    text +=
        "an item held at a cost was received again with no give between: a trade file is missing "
        "and that cost left with it";
  }
  return text;
}

// For each currency, `moved` is received less given, plus the change in held cost, less the
// realized gain. Selling an item held at 100 for 150 gives 150 - 100 - 50 = 0. Paying 100 in a
// trade that carries no cost leaves -100, as no held cost takes its place.
void Reconciliation::add(const TradeResult& result) {
  const Trade& trade = *result.trade;
  // The member is reused between trades, so amounts left from the previous one must go first.
  moved_.clear();
  // Finds the currency's entry or starts one at 0. Use the reference at once, as the next call may
  // append to `moved_`.
  const auto movedOf = [&](std::int32_t currency) -> std::int64_t& {
    for (auto& [id, amount] : moved_) {
      if (id == currency) return amount;
    }
    return moved_.emplace_back(currency, 0).second;
  };
  if (trade.given.currency.present()) {
    const std::int64_t amount = trade.given.currency.amount;
    // Balances keep the gross flows: 30 given and 50 received in one currency stay 30 and 50 here,
    // while `moved_` nets them to 20.
    balances_[trade.given.currency.id].given += amount;
    movedOf(trade.given.currency.id) -= amount;
  }
  if (trade.received.currency.present()) {
    const std::int64_t amount = trade.received.currency.amount;
    balances_[trade.received.currency.id].received += amount;
    movedOf(trade.received.currency.id) += amount;
  }
  for (const CurrencyEffect& e : result.effects) {
    CurrencyBalance& b = balances_[e.currencyId];
    b.realized += e.realized;
    b.held += e.heldChange;
    movedOf(e.currencyId) += e.heldChange - e.realized;
  }
  // A trade that carried its cost moves nothing: what left as currency or cost came back as
  // gain or cost.
  for (const auto& [id, amount] : moved_) balances_[id].moved += amount;
  // Balances are already updated by now, so this return only keeps ordinary trades out of the
  // list.
  if (!result.reason && !result.brokeChain) return;
  NoCostTrade listed{trade.endEpoch, trade.partner,     trade.guid,
                     result.reason,  result.brokeChain, {}};
  for (const auto& entry : moved_) {
    // Currencies that came out even are dropped, so a listed trade may show no amounts at all.
    if (entry.second != 0) listed.moved.push_back(entry);
  }
  // `moved_` is in order of first touch; sorting puts the entries in currency id order.
  std::sort(listed.moved.begin(), listed.moved.end());
  noCost_.push_back(std::move(listed));
}

}  // namespace barterquill::trades
