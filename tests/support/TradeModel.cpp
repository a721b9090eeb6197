#include "TradeModel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "TradeFileFormat.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Each byte as the code point of the same value, so that any bytes read as valid UTF-8 and
// the JSON structure, which is all ASCII, stays as it is.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | byte >> 6));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// The inverse of latin1ToUtf8. A code point above 0xFF can only come from a \u escape (the
// writer never makes one, but a planted file may hold one): it keeps its UTF-8 bytes.
std::optional<std::string> utf8ToLatin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(text[i]);
    } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
      out.push_back(
          static_cast<char>((byte & 0x03) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      if (i + length > text.size()) return std::nullopt;
      out.append(text.substr(i, length));
      i += length - 1;
    }
  }
  return out;
}

// utf8ToLatin1 on every string of `value`.
bool bytesFromLatin1(json& value) {
  if (value.is_string()) {
    auto bytes = utf8ToLatin1(value.get_ref<const std::string&>());
    if (!bytes) return false;
    value = *bytes;
    return true;
  }
  if (value.is_structured()) {
    for (auto& element : value) {
      if (!bytesFromLatin1(element)) return false;
    }
  }
  return true;
}

std::string show(const json& value) {
  return value.dump(1, '\t', false, json::error_handler_t::replace);
}

// One side's four members: the local player's (`local`) or the partner's.
void addSide(json& object, bool local, const std::vector<simhost::Product>& products,
             const std::vector<simhost::Currency>& currency) {
  namespace member = barterquill::tradefile;
  json labels = json::array();
  json instances = json::array();
  for (const simhost::Product& product : products) {
    if (!product.valid) continue;
    labels.push_back(product.label);
    instances.push_back(std::to_string(product.lowerBits) + "-" +
                        std::to_string(product.upperBits));
  }
  if (labels.empty()) labels.push_back("");
  if (instances.empty()) instances.push_back("");
  object[local ? member::kLocalProducts : member::kRemoteProducts] = labels;
  object[local ? member::kLocalInstances : member::kRemoteInstances] = instances;
  object[local ? member::kLocalCurrencyId : member::kRemoteCurrencyId] =
      currency.empty() ? -1 : currency.front().id;
  object[local ? member::kLocalCurrencyAmount : member::kRemoteCurrencyAmount] =
      currency.empty() ? 0 : currency.front().amount;
}

}  // namespace

std::string tradeFileName(std::int64_t unixSeconds) {
  return barterquill::tradefile::kNamePrefix + std::to_string(unixSeconds) +
         barterquill::tradefile::kNameSuffix;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      point = lead & 0x07u;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3Fu);
    }
    constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::optional<json> readTradeFile(const fs::path& path) {
  json parsed = json::parse(latin1ToUtf8(readBytes(path)), nullptr, false);
  if (parsed.is_discarded() || !bytesFromLatin1(parsed)) return std::nullopt;
  return parsed;
}

std::string guidText(const std::array<std::uint32_t, 4>& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", guid[0], guid[1], guid[2], guid[3]);
  return text;
}

json expectedTradeObject(const std::string& localPlayerId, const simhost::Trade& trade,
                         const std::array<std::uint32_t, 4>& guid, std::uint64_t startSecond,
                         std::int64_t endSecond) {
  json object = json::object();
  namespace member = barterquill::tradefile;
  object[member::kLocalPlayer] = localPlayerId;
  addSide(object, true, trade.sending, trade.sendingCurrency);
  object[member::kRemotePlayer] = trade.partner.str;
  addSide(object, false, trade.receiving, trade.receivingCurrency);
  object[member::kTradeGuid] = guidText(guid);
  object[member::kTradeGuidFormat] = "EGuidFormats::UniqueObjectGuid";
  object[member::kTradeStartEpoch] = std::to_string(startSecond);
  // The plugin writes no trade that ends before 1970.
  object[member::kTradeEndEpoch] = std::to_string(endSecond);
  return object;
}

std::string tradeArrayProblem(const json& file) {
  namespace member = barterquill::tradefile;
  if (!file.is_array() || file.empty()) return "not an array of trades";
  for (const json& trade : file) {
    if (!trade.is_object()) return "an element is no object";
    for (const char* name : {member::kLocalPlayer, member::kRemotePlayer, member::kTradeGuid,
                             member::kTradeGuidFormat}) {
      if (!trade.contains(name) || !trade[name].is_string())
        return std::string(name) + " is no text";
    }
    for (const char* name : {member::kLocalCurrencyId, member::kLocalCurrencyAmount,
                             member::kRemoteCurrencyId, member::kRemoteCurrencyAmount}) {
      if (!trade.contains(name) || !trade[name].is_number_integer()) {
        return std::string(name) + " is no whole number";
      }
      const bool fits = trade[name].is_number_unsigned()
                            ? trade[name].get<std::uint64_t>() <= 2147483647u
                            : trade[name].get<std::int64_t>() >= -2147483648LL &&
                                  trade[name].get<std::int64_t>() <= 2147483647;
      if (!fits) return std::string(name) + " is past 32 bits";
    }
    for (const char* name : {member::kTradeStartEpoch, member::kTradeEndEpoch}) {
      if (!trade.contains(name) || !trade[name].is_string())
        return std::string(name) + " is no text";
      const std::string& digits = trade[name].get_ref<const std::string&>();
      if (digits.empty() || digits.size() > 19 ||
          digits.find_first_not_of("0123456789") != std::string::npos ||
          (digits.size() == 19 && digits > "9223372036854775807")) {
        return std::string(name) + " is no time from 1970 on";
      }
    }
    const auto listLength = [&](const char* name) -> long {
      if (!trade.contains(name) || !trade[name].is_array()) return -1;
      for (const json& element : trade[name]) {
        if (!element.is_string()) return -1;
      }
      return static_cast<long>(trade[name].size());
    };
    const long localProducts = listLength(member::kLocalProducts);
    const long remoteProducts = listLength(member::kRemoteProducts);
    if (localProducts < 1 || localProducts != listLength(member::kLocalInstances)) {
      return "the local lists do not pair";
    }
    if (remoteProducts < 1 || remoteProducts != listLength(member::kRemoteInstances)) {
      return "the remote lists do not pair";
    }
  }
  return "";
}

void ExpectedFolder::clear() {
  tradeFiles.clear();
  foreign.clear();
  fullDisks.clear();
}

std::string ExpectedFolder::problem(const fs::path& dataFolder) const {
  std::error_code ec;
  if (!fs::is_directory(dataFolder, ec)) {
    return tradeFiles.empty() ? "" : "trade files expected in a folder that is gone";
  }
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(dataFolder, ec)) {
    present.push_back(entry.path().filename().string());
  }
  if (ec) return "the data folder cannot be listed";
  for (const std::string& name : present) {
    const fs::path path = dataFolder / name;
    if (fullDisks.count(name) != 0) {
      if (!fs::is_symlink(path)) return "a link not ours was changed: " + name;
      continue;
    }
    if (auto it = foreign.find(name); it != foreign.end()) {
      if (it->second) {
        if (!fs::is_regular_file(path) || readBytes(path) != *it->second) {
          return "a file not ours was changed: " + name;
        }
      } else if (!fs::is_directory(path)) {
        return "a folder not ours was changed: " + name;
      }
      continue;
    }
    auto it = tradeFiles.find(name);
    if (it == tradeFiles.end()) return "unexpected file in the data folder: " + name;
    const std::string bytes = readBytes(path);
    json parsed = json::parse(latin1ToUtf8(bytes), nullptr, false);
    if (parsed.is_discarded()) return name + " is no JSON:\n" + bytes;
    if (!bytesFromLatin1(parsed)) return name + " holds text the JSON reader cut short";
    if (parsed != it->second) {
      return name + " differs.\nexpected:\n" + show(it->second) + "\nfound:\n" + show(parsed);
    }
    if (validUtf8(bytes)) {
      // With UTF-8 texts the file is JSON as a strict reader takes it.
      const json strict = json::parse(bytes, nullptr, false);
      if (strict.is_discarded() || strict != it->second) return name + " fails a strict reader";
    }
  }
  for (const auto& entry : tradeFiles) {
    if (std::find(present.begin(), present.end(), entry.first) == present.end()) {
      return "trade file lost: " + entry.first;
    }
  }
  for (const auto& entry : foreign) {
    if (std::find(present.begin(), present.end(), entry.first) == present.end()) {
      return "an entry not ours was removed: " + entry.first;
    }
  }
  for (const std::string& name : fullDisks) {
    if (std::find(present.begin(), present.end(), name) == present.end()) {
      return "a link not ours was removed: " + name;
    }
  }
  return "";
}

}  // namespace testsupport
