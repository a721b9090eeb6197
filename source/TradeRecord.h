// The watched trade.
#pragma once

#include <cstdint>
#include <string>

#include "TradeLog.h"
#include "pluginsdk/Wrappers.h"

// What the plugin knows of the one trade it watches. The four list fields hold one element per
// item, each a JSON string followed by ", ", so that the writer can put them between brackets
// as they are.
// The fields take the names of the trade file's members they are written to.
// NOLINTBEGIN(readability-identifier-naming)
struct TradeRecord {
  UniqueIDWrapper RemotePlayer;
  std::string LocalProducts;
  std::string LocalInstances;
  std::int32_t LocalCurrencyId = -1;
  std::int32_t LocalCurrencyAmount = 0;
  std::string RemoteProducts;
  std::string RemoteInstances;
  std::int32_t RemoteCurrencyId = -1;
  std::int32_t RemoteCurrencyAmount = 0;
  GUIDWrapper TradeGuid;
  EGuidFormats TradeGuidFormat = EGuidFormats::Digits;
  std::uint64_t TradeStartEpoch = 0;
  std::uint64_t TradeEndEpoch = 0;

  // Gives every field its initial value. Never throws.
  void Reset() noexcept;
};
// NOLINTEND(readability-identifier-naming)

namespace barterquill {

// Appends one list element holding `text` as a JSON string.
void appendTextElement(std::string& list, std::string_view text);
// Appends one list element holding "<lower>-<upper>".
void appendInstanceElement(std::string& list, const ProductInstanceID& id);

}  // namespace barterquill
