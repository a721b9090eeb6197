// The game's event names and the plugin's fixed console lines, as tests, the fuzzer and the
// benchmarks expect them.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

namespace events {
inline const std::string kAccept = "Function TAGame.GFxData_TradeLobby_TA.GetRemotePlayerName";
inline const std::string kProfileRemoved =
    "Function TAGame.GFxData_PartyMemberProfile_TA.OnRemoved";
inline const std::string kProductUpdate =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradeProductUpdate";
inline const std::string kCurrencyUpdate =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradeCurrencyUpdate";
inline const std::string kQuantity = "Function TAGame.GFxData_TradeLobby_TA.SetTransactionQuantity";
inline const std::string kPlayerError =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradePlayerError";
inline const std::string kVerify =
    "Function TAGame.__OnlineGameParty_TA__SendTradeToBackEnd_0x1."
    "__OnlineGameParty_TA__SendTradeToBackEnd_0x1";
// In the order the plugin hooks them.
inline const std::vector<std::string> kAll = {
    kAccept, kProfileRemoved, kProductUpdate, kCurrencyUpdate, kQuantity, kPlayerError, kVerify};
}  // namespace events

namespace lines {
inline const std::string kRefusal =
    "(onLoad) Error: This plugin is no longer functional due to Epic Games removing player to "
    "player trading!";
inline const std::string kInvalidWrapper =
    "(TradeVerify) Error: Invalid wrapper! Please contact Quorvane with any information about "
    "your trade!";
inline const std::string kInvalidGuid =
    "(LogTrade) Warning: TradeId is invalid! Please contact Quorvane with any information about "
    "your trade!";
inline const std::string kNoFolder =
    "(LogTrade) Error: Failed to log trade, data folder does not exist!";
}  // namespace lines

}  // namespace testsupport
