#include "reading/Ledger.h"

#include <algorithm>

namespace barterquill::trades {

LegPrice legPrice(const Trade& trade, bool received, std::size_t position) {
  const TradeSide& same = received ? trade.received : trade.given;
  const TradeSide& other = received ? trade.given : trade.received;
  LegPrice price;
  if (!other.items.empty() || !other.currency.present() || same.items.empty()) return price;
  const auto count = static_cast<std::int64_t>(same.items.size());
  const std::int64_t amount = other.currency.amount;
  price.priced = true;
  price.split = count > 1;
  price.currencyId = other.currency.id;
  price.amount = amount / count + (static_cast<std::int64_t>(position) < amount % count ? 1 : 0);
  return price;
}

std::optional<std::int64_t> ProfitRow::gain() const {
  if (!acquired.price.priced || !disposed.price.priced ||
      acquired.price.currencyId != disposed.price.currencyId) {
    return std::nullopt;
  }
  return disposed.price.amount - acquired.price.amount;
}

Ledger::Ledger(Events events) : events_(std::move(events)) {}

std::uint32_t Ledger::intern(const std::string& partner) {
  const auto [it, added] =
      partnerIds_.try_emplace(partner, static_cast<std::uint32_t>(partners_.size()));
  if (added) partners_.push_back(partner);
  return it->second;
}

Leg Ledger::legOf(const State& state) const {
  return Leg{state.epoch, partners_[state.partner], state.price};
}

void Ledger::add(const Trade& trade) {
  // Given first: the file lists the local side first, and a give never needs a later receipt.
  for (std::size_t i = 0; i < trade.given.items.size(); ++i) {
    move(trade, trade.given.items[i], false, i);
  }
  for (std::size_t i = 0; i < trade.received.items.size(); ++i) {
    move(trade, trade.received.items[i], true, i);
  }
}

void Ledger::move(const Trade& trade, const Item& item, bool received, std::size_t position) {
  const Leg now{trade.endEpoch, trade.partner, legPrice(trade, received, position)};
  const auto [it, firstSeen] = instances_.try_emplace(item.instanceId);
  State& state = it->second;
  if (firstSeen && !received) {
    opening_.push_back(OpeningStock{item.instanceId, item.label, now});
  } else if (!firstSeen && state.held == received) {
    if (events_.chainBreak) {
      events_.chainBreak(
          ChainBreak{received ? ChainBreak::Kind::kReceivedTwice : ChainBreak::Kind::kGivenTwice,
                     item.instanceId, item.label, legOf(state), now});
    }
  } else if (!firstSeen && !received && events_.profit) {
    events_.profit(ProfitRow{item.instanceId, state.label, legOf(state), now});
  }
  // After a break the later leg stands: a second receipt is the acquisition that a later give
  // pairs with.
  state.label = item.label;
  state.epoch = now.epoch;
  state.sequence = ++sequence_;
  state.partner = intern(trade.partner);
  state.held = received;
  state.price = now.price;
}

std::vector<Holding> Ledger::holdings() const {
  std::vector<std::pair<std::uint64_t, const std::pair<const std::string, State>*>> held;
  for (const auto& entry : instances_) {
    if (entry.second.held) held.emplace_back(entry.second.sequence, &entry);
  }
  std::sort(held.begin(), held.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Holding> out;
  out.reserve(held.size());
  for (const auto& [sequence, entry] : held) {
    out.push_back(Holding{entry->first, entry->second.label, legOf(entry->second)});
  }
  return out;
}

}  // namespace barterquill::trades
