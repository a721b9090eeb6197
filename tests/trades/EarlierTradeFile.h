// Test-only: trade files as the plugin's earlier versions wrote them, labels and ids unescaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trades_test {

struct EarlierItem {
  std::string label;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

struct EarlierTrade {
  std::string localPlayer = "0001000000000001";
  std::vector<EarlierItem> given;
  std::int32_t givenCurrencyId = -1;
  std::int32_t givenCurrencyAmount = 0;
  std::string remotePlayer = "Steam|76561198000000002|0";
  std::vector<EarlierItem> received;
  std::int32_t receivedCurrencyId = -1;
  std::int32_t receivedCurrencyAmount = 0;
  std::string guid = "00000001-00000002-00000003-00000004";
  std::string guidFormat = "EGuidFormats::UniqueObjectGuid";
  std::uint64_t startEpoch = 1700000000;
  std::uint64_t endEpoch = 1700000090;
};

enum class LineEnds { kLf, kWindowsTextMode };

// The earlier writer: each item appends `"label", ` and `"A-B", ` to its side's two list fields;
// a field of four characters or more goes between the brackets without its last two, a shorter
// one as [""]; texts go in unescaped. The stream was opened in text mode, which on Windows stores
// every line feed written, those inside texts too, as CR LF.
inline std::string earlierFile(const EarlierTrade& t, LineEnds ends) {
  const auto lists = [](const std::vector<EarlierItem>& items, std::string& products,
                        std::string& instances) {
    for (const EarlierItem& item : items) {
      products += "\"" + item.label + "\", ";
      instances += "\"" + std::to_string(item.first) + "-" + std::to_string(item.second) + "\", ";
    }
  };
  const auto listLine = [](const char* name, const std::string& field) {
    return std::string("\t\t\"") + name + "\": [" +
           (field.size() < 4 ? std::string("\"\"") : field.substr(0, field.size() - 2)) + "],\n";
  };
  std::string localProducts, localInstances, remoteProducts, remoteInstances;
  lists(t.given, localProducts, localInstances);
  lists(t.received, remoteProducts, remoteInstances);
  std::string text = "[\n\t{\n";
  text += "\t\t\"LocalPlayer\": \"" + t.localPlayer + "\",\n";
  text += listLine("LocalProducts", localProducts);
  text += listLine("LocalInstances", localInstances);
  text += "\t\t\"LocalCurrencyId\": " + std::to_string(t.givenCurrencyId) + ",\n";
  text += "\t\t\"LocalCurrencyAmount\": " + std::to_string(t.givenCurrencyAmount) + ",\n";
  text += "\t\t\"RemotePlayer\": \"" + t.remotePlayer + "\",\n";
  text += listLine("RemoteProducts", remoteProducts);
  text += listLine("RemoteInstances", remoteInstances);
  text += "\t\t\"RemoteCurrencyId\": " + std::to_string(t.receivedCurrencyId) + ",\n";
  text += "\t\t\"RemoteCurrencyAmount\": " + std::to_string(t.receivedCurrencyAmount) + ",\n";
  text += "\t\t\"TradeGuid\": \"" + t.guid + "\",\n";
  text += "\t\t\"TradeGuidFormat\": \"" + t.guidFormat + "\",\n";
  text += "\t\t\"TradeStartEpoch\": \"" + std::to_string(t.startEpoch) + "\",\n";
  text += "\t\t\"TradeEndEpoch\": \"" + std::to_string(t.endEpoch) + "\"\n";
  text += "\t}\n]\n";
  if (ends == LineEnds::kLf) return text;
  std::string stored;
  for (const char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

}  // namespace trades_test
