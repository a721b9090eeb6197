// The game's event names (from simhost/GameFacts.h) under the names tests and benchmarks use,
// and the plugin's fixed console lines as tests, the fuzzer and the benchmarks expect them.
#pragma once

#include <string>
#include <vector>

#include "simhost/GameFacts.h"

namespace testsupport {

namespace events {
inline const std::string kAccept{simhost::facts::kNameRequest};
inline const std::string kProfileRemoved{simhost::facts::kProfileRemoved};
inline const std::string kProductUpdate{simhost::facts::kProductUpdate};
inline const std::string kCurrencyUpdate{simhost::facts::kCurrencyUpdate};
inline const std::string kQuantity{simhost::facts::kQuantity};
inline const std::string kPlayerError{simhost::facts::kPlayerError};
inline const std::string kVerify{simhost::facts::kSend};
// In the order the plugin hooks them.
inline const std::vector<std::string> kAll = [] {
  std::vector<std::string> names;
  for (const simhost::facts::GameEvent& event : simhost::facts::kEvents) {
    names.emplace_back(event.name);
  }
  return names;
}();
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
inline const std::string kClockBefore1970 =
    "(LogTrade) Error: Failed to log trade, the clock was set before 1970!";
}  // namespace lines

}  // namespace testsupport
