// The archive as a ledger: each item instance's chain of custody, exact because every trade file
// names the instance ids it moved. Fed trades oldest first, it pairs each receipt of an instance
// with the give that follows it (a profit row), tracks what is still held, finds breaks in a
// chain and the stock the player held before the archive begins.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reading/Trade.h"

namespace barterquill::trades {

// What one item cost or fetched in one trade. A leg is priced only when the other side of its
// trade is currency alone; several items against currency share it evenly (the remainder goes
// one unit each to the first items), which marks them as split. Anything else, items against
// items or against nothing, is unpriced: never guessed.
struct LegPrice {
  bool priced = false;
  bool split = false;
  std::int32_t currencyId = -1;
  std::int64_t amount = 0;
};

// The price of the item at `position` on the `received` (or given) side of `trade`.
LegPrice legPrice(const Trade& trade, bool received, std::size_t position);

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

class Ledger {
 public:
  struct Events {
    std::function<void(const ProfitRow&)> profit;       // at each give of a held instance
    std::function<void(const ChainBreak&)> chainBreak;  // as each break is found
  };

  explicit Ledger(Events events = {});

  // Trades must come in archive order: files by time, trades in file order.
  void add(const Trade& trade);

  std::vector<Holding> holdings() const;  // held at the end, oldest acquisition first
  const std::vector<OpeningStock>& openingStock() const { return opening_; }
  std::size_t instanceCount() const { return instances_.size(); }

 private:
  // Kept small: one per distinct instance, partners interned.
  struct State {
    std::string label;
    std::uint64_t epoch = 0;
    std::uint64_t sequence = 0;  // order of the last leg, for holdings
    std::uint32_t partner = 0;
    bool held = false;
    LegPrice price;
  };

  std::uint32_t intern(const std::string& partner);
  Leg legOf(const State& state) const;
  void move(const Trade& trade, const Item& item, bool received, std::size_t position);

  Events events_;
  std::unordered_map<std::string, State> instances_;
  std::unordered_map<std::string, std::uint32_t> partnerIds_;
  std::vector<std::string> partners_;
  std::vector<OpeningStock> opening_;
  std::uint64_t sequence_ = 0;
};

}  // namespace barterquill::trades
