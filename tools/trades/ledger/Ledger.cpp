#include "ledger/Ledger.h"

#include <algorithm>

namespace barterquill::trades {

std::optional<std::int64_t> gainOf(const LegPrice& cost, const LegPrice& proceeds) {
  const Priced* paid = cost.priced();
  const Priced* fetched = proceeds.priced();
  if (paid == nullptr || fetched == nullptr || paid->currencyId != fetched->currencyId) {
    return std::nullopt;
  }
  return fetched->amount - paid->amount;
}

CostBasis costBasis(const LegPrice& cost) {
  const Priced* priced = cost.priced();
  if (priced == nullptr) return CostBasis::kNone;
  return priced->fromBarter ? CostBasis::kCarried : CostBasis::kPurchase;
}

std::string_view costBasisText(CostBasis basis) {
  switch (basis) {
    case CostBasis::kPurchase:
      return "purchase";
    case CostBasis::kCarried:
      return "carried";
    case CostBasis::kNone:
      break;
  }
  return "none";
}

std::int64_t shareOf(std::int64_t total, std::size_t count, std::size_t position) {
  const auto n = static_cast<std::int64_t>(count);
  std::int64_t even = total / n;
  std::int64_t rest = total % n;
  // Rounded down, so the remainder is never negative and still goes to the first items.
  if (rest < 0) {
    --even;
    rest += n;
  }
  return even + (static_cast<std::int64_t>(position) < rest ? 1 : 0);
}

std::optional<std::int64_t> ProfitRow::gain() const {
  return gainOf(acquired.price, disposed.price);
}

namespace {

// A trade's currencies and its given items' costs, as the cost-recovery rule reads them.
struct Inputs {
  std::optional<std::int32_t> currency;  // the trade's one currency: the first that took part
  bool second = false;                   // a second currency took part
  bool opening = false;                  // an item given had no cost: it was opening stock
  bool withoutCost = false;              // an item given had no cost, for another reason
  bool nothingGiven = false;
  std::int64_t paidAmount = 0;  // currency given
  std::int64_t gotAmount = 0;   // currency received
  std::int64_t in = 0;          // currency given and the costs of the items given

  void take(std::int32_t id) {
    if (!currency) {
      currency = id;
    } else if (*currency != id) {
      second = true;
    }
  }
  void takeCost(const LegPrice& cost) {
    cost.visit(Overloaded{
        [&](const Priced& priced) {
          take(priced.currencyId);
          in += priced.amount;
        },
        // A received cost is never carried on: that is a give's proceeds.
        [&](const CarriedOn&) { withoutCost = true; },
        [&](const Unpriced& unpriced) {
          (unpriced.reason == NoCost(ItemNoCost::kBeforeArchive) ? opening : withoutCost) = true;
        }});
  }
  // Why the trade carries no cost, the first that holds; nullopt when it carries one.
  std::optional<TradeNoCost> reason(bool secondCurrency) const {
    if (opening) return TradeNoCost::kOpeningStock;
    if (withoutCost) return TradeNoCost::kItemWithoutCost;
    if (secondCurrency) return TradeNoCost::kSecondCurrency;
    return std::nullopt;
  }
};

// The trade's currencies taken in; the given items' costs follow (Inputs::takeCost).
Inputs inputsOf(const Trade& trade) {
  const Currency& paid = trade.given.currency;
  const Currency& got = trade.received.currency;
  Inputs inputs;
  if (paid.present()) inputs.take(paid.id);
  if (got.present()) inputs.take(got.id);
  inputs.paidAmount = paid.present() ? paid.amount : 0;
  inputs.gotAmount = got.present() ? got.amount : 0;
  inputs.in = inputs.paidAmount;
  inputs.nothingGiven = trade.given.items.empty() && !paid.present();
  return inputs;
}

// A trade that receives no item, a sale, settled item by item: each given item realizes its share
// of the net currency less its cost, when that cost is in the sale's currency. Made by saleOf
// alone, which sets every field that is read.
struct Sale {
  std::optional<TradeNoCost> reason;       // why the trade carried no cost
  std::optional<CurrencyEffect> realized;  // currency for currency, no item given
  bool twoCurrencies;                      // given in one currency, received in another
  bool withCurrency;
  std::int32_t currency;  // the sale's, when currency took part
  std::int64_t net;       // currency received less currency given
  std::size_t givenCount;
  bool netted;  // currency was given with the items

  // What the given item at `position` fetched, from the cost it was held at.
  LegPrice proceeds(const LegPrice& cost, std::size_t position) const {
    const Priced* held = cost.priced();
    // An item bought in one currency and sold for another has no gain to show, as in a barter
    // where a second currency takes part.
    if (twoCurrencies || (withCurrency && held && held->currencyId != currency)) {
      return Unpriced{TradeNoCost::kSecondCurrency};
    }
    if (!withCurrency && !held) return cost;
    // Given for nothing, an item's proceeds are 0 in the currency of its cost: its cost is lost.
    return Priced{.amount = withCurrency ? shareOf(net, givenCount, position) : 0,
                  .currencyId = withCurrency ? currency : held->currencyId,
                  .split = givenCount > 1,
                  .netted = netted};
  }
};

Sale saleOf(const Trade& trade, const Inputs& in) {
  const Currency& paid = trade.given.currency;
  const Currency& got = trade.received.currency;
  Sale sale{};
  if (in.nothingGiven) {
    if (got.present()) sale.reason = TradeNoCost::kGift;
    return sale;
  }
  sale.twoCurrencies = paid.present() && got.present() && paid.id != got.id;
  sale.withCurrency = paid.present() || got.present();
  sale.currency = paid.present() ? paid.id : got.id;
  sale.net = in.gotAmount - in.paidAmount;
  sale.givenCount = trade.given.items.size();
  sale.netted = paid.present();
  if (sale.givenCount == 0 && !sale.twoCurrencies) {
    sale.realized = CurrencyEffect{sale.currency, sale.net, 0};
  }
  // Given for nothing, items of several currencies each lose their own cost.
  sale.reason = in.reason(sale.withCurrency && in.second);
  return sale;
}

// A trade that receives items, a purchase or a barter, settled by the cost-recovery rule. Made by
// barterOf alone, which sets every field that is read.
struct Barter {
  std::optional<TradeNoCost> reason;       // why the trade carried no cost
  std::optional<CurrencyEffect> realized;  // a purchase that paid back more than it cost
  std::int32_t currency;                   // the trade's one currency, when it carried cost
  // The cost was recovered and more: the given items realized their share of `net`, and the
  // items received cost nothing. Else the given items' cost passed on to what replaced them.
  bool recovered;
  std::int64_t net;            // currency received less currency given
  std::int64_t receivedTotal;  // what the items received share
  std::size_t givenCount;
  std::size_t receivedCount;
  bool paidCurrency;
  bool gotCurrency;

  // What the received item at `position` cost.
  LegPrice cost(std::size_t position) const {
    if (reason) return Unpriced{*reason};
    return Priced{.amount = shareOf(receivedTotal, receivedCount, position),
                  .currencyId = currency,
                  .split = receivedCount > 1,
                  .netted = gotCurrency,
                  .fromBarter = givenCount > 0};
  }
  // What the given item at `position` fetched.
  LegPrice proceeds(std::size_t position) const {
    if (reason) return Unpriced{*reason};
    if (!recovered) return CarriedOn{};
    return Priced{.amount = shareOf(net, givenCount, position),
                  .currencyId = currency,
                  .split = givenCount > 1,
                  .netted = paidCurrency};
  }
};

Barter barterOf(const Trade& trade, const Inputs& in) {
  Barter barter{};
  barter.givenCount = trade.given.items.size();
  barter.receivedCount = trade.received.items.size();
  barter.paidCurrency = trade.given.currency.present();
  barter.gotCurrency = trade.received.currency.present();
  barter.reason = in.nothingGiven ? TradeNoCost::kGift : in.reason(in.second);
  if (barter.reason) return barter;
  barter.currency = *in.currency;
  barter.net = in.gotAmount - in.paidAmount;
  barter.recovered = in.in < in.gotAmount;
  if (!barter.recovered) {
    // Nothing realized: the given items' cost passes on to what replaced them.
    barter.receivedTotal = in.in - in.gotAmount;
  } else {
    // Cost recovered and more: the rest is realized here, and what came in cost nothing.
    barter.receivedTotal = 0;
    if (barter.givenCount == 0) {
      barter.realized = CurrencyEffect{barter.currency, in.gotAmount - in.in, 0};
    }
  }
  return barter;
}

}  // namespace

Ledger::Ledger() : Ledger(Events{}) {}

Ledger::Ledger(Events events) : events_(std::move(events)) {}

std::uint32_t Ledger::intern(const std::string& partner) {
  const auto [it, added] =
      partnerIds_.try_emplace(partner, static_cast<std::uint32_t>(partners_.size()));
  if (added) partners_.push_back(partner);
  return it->second;
}

std::string_view Ledger::keep(std::string_view text) {
  if (text.empty()) return {};
  // mutate: equivalent constant: a text's copy is read byte by byte: a stricter alignment only
  //   moves where it starts
  auto* copy = static_cast<char*>(arena_.allocate(text.size(), 1));
  std::copy(text.begin(), text.end(), copy);
  return {copy, text.size()};
}

Ledger::State* Ledger::find(const std::string& instanceId) {
  const auto found = instances_.find(instanceId);
  return found == instances_.end() ? nullptr : &found->second;
}

Leg Ledger::legOf(const State& state) const {
  return Leg{state.epoch, partners_[state.partner], state.price};
}

void Ledger::addEffect(std::int32_t currency, std::int64_t realized, std::int64_t heldChange) {
  for (CurrencyEffect& e : effects_) {
    if (e.currencyId != currency) continue;
    e.realized += realized;
    e.heldChange += heldChange;
    return;
  }
  effects_.push_back(CurrencyEffect{currency, realized, heldChange});
}

void Ledger::add(const Trade& trade) {
  const std::vector<Item>& givenItems = trade.given.items;
  const std::vector<Item>& receivedItems = trade.received.items;
  effects_.clear();
  // Given first: the file lists the local side first, and a give never needs a later receipt.
  given_.clear();
  for (const Item& item : givenItems) given_.push_back(give(trade, item));
  Inputs inputs = inputsOf(trade);
  for (const Given& g : given_) inputs.takeCost(g.cost);

  std::optional<TradeNoCost> reason;
  bool brokeChain = false;
  if (receivedItems.empty()) {
    const Sale sale = saleOf(trade, inputs);
    reason = sale.reason;
    if (sale.realized) addEffect(sale.realized->currencyId, sale.realized->realized, 0);
    for (std::size_t i = 0; i < givenItems.size(); ++i) {
      closeGive(trade, i, sale.proceeds(given_[i].cost, i));
    }
  } else {
    const Barter barter = barterOf(trade, inputs);
    reason = barter.reason;
    if (barter.realized) addEffect(barter.realized->currencyId, barter.realized->realized, 0);
    for (std::size_t i = 0; i < givenItems.size(); ++i) closeGive(trade, i, barter.proceeds(i));
    for (std::size_t i = 0; i < receivedItems.size(); ++i) {
      const LegPrice cost = barter.cost(i);
      if (const std::optional<Priced> lost = receive(trade, receivedItems[i], cost)) {
        addEffect(lost->currencyId, 0, -lost->amount);
        brokeChain = true;
      }
      if (const Priced* priced = cost.priced()) addEffect(priced->currencyId, 0, priced->amount);
      if (events_.move) {
        events_.move(ItemMove{&trade, &receivedItems[i], true, i, cost, std::nullopt});
      }
    }
  }
  if (events_.trade) events_.trade(TradeResult{&trade, reason, brokeChain, effects_});
}

void Ledger::closeGive(const Trade& trade, std::size_t position, const LegPrice& proceeds) {
  Given& g = given_[position];
  const Item& item = trade.given.items[position];
  if (const Priced* cost = g.cost.priced()) addEffect(cost->currencyId, 0, -cost->amount);
  if (const auto gain = gainOf(g.cost, proceeds)) {
    addEffect(g.cost.priced()->currencyId, *gain, 0);
  }
  if (g.acquired) {
    events_.profit(ProfitRow{item.instanceId, std::move(g.label), std::move(*g.acquired),
                             Leg{trade.endEpoch, trade.partner, proceeds}, trade.guid});
  }
  if (events_.move) events_.move(ItemMove{&trade, &item, false, position, g.cost, proceeds});
}

Ledger::Given Ledger::give(const Trade& trade, const Item& item) {
  State* state = find(item.instanceId);
  Given given{Unpriced{ItemNoCost::kBeforeArchive}, std::nullopt, {}};
  if (state == nullptr) {
    opening_.push_back(
        OpeningStock{item.instanceId, item.label, Leg{trade.endEpoch, trade.partner, given.cost}});
  } else if (!state->held) {
    given.cost = Unpriced{ItemNoCost::kGivenAgain};
    if (events_.chainBreak) {
      events_.chainBreak(ChainBreak{ChainBreak::Kind::kGivenTwice, item.instanceId, item.label,
                                    legOf(*state), Leg{trade.endEpoch, trade.partner, given.cost}});
    }
  } else {
    given.cost = state->price;
    if (events_.profit) {
      given.acquired = legOf(*state);
      given.label = state->label;
    }
  }
  moved(state, trade, item, false, given.cost);
  return given;
}

std::optional<Priced> Ledger::receive(const Trade& trade, const Item& item, const LegPrice& cost) {
  State* state = find(item.instanceId);
  std::optional<Priced> lost;
  if (state != nullptr && state->held) {
    // The earlier receipt's cost leaves the holdings with no trade to account for it.
    if (const Priced* earlier = state->price.priced()) lost = *earlier;
    if (events_.chainBreak) {
      events_.chainBreak(ChainBreak{ChainBreak::Kind::kReceivedTwice, item.instanceId, item.label,
                                    legOf(*state), Leg{trade.endEpoch, trade.partner, cost}});
    }
  }
  // After a break the later leg stands: a second receipt is the acquisition that a later give
  // pairs with.
  moved(state, trade, item, true, cost);
  return lost;
}

void Ledger::moved(State* state, const Trade& trade, const Item& item, bool held,
                   const LegPrice& price) {
  if (state == nullptr) {
    instances_.emplace(keep(item.instanceId), State{keep(item.label), trade.endEpoch, ++sequence_,
                                                    intern(trade.partner), held, price});
    return;
  }
  // An instance keeps its label from trade to trade: a copy only when it changes.
  if (state->label != item.label) state->label = keep(item.label);
  state->epoch = trade.endEpoch;
  state->sequence = ++sequence_;
  state->partner = intern(trade.partner);
  state->held = held;
  state->price = price;
}

std::vector<Holding> Ledger::holdings() const {
  std::vector<std::pair<std::uint64_t, const std::pair<const std::string_view, State>*>> held;
  for (const auto& entry : instances_) {
    if (entry.second.held) held.emplace_back(entry.second.sequence, &entry);
  }
  std::sort(
      held.begin(), held.end(),
      // mutate: equivalent relational: each leg takes the next sequence number, so no two
      //   held items share one; std::sort compares only distinct elements, where <= answers as
      //   <
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Holding> out;
  out.reserve(held.size());
  for (const auto& [sequence, entry] : held) {
    out.push_back(
        Holding{std::string(entry->first), std::string(entry->second.label), legOf(entry->second)});
  }
  return out;
}

}  // namespace barterquill::trades
