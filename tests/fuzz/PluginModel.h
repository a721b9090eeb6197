// The model of the plugin: what its record must hold between events, the trade objects the host
// made, and what a completion must log and write. The data folder's part is the model the fault
// table uses too (testsupport::ExpectedFolder).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "TradeModel.h"
#include "simhost/World.h"

namespace fuzz {

// Where the clock stands at the start of every input.
inline constexpr std::int64_t kRunningTime = 1700000000;

struct PluginModel {
  std::filesystem::path host;
  std::filesystem::path dataFolder;
  simhost::PlayerId localPlayer;
  std::map<std::uintptr_t, simhost::Trade> trades;  // every trade object the host holds

  // What the record must hold between events.
  bool watching = false;
  std::uint64_t start = 0;
  std::array<std::uint32_t, 4> guid{};

  testsupport::ExpectedFolder folder;
  // Files planted where a trade file goes, trade files or nearly (also in `folder.foreign`):
  // whether the writer takes one as its own is its choice, but it must either leave it as it is
  // and report the failure, or add the trade so that the file still reads.
  std::set<std::string> planted;

  const simhost::Trade* trade(std::uintptr_t address) const {
    auto it = trades.find(address);
    return it == trades.end() ? nullptr : &it->second;
  }
  // A fresh record: nothing watched.
  void resetRecord() {
    watching = false;
    start = 0;
    guid = {};
  }
};

// What one completion with a usable trade does to the console and the data folder.
struct Completion {
  std::string line;
  std::string fileName;
  std::optional<nlohmann::json> fileAfter;  // the file as it must be once written; none: no file
  bool fullDisk = false;                    // the file is built on /dev/full
  // A planted file stands at the name: `line` is the failure, `loggedLine` the other outcome,
  // and `fileAfter` the file with the trade added, if the planted one reads as trades at all.
  bool planted = false;
  std::string loggedLine;
};

// The completion of `trade` with the clock at `clock`, as the folder stands now.
Completion predictCompletion(const PluginModel& model, const simhost::Trade& trade,
                             std::int64_t clock);

}  // namespace fuzz
