// Where each member of a trade file (tradefile::kMembers) is kept in a Trade, by its side and
// field: the one mapping both readers of a trade file use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "TradeFileFormat.h"
#include "ledger/Trade.h"

namespace barterquill::trades {

inline TradeSide& sideOf(Trade& trade, const tradefile::Member& member) {
  return member.side == tradefile::Side::kLocal ? trade.given : trade.received;
}

// A text member's place: a player's id, the GUID or its layout's name.
inline std::string& textOf(Trade& trade, const tradefile::Member& member) {
  switch (member.field) {
    case tradefile::Field::kPlayer:
      return member.side == tradefile::Side::kLocal ? trade.localPlayer : trade.partner;
    case tradefile::Field::kGuid:
      return trade.guid;
    case tradefile::Field::kGuidFormat:
      return trade.guidFormat;
    // Not text: the table gives these another kind (tradefile::eachKindFits).
    case tradefile::Field::kProducts:
    case tradefile::Field::kInstances:
    case tradefile::Field::kCurrencyId:
    case tradefile::Field::kCurrencyAmount:
    case tradefile::Field::kStartEpoch:
    case tradefile::Field::kEndEpoch:
      break;
  }
  throw std::logic_error("not a text member");
}

inline std::int32_t& numberOf(Trade& trade, const tradefile::Member& member) {
  Currency& currency = sideOf(trade, member).currency;
  return member.field == tradefile::Field::kCurrencyId ? currency.id : currency.amount;
}

inline std::uint64_t& epochOf(Trade& trade, const tradefile::Member& member) {
  return member.field == tradefile::Field::kStartEpoch ? trade.startEpoch : trade.endEpoch;
}

// A list member's place among the four lists a reader holds until it pairs them into items:
// the local labels, the local ids, the partner's labels, the partner's ids.
inline constexpr std::size_t kLocalLabels = 0, kLocalIds = 1, kRemoteLabels = 2, kRemoteIds = 3;
inline std::size_t listOf(const tradefile::Member& member) {
  return (member.side == tradefile::Side::kLocal ? kLocalLabels : kRemoteLabels) +
         (member.field == tradefile::Field::kInstances ? 1 : 0);
}

}  // namespace barterquill::trades
