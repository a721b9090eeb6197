#include "TradeFixture.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

namespace trades_test {
namespace {

#ifdef _WIN32
constexpr char kLineEnd[] = "\r\n";  // the module's text-mode stream on Windows
#else
constexpr char kLineEnd[] = "\n";
#endif

std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", b);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string listText(const std::vector<std::string>& elements) {
  if (elements.empty()) return "[\"\"]";
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(elements[i]);
  }
  return out + "]";
}

std::string objectText(const FixtureTrade& t) {
  std::vector<std::string> lines;
  const auto side = [&](const char* prefix, const FixtureSide& s) {
    std::vector<std::string> labels, ids;
    for (const auto& item : s.items) {
      labels.push_back(item.label);
      ids.push_back(item.instanceText());
    }
    lines.push_back(std::string("\t\t\"") + prefix + "Products\": " + listText(labels) + ",");
    lines.push_back(std::string("\t\t\"") + prefix + "Instances\": " + listText(ids) + ",");
    lines.push_back(std::string("\t\t\"") + prefix +
                    "CurrencyId\": " + std::to_string(s.currencyId) + ",");
    lines.push_back(std::string("\t\t\"") + prefix +
                    "CurrencyAmount\": " + std::to_string(s.currencyAmount) + ",");
  };
  lines.push_back("\t{");
  lines.push_back("\t\t\"LocalPlayer\": " + quoted(t.localPlayer) + ",");
  side("Local", t.given);
  lines.push_back("\t\t\"RemotePlayer\": " + quoted(t.partner) + ",");
  side("Remote", t.received);
  lines.push_back("\t\t\"TradeGuid\": \"" + t.guidText() + "\",");
  lines.push_back("\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",");
  lines.push_back("\t\t\"TradeStartEpoch\": \"" + std::to_string(t.startEpoch) + "\",");
  lines.push_back("\t\t\"TradeEndEpoch\": \"" + std::to_string(t.endEpoch) + "\"");
  std::string text;
  for (const auto& line : lines) text += line + kLineEnd;
  return text + "\t}";
}

}  // namespace

std::string FixtureTrade::guidText() const {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", guid[0], guid[1], guid[2], guid[3]);
  return text;
}

std::string tradeFileName(std::int64_t epoch) {
  return "TradeDate_" + std::to_string(epoch) + ".json";
}

std::vector<std::filesystem::path> produceTradeFiles(const std::filesystem::path& folder,
                                                     const std::vector<FixtureTrade>& trades) {
  std::filesystem::create_directories(folder);
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::vector<const FixtureTrade*>> bySecond;
  for (const auto& trade : trades) {
    auto& group = bySecond[trade.fileEpoch()];
    if (group.empty()) order.push_back(trade.fileEpoch());
    group.push_back(&trade);
  }
  std::vector<std::filesystem::path> files;
  for (const std::int64_t second : order) {
    std::string text = std::string("[") + kLineEnd;
    const auto& group = bySecond[second];
    for (std::size_t i = 0; i < group.size(); ++i) {
      text += objectText(*group[i]) + (i + 1 < group.size() ? "," : "") + kLineEnd;
    }
    text += std::string("]") + kLineEnd;
    const auto path = folder / tradeFileName(second);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
    files.push_back(path);
  }
  return files;
}

}  // namespace trades_test
