// What the game and the plugin agree on, for everything around the module: the game functions
// the plugin hooks and the moment trading ended. The module keeps its own copy of the events;
// tests, tools and benchmarks take these, so a new event is added here and there. The trade
// file's name is the module's own (TradeFileFormat.h), included directly by whoever needs it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

}  // namespace simhost::facts
