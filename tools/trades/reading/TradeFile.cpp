#include "reading/TradeFile.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "reading/ByteText.h"
#include "toolcommon/JsonError.h"

namespace barterquill::trades {
namespace {

using Json = nlohmann::json;

struct ObjectReader {
  const Json& object;
  bool shielded;
  std::string prefix;  // "trade 2: " in a file of several trades
  std::vector<std::string>& problems;

  const Json* member(const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) {
      problems.push_back(prefix + "lacks member \"" + name + "\"");
      return nullptr;
    }
    return &*it;
  }

  void wrongType(const char* name, const char* expected) {
    problems.push_back(prefix + "member \"" + name + "\" is not " + expected);
  }

  std::string bytesOf(const Json& value) const {
    const auto& text = value.get_ref<const std::string&>();
    return shielded ? unshieldBytes(text) : text;
  }

  void text(const char* name, std::string& out) {
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_string()) return wrongType(name, "a string");
    out = bytesOf(*value);
  }

  void list(const char* name, std::vector<std::string>& out, bool& ok) {
    ok = false;
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_array()) return wrongType(name, "a list");
    for (const Json& element : *value) {
      if (!element.is_string()) return wrongType(name, "a list of strings");
      out.push_back(bytesOf(element));
    }
    ok = true;
  }

  void integer(const char* name, std::int32_t& out) {
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_number_integer()) return wrongType(name, "a whole number");
    const bool fits =
        value->is_number_unsigned()
            ? value->get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
            : value->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                  value->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) return wrongType(name, "a 32-bit whole number");
    out = value->get<std::int32_t>();
  }

  void epoch(const char* name, std::uint64_t& out) {
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_string()) return wrongType(name, "a decimal string");
    const auto& digits = value->get_ref<const std::string&>();
    const char* end = digits.data() + digits.size();
    const auto [stop, ec] = std::from_chars(digits.data(), end, out);
    const bool onlyDigits = !digits.empty() && digits.front() != '+' && digits.front() != '-';
    // Past the signed range no clock gives the time, the name cannot hold it and SQLite's
    // integers cannot store it.
    const bool signedRange = out <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    if (!onlyDigits || ec != std::errc{} || stop != end || !signedRange) {
      wrongType(name, "a decimal string of Unix seconds");
    }
  }

  void side(const char* products, const char* instances, const char* currencyId,
            const char* currencyAmount, TradeSide& out) {
    std::vector<std::string> labels, ids;
    bool labelsOk = false, idsOk = false;
    list(products, labels, labelsOk);
    list(instances, ids, idsOk);
    integer(currencyId, out.currency.id);
    integer(currencyAmount, out.currency.amount);
    if (!labelsOk || !idsOk) return;

    // The plugin writes [""] on both lists for a side without items. A single item with an empty
    // label also shows [""] as its products, but its instance id is never empty.
    const auto isEmptyForm = [](const std::vector<std::string>& v) {
      return v.empty() || (v.size() == 1 && v.front().empty());
    };
    if (isEmptyForm(labels) && isEmptyForm(ids)) return;
    if (labels.size() != ids.size()) {
      problems.push_back(prefix + products + " has " + std::to_string(labels.size()) +
                         " elements but " + instances + " has " + std::to_string(ids.size()));
      return;
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
      out.items.push_back(Item{std::move(labels[i]), std::move(ids[i])});
    }
  }
};

std::string parseErrorText(const nlohmann::json::exception& error) {
  return "not valid JSON: " + displayText(toolcommon::jsonErrorText(error.what()));
}

}  // namespace

bool isTradeFileName(std::string_view name) {
  return name.size() > kTradeFilePrefix.size() + kTradeFileSuffix.size() &&
         name.substr(0, kTradeFilePrefix.size()) == kTradeFilePrefix &&
         name.substr(name.size() - kTradeFileSuffix.size()) == kTradeFileSuffix;
}

std::optional<std::int64_t> epochFromFileName(std::string_view name) {
  if (!isTradeFileName(name)) return std::nullopt;
  const std::string_view middle = name.substr(
      kTradeFilePrefix.size(), name.size() - kTradeFilePrefix.size() - kTradeFileSuffix.size());
  if (middle.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [stop, ec] = std::from_chars(middle.data(), middle.data() + middle.size(), value);
  if (ec != std::errc{} || stop != middle.data() + middle.size()) return std::nullopt;
  return value;
}

FileReading readTradeFile(std::string_view name, std::string_view bytes) {
  FileReading reading;
  if (!epochFromFileName(name)) {
    reading.problems.push_back("its name holds no Unix time");
    return reading;
  }
  std::string shieldedBytes;
  const bool shielded = shieldBytes(bytes, shieldedBytes);
  const std::string_view input = shielded ? std::string_view(shieldedBytes) : bytes;

  Json document;
  try {
    document = Json::parse(input.begin(), input.end());
  } catch (const nlohmann::json::exception& error) {
    reading.problems.push_back(parseErrorText(error));
    return reading;
  }
  if (!document.is_array() || document.empty()) {
    reading.problems.push_back("top level is not a list of trade objects");
    return reading;
  }

  const std::size_t count = document.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Json& object = document[i];
    const std::string prefix = count > 1 ? "trade " + std::to_string(i + 1) + ": " : "";
    if (!object.is_object()) {
      reading.problems.push_back(prefix + "is not an object");
      continue;
    }
    Trade trade;
    trade.indexInFile = i;
    trade.countInFile = count;
    ObjectReader read{object, shielded, prefix, reading.problems};
    read.text(tradefile::kLocalPlayer, trade.localPlayer);
    read.side(tradefile::kLocalProducts, tradefile::kLocalInstances, tradefile::kLocalCurrencyId,
              tradefile::kLocalCurrencyAmount, trade.given);
    read.text(tradefile::kRemotePlayer, trade.partner);
    read.side(tradefile::kRemoteProducts, tradefile::kRemoteInstances, tradefile::kRemoteCurrencyId,
              tradefile::kRemoteCurrencyAmount, trade.received);
    read.text(tradefile::kTradeGuid, trade.guid);
    read.text(tradefile::kTradeGuidFormat, trade.guidFormat);
    read.epoch(tradefile::kTradeStartEpoch, trade.startEpoch);
    read.epoch(tradefile::kTradeEndEpoch, trade.endEpoch);
    if (reading.problems.empty()) reading.trades.push_back(std::move(trade));
  }
  if (!reading.problems.empty()) reading.trades.clear();
  return reading;
}

}  // namespace barterquill::trades
