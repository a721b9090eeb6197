// Test-only source of trade files for the barterquill-trades tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trades_test {

struct FixtureItem {
  std::string label;  // raw bytes, need not be UTF-8
  std::uint64_t idHigh = 0;
  std::uint64_t idLow = 0;

  std::string instanceText() const { return std::to_string(idHigh) + "-" + std::to_string(idLow); }
};

struct FixtureSide {
  std::vector<FixtureItem> items;
  std::int32_t currencyId = -1;  // the plugin's "no currency"
  std::int32_t currencyAmount = 0;
};

// One completed trade, as the game would hand it to the plugin.
struct FixtureTrade {
  std::string localPlayer = "local-id-text";
  std::string partner;
  FixtureSide given;
  FixtureSide received;
  std::uint32_t guid[4] = {1, 2, 3, 4};
  std::uint64_t startEpoch = 0;
  std::uint64_t endEpoch = 0;
  // The second in which the file is written; normally the end time.
  std::optional<std::int64_t> writeEpoch;

  std::int64_t fileEpoch() const {
    return writeEpoch.value_or(static_cast<std::int64_t>(endEpoch));
  }
  std::string guidText() const;
};

// The one place the tests get trade files from: completes `trades` in order into `folder`, so
// trades written in the same second share one file. Returns the files, in order of creation.
// Today it writes the bytes the module writes (JSON-escaped texts, one tab before braces, two
// before members, CR LF line ends on Windows); it is meant to be replaced by a drive of the
// built module through the simulated host.
std::vector<std::filesystem::path> produceTradeFiles(const std::filesystem::path& folder,
                                                     const std::vector<FixtureTrade>& trades);

// "TradeDate_<second>.json".
std::string tradeFileName(std::int64_t epoch);

}  // namespace trades_test
