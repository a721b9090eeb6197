// The archive as a ledger: each item instance's chain of custody, exact because every trade file
// names the instance ids it moved. Fed trades oldest first, it pairs each receipt of an instance
// with the give that follows it (a profit row), tracks what is still held, finds breaks in a
// chain and the stock the player held before the archive begins.
//
// Costs follow the cost-recovery rule, one rule for every trade. `in` is the costs of the items
// given plus the currency given, `out` the currency received. A trade carries cost only when
// every given item has a cost, all in one currency with the trade's currency, and something was
// given. Then the items received share `in - out` when `in >= out` (the given items' cost passes
// on, nothing is realized), or cost 0 when `out > in`, and `out - in` is realized at that trade.
// A trade that receives no item (a sale) realizes item by item: each given item's share of the
// net currency less its cost, when that cost is in the sale's currency; an item whose cost is in
// another realizes nothing, as a second currency took part. Nothing is ever guessed: an item
// received in a trade that carries no cost has none, and says why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reading/Trade.h"

namespace barterquill::trades {

// Why a leg has no figure: a received item without a cost, or a given item whose trade realized
// nothing for it.
enum class NoCost : std::uint8_t {
  kNone,             // it has its figure
  kOpeningStock,     // an item given was given before it was ever received
  kItemWithoutCost,  // an item given had no cost
  kSecondCurrency,   // a second currency took part
  kGift,             // nothing was given
  // A given item's own: given before it was ever received, held before the archive begins.
  kBeforeArchive,
  // A given item's own: given again with no receipt since its last give.
  kGivenAgain,
};

// What one item cost (received) or fetched (given) in one trade. Several items on one side share
// an amount evenly (the remainder one unit each to the first items), which marks them as split.
struct LegPrice {
  bool priced = false;
  bool split = false;
  std::int32_t currencyId = -1;
  std::int64_t amount = 0;
  // Received: a cost carried through barter from the items given. Given: its cost passed on to
  // the items received, so nothing was realized.
  bool carried = false;
  // Received: net of the currency received. Given: net of the currency given.
  bool netted = false;
  NoCost reason = NoCost::kNone;  // why it is not priced
};

// How a received item's cost was set.
enum class CostBasis : std::uint8_t { kPurchase, kCarried, kNone };
CostBasis costBasis(const LegPrice& cost);
// "purchase", "carried", "none".
std::string_view costBasisText(CostBasis basis);

// The share of `total` that the item at `position` of `count` gets: even, and the remainder one
// unit each to the first items, so the shares add up to `total` exactly (negative totals too).
std::int64_t shareOf(std::int64_t total, std::size_t count, std::size_t position);

// Proceeds less cost, when both are priced in the same currency.
std::optional<std::int64_t> gainOf(const LegPrice& cost, const LegPrice& proceeds);

struct Leg {
  std::uint64_t epoch = 0;
  std::string partner;
  LegPrice price;
};

struct ProfitRow {
  std::string instanceId;
  std::string label;
  Leg acquired;
  Leg disposed;
  std::string disposedGuid;  // the GUID of the trade that gave it, where a carried cost went

  // Proceeds less cost, when both legs are priced in the same currency.
  std::optional<std::int64_t> gain() const;
};

struct Holding {
  std::string instanceId;
  std::string label;
  Leg acquired;
};

// An instance whose first appearance is a give: held before the archive begins.
struct OpeningStock {
  std::string instanceId;
  std::string label;
  Leg firstGiven;
};

// The same instance received twice with no give between, or given twice with no receipt
// between: a trade file is missing or was overwritten.
struct ChainBreak {
  enum class Kind { kReceivedTwice, kGivenTwice };
  Kind kind = Kind::kReceivedTwice;
  std::string instanceId;
  std::string label;
  Leg earlier;
  Leg later;
};

// One item moved by a trade, as the ledger costed it; the trade and item live for the call.
struct ItemMove {
  const Trade* trade = nullptr;
  const Item* item = nullptr;
  bool received = false;
  std::size_t position = 0;  // on its side of the trade
  // Received: what it cost. Given: the cost it was held at (kBeforeArchive when first seen being
  // given, kGivenAgain when given again with no receipt between).
  LegPrice cost;
  LegPrice proceeds;  // given only: what it fetched, or that its cost was carried
};

// What one trade did in one currency: the gain it realized, and the cost it put into holdings
// less the known cost it took out of them.
struct CurrencyEffect {
  std::int32_t currencyId = -1;
  std::int64_t realized = 0;
  std::int64_t heldChange = 0;
};

struct TradeResult {
  const Trade* trade = nullptr;   // lives for the call, as do the effects
  NoCost reason = NoCost::kNone;  // why the trade carried no cost; kNone when it did
  // An item was received again with no give between: the cost of its earlier receipt left the
  // holdings at this trade, unaccounted.
  bool brokeChain = false;
  std::span<const CurrencyEffect> effects;
};

class Ledger {
 public:
  struct Events {
    std::function<void(const ProfitRow&)> profit;       // at each give of a held instance
    std::function<void(const ChainBreak&)> chainBreak;  // as each break is found
    // Optional, so the callers that need only the first two name only them.
    std::function<void(const ItemMove&)> move = nullptr;      // every item, given side first
    std::function<void(const TradeResult&)> trade = nullptr;  // after each trade's items
  };

  Ledger();
  explicit Ledger(Events events);

  // Trades must come in archive order: files by time, trades in file order.
  void add(const Trade& trade);

  std::vector<Holding> holdings() const;  // held at the end, oldest acquisition first
  const std::vector<OpeningStock>& openingStock() const { return opening_; }
  std::size_t instanceCount() const { return instances_.size(); }

 private:
  // Kept small: one per distinct instance, partners interned, texts in the arena.
  struct State {
    std::string_view label;
    std::uint64_t epoch = 0;
    std::uint64_t sequence = 0;  // order of the last leg, for holdings
    std::uint32_t partner = 0;
    bool held = false;
    LegPrice price;  // the cost it is held at
  };
  // A given item of the trade in hand.
  struct Given {
    State* state = nullptr;
    bool paired = false;  // it was held: its give closes a profit row
    Leg acquired;         // when paired
    std::string label;    // when paired: its label when it was acquired
    LegPrice cost;
    LegPrice proceeds;
  };

  std::uint32_t intern(const std::string& partner);
  // The instance's state, added when it is first seen.
  State& stateOf(const std::string& instanceId, bool& firstSeen);
  // A copy of `text` that lives as long as the ledger.
  std::string_view keep(std::string_view text);
  Leg legOf(const State& state) const;
  void give(const Trade& trade, const Item& item, Given& given);
  void receive(const Trade& trade, const Item& item, const LegPrice& cost, bool& brokeChain);
  // The instance's last leg is now this trade's.
  void moved(State& state, const Trade& trade, const Item& item, bool held, const LegPrice& price);
  // Decides what the trade's given items fetched and what its received items cost.
  NoCost settle(const Trade& trade, LegPrice& receivedCost, std::int64_t& receivedTotal);
  void addEffect(std::int32_t currency, std::int64_t realized, std::int64_t heldChange);

  Events events_;
  // One state per instance ever seen, never removed: they and their texts are taken from one
  // arena and given back at once, not allocated and freed one by one.
  std::pmr::monotonic_buffer_resource arena_;
  std::pmr::unordered_map<std::string_view, State> instances_{&arena_};
  std::unordered_map<std::string, std::uint32_t> partnerIds_;
  std::vector<std::string> partners_;
  std::vector<OpeningStock> opening_;
  std::uint64_t sequence_ = 0;
  // Per trade, kept to spare an allocation each.
  std::vector<Given> given_;
  std::vector<CurrencyEffect> effects_;
};

}  // namespace barterquill::trades
