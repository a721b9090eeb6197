#include "reading/Ledger.h"

#include <algorithm>

namespace barterquill::trades {

std::optional<std::int64_t> gainOf(const LegPrice& cost, const LegPrice& proceeds) {
  if (!cost.priced || !proceeds.priced || cost.currencyId != proceeds.currencyId) {
    return std::nullopt;
  }
  return proceeds.amount - cost.amount;
}

CostBasis costBasis(const LegPrice& cost) {
  if (!cost.priced) return CostBasis::kNone;
  return cost.carried ? CostBasis::kCarried : CostBasis::kPurchase;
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
  auto* copy = static_cast<char*>(arena_.allocate(text.size(), 1));
  std::copy(text.begin(), text.end(), copy);
  return {copy, text.size()};
}

Ledger::State& Ledger::stateOf(const std::string& instanceId, bool& firstSeen) {
  const auto found = instances_.find(instanceId);
  firstSeen = found == instances_.end();
  if (!firstSeen) return found->second;
  return instances_.emplace(keep(instanceId), State{}).first->second;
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
  given_.resize(givenItems.size());
  for (std::size_t i = 0; i < givenItems.size(); ++i) {
    given_[i] = Given{};
    give(trade, givenItems[i], given_[i]);
  }
  LegPrice receivedCost;
  std::int64_t receivedTotal = 0;
  const NoCost reason = settle(trade, receivedCost, receivedTotal);

  for (std::size_t i = 0; i < givenItems.size(); ++i) {
    Given& g = given_[i];
    if (g.cost.priced) addEffect(g.cost.currencyId, 0, -g.cost.amount);
    if (const auto gain = gainOf(g.cost, g.proceeds)) addEffect(g.cost.currencyId, *gain, 0);
    if (g.paired && events_.profit) {
      events_.profit(ProfitRow{givenItems[i].instanceId, std::move(g.label), std::move(g.acquired),
                               Leg{trade.endEpoch, trade.partner, g.proceeds}, trade.guid});
    }
    if (events_.move) events_.move(ItemMove{&trade, &givenItems[i], false, i, g.cost, g.proceeds});
  }
  bool brokeChain = false;
  for (std::size_t i = 0; i < receivedItems.size(); ++i) {
    LegPrice cost = receivedCost;
    if (cost.priced) cost.amount = shareOf(receivedTotal, receivedItems.size(), i);
    receive(trade, receivedItems[i], cost, brokeChain);
    if (cost.priced) addEffect(cost.currencyId, 0, cost.amount);
    if (events_.move) events_.move(ItemMove{&trade, &receivedItems[i], true, i, cost, {}});
  }
  if (events_.trade) events_.trade(TradeResult{&trade, reason, brokeChain, effects_});
}

void Ledger::give(const Trade& trade, const Item& item, Given& given) {
  bool firstSeen = false;
  State& state = stateOf(item.instanceId, firstSeen);
  if (firstSeen) {
    given.cost.reason = NoCost::kBeforeArchive;
    opening_.push_back(
        OpeningStock{item.instanceId, item.label, Leg{trade.endEpoch, trade.partner, {}}});
  } else if (!state.held) {
    given.cost.reason = NoCost::kGivenAgain;
    if (events_.chainBreak) {
      events_.chainBreak(ChainBreak{ChainBreak::Kind::kGivenTwice, item.instanceId, item.label,
                                    legOf(state), Leg{trade.endEpoch, trade.partner, {}}});
    }
  } else {
    given.paired = true;
    given.cost = state.price;
    if (events_.profit) {
      given.acquired = legOf(state);
      given.label = state.label;
    }
  }
  moved(state, trade, item, false, LegPrice{});
}

void Ledger::receive(const Trade& trade, const Item& item, const LegPrice& cost, bool& brokeChain) {
  bool firstSeen = false;
  State& state = stateOf(item.instanceId, firstSeen);
  if (!firstSeen && state.held) {
    // The earlier receipt's cost leaves the holdings with no trade to account for it.
    if (state.price.priced) {
      addEffect(state.price.currencyId, 0, -state.price.amount);
      brokeChain = true;
    }
    if (events_.chainBreak) {
      events_.chainBreak(ChainBreak{ChainBreak::Kind::kReceivedTwice, item.instanceId, item.label,
                                    legOf(state), Leg{trade.endEpoch, trade.partner, cost}});
    }
  }
  // After a break the later leg stands: a second receipt is the acquisition that a later give
  // pairs with.
  moved(state, trade, item, true, cost);
}

void Ledger::moved(State& state, const Trade& trade, const Item& item, bool held,
                   const LegPrice& price) {
  // An instance keeps its label from trade to trade: a copy only when it changes.
  if (state.label != item.label) state.label = keep(item.label);
  state.epoch = trade.endEpoch;
  state.sequence = ++sequence_;
  state.partner = intern(trade.partner);
  state.held = held;
  state.price = price;
}

NoCost Ledger::settle(const Trade& trade, LegPrice& receivedCost, std::int64_t& receivedTotal) {
  const Currency& paid = trade.given.currency;
  const Currency& got = trade.received.currency;
  const std::size_t givenCount = given_.size();
  const std::size_t receivedCount = trade.received.items.size();
  std::optional<std::int32_t> currency;  // the trade's one currency
  bool second = false;
  const auto take = [&](std::int32_t id) {
    if (!currency) {
      currency = id;
    } else if (*currency != id) {
      second = true;
    }
  };
  if (paid.present()) take(paid.id);
  if (got.present()) take(got.id);
  const std::int64_t paidAmount = paid.present() ? paid.amount : 0;
  const std::int64_t gotAmount = got.present() ? got.amount : 0;
  const bool nothingGiven = givenCount == 0 && !paid.present();
  bool opening = false;
  bool withoutCost = false;
  std::int64_t in = paidAmount;
  for (const Given& g : given_) {
    if (!g.cost.priced) {
      (g.cost.reason == NoCost::kBeforeArchive ? opening : withoutCost) = true;
    } else {
      take(g.cost.currencyId);
      in += g.cost.amount;
    }
  }
  // Why the trade carries no cost, the first that holds.
  const auto reasonOf = [&](bool secondCurrency) {
    return opening          ? NoCost::kOpeningStock
           : withoutCost    ? NoCost::kItemWithoutCost
           : secondCurrency ? NoCost::kSecondCurrency
                            : NoCost::kNone;
  };

  if (receivedCount == 0) {
    // A sale, item by item: each given item realizes its share of the net currency less its
    // cost, when that cost is in the sale's currency.
    if (nothingGiven) return got.present() ? NoCost::kGift : NoCost::kNone;
    const bool twoCurrencies = paid.present() && got.present() && paid.id != got.id;
    const bool withCurrency = paid.present() || got.present();
    const std::int32_t saleCurrency = paid.present() ? paid.id : got.id;
    for (std::size_t i = 0; i < givenCount; ++i) {
      Given& g = given_[i];
      LegPrice& p = g.proceeds;
      // An item bought in one currency and sold for another has no gain to show, as in a
      // barter where a second currency takes part.
      if (twoCurrencies || (withCurrency && g.cost.priced && g.cost.currencyId != saleCurrency)) {
        p.reason = NoCost::kSecondCurrency;
        continue;
      }
      if (!withCurrency && !g.cost.priced) {
        p.reason = g.cost.reason;
        continue;
      }
      // Given for nothing, an item's proceeds are 0 in the currency of its cost: its cost is lost.
      p.priced = true;
      p.split = givenCount > 1;
      p.currencyId = withCurrency ? saleCurrency : g.cost.currencyId;
      p.amount = withCurrency ? shareOf(gotAmount - paidAmount, givenCount, i) : 0;
      p.netted = paid.present();
    }
    if (givenCount == 0 && !twoCurrencies) addEffect(saleCurrency, gotAmount - paidAmount, 0);
    // Given for nothing, items of several currencies each lose their own cost.
    return reasonOf(withCurrency && second);
  }

  // A purchase or a barter: the cost-recovery rule.
  const NoCost reason = nothingGiven ? NoCost::kGift : reasonOf(second);
  if (reason != NoCost::kNone) {
    receivedCost.reason = reason;
    for (Given& g : given_) g.proceeds.reason = reason;
    return reason;
  }
  receivedCost.priced = true;
  receivedCost.split = receivedCount > 1;
  receivedCost.currencyId = *currency;
  receivedCost.carried = givenCount > 0;
  receivedCost.netted = got.present();
  if (in >= gotAmount) {
    // Nothing realized: the given items' cost passes on to what replaced them.
    receivedTotal = in - gotAmount;
    for (Given& g : given_) g.proceeds.carried = true;
    return NoCost::kNone;
  }
  // Cost recovered and more: the rest is realized here, and what came in cost nothing.
  receivedTotal = 0;
  for (std::size_t i = 0; i < givenCount; ++i) {
    LegPrice& p = given_[i].proceeds;
    p.priced = true;
    p.split = givenCount > 1;
    p.currencyId = *currency;
    p.amount = shareOf(gotAmount - paidAmount, givenCount, i);
    p.netted = paid.present();
  }
  if (givenCount == 0) addEffect(*currency, gotAmount - in, 0);
  return NoCost::kNone;
}

std::vector<Holding> Ledger::holdings() const {
  std::vector<std::pair<std::uint64_t, const std::pair<const std::string_view, State>*>> held;
  for (const auto& entry : instances_) {
    if (entry.second.held) held.emplace_back(entry.second.sequence, &entry);
  }
  std::sort(held.begin(), held.end(),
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
