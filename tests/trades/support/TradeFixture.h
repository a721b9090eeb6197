// Test-only source of trade files for the barterquill-trades tests: the built module writes
// them, loaded into the simulated host and led through each trade's game events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ledger/Trade.h"

namespace trades_test {

struct FixtureItem {
  std::string label;  // raw bytes, need not be UTF-8
  // The two halves of the item's instance id; the module writes them "lower-upper".
  std::uint64_t lowerBits = 0;
  std::uint64_t upperBits = 0;

  std::string instanceText() const {
    return std::to_string(lowerBits) + "-" + std::to_string(upperBits);
  }
};

struct FixtureSide {
  std::vector<FixtureItem> items;
  std::int32_t currencyId = -1;  // -1 and 0: the side offers no currency
  std::int32_t currencyAmount = 0;
};

// One completed trade, as the game hands it to the plugin.
struct FixtureTrade {
  std::string localPlayer = "local-id-text";
  std::string partner;
  FixtureSide given;
  FixtureSide received;
  std::uint32_t guid[4] = {1, 2, 3, 4};
  // When the partner's name was asked for; 0: the plugin never saw the trade start (it was
  // loaded part-way through), so no name request is sent and the module records no start.
  std::uint64_t startEpoch = 0;
  // When the trade was sent; the module names its file after this second.
  std::uint64_t endEpoch = 0;

  std::string guidText() const;
};

// The fixture trade that the module writes back as `trade`, whose instance ids must have the
// form "lower-upper" and whose GUID the form of guidText().
FixtureTrade fixtureOf(const barterquill::trades::Trade& trade);
std::vector<FixtureTrade> fixturesOf(const std::vector<barterquill::trades::Trade>& trades);

// `<host>/data/Barterquill`: the module's data folder in the host folder `host`.
std::filesystem::path dataFolderOf(const std::filesystem::path& host);

// The one place the tests get trade files from. Loads the built module into a fresh simulated
// host whose data folder is `folder` (which must be `<host>/data/Barterquill`) and completes
// `trades` in order: the name request at the start time, an offer update, the completion at the
// end time. Trades that end in the same second share one file, as the module writes them.
// Returns the files, in order of creation. Throws when the module does not report each file
// written, or leaves a handle alive once unloaded.
std::vector<std::filesystem::path> produceTradeFiles(const std::filesystem::path& folder,
                                                     const std::vector<FixtureTrade>& trades);

// A fresh, empty data folder `<host>/data/Barterquill`: whatever was at `host` is removed first.
std::filesystem::path freshDataFolder(const std::filesystem::path& host);

// The archive of `trades`, as the module writes it, in a fresh data folder of the host folder
// `host` (produceTradeFiles); returns the data folder.
std::filesystem::path writeArchive(const std::filesystem::path& host,
                                   const std::vector<FixtureTrade>& trades);
std::filesystem::path writeArchive(const std::filesystem::path& host,
                                   const std::vector<barterquill::trades::Trade>& trades);

// "TradeDate_<second>.json".
std::string tradeFileName(std::int64_t epoch);

}  // namespace trades_test
