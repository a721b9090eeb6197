// The in-memory form of one trade as the plugin's trade file records it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace barterquill::trades {

// One item that changed hands. Both texts hold the file's bytes exactly (after JSON
// unescaping), which need not be valid UTF-8.
struct Item {
  std::string label;
  std::string instanceId;
};

struct Currency {
  std::int32_t id = -1;
  std::int32_t amount = 0;

  // The plugin writes id -1 and amount 0 for a side that gave no currency.
  bool present() const { return id != -1 && amount != 0; }
};

struct TradeSide {
  std::vector<Item> items;
  Currency currency;
};

struct Trade {
  std::string localPlayer;
  std::string partner;
  TradeSide given;     // what the local player gave ("Local..." members)
  TradeSide received;  // what the partner gave ("Remote..." members)
  std::string guid;
  std::string guidFormat;
  std::uint64_t startEpoch = 0;
  std::uint64_t endEpoch = 0;
  // Position in its file: files written in the same second hold several trades.
  std::size_t indexInFile = 0;
  std::size_t countInFile = 1;
};

}  // namespace barterquill::trades
