// Totals over trades and profit rows, and the texts of amounts and labels, as every command and
// the page show them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/Ledger.h"
#include "ledger/Trade.h"

namespace barterquill::trades {

// How an amount's digits are written: plain, as the terminal and the machine forms write them,
// or grouped by thousands for the page. The mark between groups is a narrow no-break space
// (U+202F), which no reader takes for a decimal mark, whichever their locale uses.
enum class Digits { kPlain, kGrouped };

// "1015183", or "1 015 183" grouped; "-" before a negative amount.
std::string amountDigits(std::int64_t amount, Digits digits = Digits::kPlain);
// "13 x 250": an amount of currency id 13.
std::string amountText(std::int32_t currencyId, std::int64_t amount,
                       Digits digits = Digits::kPlain);
// The same for a side's currency; "-" for none.
std::string currencyText(const Currency& currency);
// Amounts per currency id: "13 x 250, 14 x 5"; "-" for none.
std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals,
                           Digits digits = Digits::kPlain);
// A leg's amount ("13 x 100"); "carried" for a given item whose cost passed on; "-" for none.
// The amount cells of every command and the page's figures.
std::string priceText(const LegPrice& price, Digits digits = Digits::kPlain);
// A leg in one cell, as the page's tables show it: "13 x 34 (carried, split, net)", "carried",
// or why it has no figure in words.
std::string legCellText(const LegPrice& price, Digits digits);
// Why a leg has no figure, in words ("no cost: a gift (nothing was given for it)").
std::string_view noCostText(const NoCost& reason);
// Why a trade carried no cost, in words.
std::string_view tradeNoCostText(TradeNoCost reason);
// The marks of a received item's cost: "split", "net of currency received" and why it has none,
// joined by "; ".
std::string costNote(const LegPrice& cost);
// The same for a profit row: its cost's marks, then what became of it when given (split, net of
// currency given, carried to the trade `guid`, or why it realized nothing).
std::string profitNote(const LegPrice& cost, const LegPrice& proceeds, std::string_view guid);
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
// Unpriced: a row without a cost, or given in a trade that realized nothing for it; carried: a
// row whose cost passed on to what it was swapped for.
struct GainTotals {
  std::int64_t gain = 0;
  std::uint64_t rows = 0;
  std::uint64_t unpriced = 0;
  std::uint64_t split = 0;
  std::uint64_t carried = 0;
};

class GainTally {
 public:
  void add(const ProfitRow& row);
  const std::map<std::optional<std::int32_t>, GainTotals>& totals() const { return totals_; }

 private:
  std::map<std::optional<std::int32_t>, GainTotals> totals_;
};

// The cost of what is held, per currency id: the total, the items and those whose cost was
// carried through barter; items without a cost count under no currency (nullopt).
struct HeldTotals {
  std::int64_t cost = 0;
  std::uint64_t items = 0;
  std::uint64_t carried = 0;
};

class HeldTally {
 public:
  void add(const Holding& held);
  const std::map<std::optional<std::int32_t>, HeldTotals>& totals() const { return totals_; }

 private:
  std::map<std::optional<std::int32_t>, HeldTotals> totals_;
};

// One currency's totals over a set of trades, which reconcile:
// received - given = realized - held + moved.
struct CurrencyBalance {
  std::int64_t received = 0;
  std::int64_t given = 0;
  std::int64_t realized = 0;  // gain realized at these trades
  // The cost these trades put into holdings, less the known cost they took out: over the whole
  // archive, the cost of what is held now.
  std::int64_t held = 0;
  // What the trades that carried no cost moved: currency received, less currency given, less
  // the known costs of the items given into them (less what they realized item by item).
  std::int64_t moved = 0;

  std::int64_t net() const { return received - given; }
};

// A trade that carried no cost, or that broke an item's chain, and what it moved per currency
// (the currencies it moved nothing of are left out).
struct NoCostTrade {
  std::uint64_t epoch = 0;
  std::string partner;
  std::string guid;
  std::optional<TradeNoCost> reason;  // nullopt: listed only for the broken chain
  bool brokeChain = false;
  std::vector<std::pair<std::int32_t, std::int64_t>> moved;
};

// Why a listed trade moved currency without a cost, in words.
std::string noCostTradeText(const NoCostTrade& trade);

// The ledger's trades (Ledger::Events::trade) added up per currency, naming the trades that
// carried no cost.
class Reconciliation {
 public:
  void add(const TradeResult& result);
  const std::map<std::int32_t, CurrencyBalance>& balances() const { return balances_; }
  const std::vector<NoCostTrade>& noCostTrades() const { return noCost_; }

 private:
  std::map<std::int32_t, CurrencyBalance> balances_;
  std::vector<NoCostTrade> noCost_;
  std::vector<std::pair<std::int32_t, std::int64_t>>
      moved_;  // per trade, kept to spare allocations
};

}  // namespace barterquill::trades
