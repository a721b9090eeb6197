// What the game and the plugin agree on, for everything around the module: the game functions
// the plugin hooks, the moment trading ended and the name of a trade file (whose parts come from
// the module's TradeFileFormat.h). The module keeps its own copy of the events; tests, tools and
// benchmarks take these, so a new event is added here and there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "TradeFileFormat.h"

namespace simhost::facts {

// What the plugin does when the game runs one of its hooked functions.
enum class EventRole {
  kNameRequest,  // the trade screen asks for the partner's name: watching starts
  kCancel,       // the partner left or the trade failed: the record is reset
  kUpdate,       // the offer changed: the trade's GUID is taken
  kSend,         // the game sends the trade to the back end: the trade file is written
};

struct GameEvent {
  std::string_view name;
  EventRole role;
};

inline constexpr std::string_view kNameRequest =
    "Function TAGame.GFxData_TradeLobby_TA.GetRemotePlayerName";
inline constexpr std::string_view kProfileRemoved =
    "Function TAGame.GFxData_PartyMemberProfile_TA.OnRemoved";
inline constexpr std::string_view kProductUpdate =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradeProductUpdate";
inline constexpr std::string_view kCurrencyUpdate =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradeCurrencyUpdate";
inline constexpr std::string_view kQuantity =
    "Function TAGame.GFxData_TradeLobby_TA.SetTransactionQuantity";
inline constexpr std::string_view kPlayerError =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradePlayerError";
inline constexpr std::string_view kSend =
    "Function TAGame.__OnlineGameParty_TA__SendTradeToBackEnd_0x1."
    "__OnlineGameParty_TA__SendTradeToBackEnd_0x1";

// In the order the plugin hooks them.
inline constexpr std::array<GameEvent, 7> kEvents = {{
    {kNameRequest, EventRole::kNameRequest},
    {kProfileRemoved, EventRole::kCancel},
    {kProductUpdate, EventRole::kUpdate},
    {kCurrencyUpdate, EventRole::kUpdate},
    {kQuantity, EventRole::kUpdate},
    {kPlayerError, EventRole::kCancel},
    {kSend, EventRole::kSend},
}};

// 2023-12-06T11:06:06Z: the game removed player-to-player trading; from this second on the
// plugin refuses to start.
inline constexpr std::int64_t kTradingShutdown = 1701860766;

// "TradeDate_<Unix seconds>.json": the file of the trades that ended in that second.
inline constexpr std::string_view kTradeFilePrefix = barterquill::tradefile::kNamePrefix;
inline constexpr std::string_view kTradeFileSuffix = barterquill::tradefile::kNameSuffix;
inline std::string tradeFileName(std::int64_t unixSeconds) {
  return std::string(kTradeFilePrefix) + std::to_string(unixSeconds) +
         std::string(kTradeFileSuffix);
}

}  // namespace simhost::facts
