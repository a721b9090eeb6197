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
#include <utility>
#include <variant>
#include <vector>

#include "ledger/Trade.h"

namespace barterquill::trades {

// Why a trade carried no cost: then its received items have none, and its given items realized
// nothing.
enum class TradeNoCost : std::uint8_t {
  kOpeningStock,     // an item given was given before it was ever received
  kItemWithoutCost,  // an item given had no cost
  kSecondCurrency,   // a second currency took part
  kGift,             // nothing was given
};

// Why a given item had no cost of its own to give, whatever its trade.
enum class ItemNoCost : std::uint8_t {
  kBeforeArchive,  // given before it was ever received: held before the archive begins
  kGivenAgain,     // given again with no receipt since its last give
};

// Why a leg has no figure: its trade's reason, or the item's own.
using NoCost = std::variant<TradeNoCost, ItemNoCost>;

// A set of callables as one visitor: `std::visit(Overloaded{[](A) {}, [](B) {}}, v)`. Without a
// catch-all, a visit that misses an alternative does not compile.
template <class... Callables>
struct Overloaded : Callables... {
  using Callables::operator()...;
};
template <class... Callables>
Overloaded(Callables...) -> Overloaded<Callables...>;

// A figure in one currency: what a received item cost, or what a given item fetched. Several
// items on one side share an amount evenly (the remainder one unit each to the first items),
// which marks them as split.
struct Priced {
  // mutate: equivalent constant: every Priced the ledger makes (a sale's proceeds, a barter's cost
  //   and proceeds) gives its amount
  std::int64_t amount = 0;
  // mutate: equivalent constant: every Priced the ledger makes (a sale's proceeds, a barter's cost
  //   and proceeds) gives its currency
  std::int32_t currencyId = -1;
  // mutate: equivalent constant: every Priced the ledger makes (a sale's proceeds, a barter's cost
  //   and proceeds) says whether it was split
  bool split = false;
  // Received: net of the currency received. Given: net of the currency given.
  bool netted = false;
  // Received only: the cost came through barter from the items given (its basis is "carried"),
  // not from currency alone.
  bool fromBarter = false;

  bool operator==(const Priced&) const = default;
};

// A given item whose cost passed on to the items received in its place: it realized nothing.
struct CarriedOn {
  bool operator==(const CarriedOn&) const = default;
};

// No figure, and why.
struct Unpriced {
  NoCost reason;

  bool operator==(const Unpriced&) const = default;
};

// What one item cost (received) or fetched (given) in one trade: exactly one of the three. There
// is no default: every leg the ledger makes says which it is. A reader that tells the three apart
// does so through visit(), so that a fourth case fails to compile wherever one is not handled;
// priced(), carriedOn() and unpriced() answer one question each.
class LegPrice {
 public:
  LegPrice(Priced priced) : value_(priced) {}        // NOLINT: a figure is a leg's price
  LegPrice(CarriedOn carried) : value_(carried) {}   // NOLINT
  LegPrice(Unpriced unpriced) : value_(unpriced) {}  // NOLINT

  // The figure, or nullptr when there is none.
  const Priced* priced() const { return std::get_if<Priced>(&value_); }
  bool carriedOn() const { return std::holds_alternative<CarriedOn>(value_); }
  // Why there is no figure, or nullptr for a figure or a cost carried on.
  const Unpriced* unpriced() const { return std::get_if<Unpriced>(&value_); }
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return std::visit(std::forward<Visitor>(visitor), value_);
  }

  bool operator==(const LegPrice&) const = default;

 private:
  std::variant<Priced, CarriedOn, Unpriced> value_;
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

// One move of an item. Its price: in a profit row, what the acquisition cost and what the
// disposal fetched; in a holding, a chain break or opening stock, the cost the item had at that
// move (a give before any receipt has none: ItemNoCost::kBeforeArchive; a give again,
// ItemNoCost::kGivenAgain).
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
  // Received: what it cost. Given: the cost it was held at (ItemNoCost::kBeforeArchive when first
  // seen being given, ItemNoCost::kGivenAgain when given again with no receipt between).
  LegPrice cost;
  // Given: what it fetched, or that its cost was carried on. Received: none, as nothing left.
  std::optional<LegPrice> proceeds;
};

// What one trade did in one currency: the gain it realized, and the cost it put into holdings
// less the known cost it took out of them.
struct CurrencyEffect {
  // mutate: equivalent constant: every Priced the ledger makes (a sale's proceeds, a barter's cost
  //   and proceeds) gives its currency
  std::int32_t currencyId = -1;
  std::int64_t realized = 0;
  std::int64_t heldChange = 0;
};

struct TradeResult {
  const Trade* trade = nullptr;       // lives for the call, as do the effects
  std::optional<TradeNoCost> reason;  // why the trade carried no cost; nullopt when it did
  // An item was received again with no give between: the cost of its earlier receipt left the
  // holdings at this trade, unaccounted.
  // mutate: equivalent constant: the ledger builds every TradeResult with brokeChain given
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
    // The cost it is held at; once given, the cost it had when given.
    LegPrice price;
  };
  // A given item of the trade in hand.
  struct Given {
    LegPrice cost;  // the cost it was held at, or why it had none
    // When it was held and profit rows are asked for: its receipt, which its give pairs with,
    // and its label then.
    std::optional<Leg> acquired;
    std::string label;
  };

  std::uint32_t intern(const std::string& partner);
  // The instance's state; nullptr when it was never seen.
  State* find(const std::string& instanceId);
  // A copy of `text` that lives as long as the ledger.
  std::string_view keep(std::string_view text);
  Leg legOf(const State& state) const;
  Given give(const Trade& trade, const Item& item);
  // The given item at `position` of the trade in hand fetched `proceeds`: its effects, its profit
  // row and its move.
  void closeGive(const Trade& trade, std::size_t position, const LegPrice& proceeds);
  // Takes a received item in at `cost`. Returns the cost of an earlier receipt of it that no give
  // followed: that cost left the holdings with no trade to account for it.
  std::optional<Priced> receive(const Trade& trade, const Item& item, const LegPrice& cost);
  // The instance's last leg is now this trade's (`state` nullptr: it is first seen).
  void moved(State* state, const Trade& trade, const Item& item, bool held, const LegPrice& price);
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
