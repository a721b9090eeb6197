/*
 * Predicts the trade files the plugin should write and compares a real data folder with that
 * prediction. File bytes are widened to UTF-8, parsed, and narrowed back, so labels in any
 * encoding can be compared byte for byte with the simulated trade. Expected objects and the check
 * of an archive's structure both walk the member table in TradeFileFormat.h, so a change there
 * reaches both. Checks report the first problem as text, and an empty string means none.
 */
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
  // A byte becomes two at most, so this reserve is enough for any input.
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out.push_back(ch);
    } else {
      // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes 0xC3
      // 0xA9.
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
      // Leads 0xC2 and 0xC3 cover exactly the code points 0x80 to 0xFF. For 0xC3 0xA9, 3 << 6
      // gives 0xC0, and with 0x29 the byte is 0xE9 again.
      out.push_back(
          static_cast<char>((byte & 0x03) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      // The lead byte gives the length of the sequence, which is copied unchanged: the euro sign
      // stays 0xE2 0x82 0xAC. A sequence that runs past the end makes the whole text fail.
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
    // Iterating over an object visits its values, so member names are not converted back.
    for (auto& element : value) {
      if (!bytesFromLatin1(element)) return false;
    }
  }
  return true;
}

std::string show(const json& value) {
  // Strings narrowed back to raw bytes may not be UTF-8, and dump throws on those by default. The
  // replace handler keeps a failure message printable.
  return value.dump(1, '\t', false, json::error_handler_t::replace);
}

namespace tradefile = barterquill::tradefile;

// A list member's value: the labels or the instance ids of the valid products, [""] for none.
json listOf(const std::vector<simhost::Product>& products, tradefile::Field field) {
  json list = json::array();
  for (const simhost::Product& product : products) {
    // Skipped for labels and instance ids alike, so both lists of a side keep the same length and
    // order.
    if (!product.valid) continue;
    if (field == tradefile::Field::kProducts) {
      list.push_back(product.label);
    } else {
      // Lower bits 11 and upper bits 22 give "11-22".
      list.push_back(std::to_string(product.lowerBits) + "-" + std::to_string(product.upperBits));
    }
  }
  if (list.empty()) list.push_back("");
  return list;
}

}  // namespace

std::string tradeFileName(std::int64_t unixSeconds) {
  return tradefile::kNamePrefix + std::to_string(unixSeconds) + tradefile::kNameSuffix;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes each sequence to its code point, because the bit patterns alone would let through
// overlong forms, surrogates and values past 0x10FFFF. Empty text is valid.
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
    // The last continuation byte is at i + extra, which must lie inside the text before the loop
    // reads it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3Fu);
    }
    // The smallest code point that needs 1, 2 or 3 extra bytes, indexed by extra. 0xC0 0x80
    // decodes to 0, below 0x80, and is refused as overlong; 0xED 0xA0 0x80 decodes to 0xD800, a
    // surrogate.
    constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::optional<json> readTradeFile(const fs::path& path) {
  // Parsing without exceptions marks bad input as discarded. A file that cannot be opened reads as
  // empty bytes, which are no JSON either, so it also gives none.
  json parsed = json::parse(latin1ToUtf8(readBytes(path)), nullptr, false);
  if (parsed.is_discarded() || !bytesFromLatin1(parsed)) return std::nullopt;
  return parsed;
}

std::string guidText(const std::array<std::uint32_t, 4>& guid) {
  // Four groups of eight digits, three dashes and the terminator take 36 characters.
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", guid[0], guid[1], guid[2], guid[3]);
  return text;
}

json expectedTradeObject(const std::string& localPlayerId, const simhost::Trade& trade,
                         const std::array<std::uint32_t, 4>& guid, std::uint64_t startSecond,
                         std::int64_t endSecond) {
  json object = json::object();
  for (const tradefile::Member& member : tradefile::kMembers) {
    const bool local = member.side == tradefile::Side::kLocal;
    const std::vector<simhost::Currency>& currency =
        local ? trade.sendingCurrency : trade.receivingCurrency;
    json& value = object[std::string(member.name)];
    switch (member.field) {
      case tradefile::Field::kPlayer:
        value = local ? localPlayerId : trade.partner.str;
        break;
      case tradefile::Field::kProducts:
      case tradefile::Field::kInstances:
        value = listOf(local ? trade.sending : trade.receiving, member.field);
        break;
      case tradefile::Field::kCurrencyId:
        // Only the first currency entry of a side is recorded. A side without any gives id -1 and,
        // below, amount 0.
        value = currency.empty() ? -1 : currency.front().id;
        break;
      case tradefile::Field::kCurrencyAmount:
        value = currency.empty() ? 0 : currency.front().amount;
        break;
      case tradefile::Field::kGuid:
        value = guidText(guid);
        break;
      case tradefile::Field::kGuidFormat:
        value = "EGuidFormats::UniqueObjectGuid";
        break;
      case tradefile::Field::kStartEpoch:
        value = std::to_string(startSecond);
        break;
      case tradefile::Field::kEndEpoch:
        // The plugin writes no trade that ends before 1970.
        value = std::to_string(endSecond);
        break;
    }
  }
  return object;
}

std::string tradeArrayProblem(const json& file) {
  if (!file.is_array() || file.empty()) return "not an array of trades";
  for (const json& trade : file) {
    if (!trade.is_object()) return "an element is no object";
    // By side: the number of labels, then of instance ids; -1 for no list of texts.
    long listLengths[2][2] = {{-1, -1}, {-1, -1}};
    for (const tradefile::Member& member : tradefile::kMembers) {
      const std::string name(member.name);
      const auto it = trade.find(name);
      // A null pointer marks a missing member, so it gets the same message as one of the wrong
      // kind.
      const json* value = it == trade.end() ? nullptr : &*it;
      switch (member.kind) {
        case tradefile::Kind::kText:
          if (value == nullptr || !value->is_string()) return name + " is no text";
          break;
        case tradefile::Kind::kNumber: {
          if (value == nullptr || !value->is_number_integer()) return name + " is no whole number";
          // The JSON reader stores non-negative integers as unsigned. Reading 18446744073709551615
          // as signed would wrap to -1 and pass the range check, so the two cases are compared
          // apart.
          const bool fits = value->is_number_unsigned()
                                ? value->get<std::uint64_t>() <= 2147483647u
                                : value->get<std::int64_t>() >= -2147483648LL &&
                                      value->get<std::int64_t>() <= 2147483647;
          if (!fits) return name + " is past 32 bits";
          break;
        }
        case tradefile::Kind::kEpoch: {
          if (value == nullptr || !value->is_string()) return name + " is no text";
          std::uint64_t unused = 0;
          if (!tradefile::readEpoch(value->get_ref<const std::string&>(), unused)) {
            return name + " is no time from 1970 on";
          }
          break;
        }
        case tradefile::Kind::kList:
          // A list that is missing or holds something other than texts is not reported here: its
          // length stays -1 and the pairing check below refuses it.
          if (value != nullptr && value->is_array() &&
              std::all_of(value->begin(), value->end(),
                          [](const json& element) { return element.is_string(); })) {
            // The comparisons serve as indexes 0 and 1: three remote instance ids set
            // listLengths[1][1] to 3.
            listLengths[member.side == tradefile::Side::kRemote]
                       [member.field == tradefile::Field::kInstances] =
                           static_cast<long>(value->size());
          }
          break;
      }
    }
    // Below 1 covers both the -1 of a bad list and an empty array. A side that gave nothing still
    // passes, since its lists hold one empty text each.
    if (listLengths[0][0] < 1 || listLengths[0][0] != listLengths[0][1]) {
      return "the local lists do not pair";
    }
    if (listLengths[1][0] < 1 || listLengths[1][0] != listLengths[1][1]) {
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
    // A missing folder is right as long as no trade file is expected.
    return tradeFiles.empty() ? "" : "trade files expected in a folder that is gone";
  }
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(dataFolder, ec)) {
    present.push_back(entry.path().filename().string());
  }
  if (ec) return "the data folder cannot be listed";
  for (const std::string& name : present) {
    const fs::path path = dataFolder / name;
    // Tested first, and left with continue, so that the link is never read: reading /dev/full
    // yields zeros without end. is_symlink looks at the link itself, not at its target.
    if (fullDisks.count(name) != 0) {
      if (!fs::is_symlink(path)) return "a link not ours was changed: " + name;
      continue;
    }
    if (auto it = foreign.find(name); it != foreign.end()) {
      // An entry with content must be a regular file with the same bytes. For a folder it is
      // enough that it is still a folder; what it holds is not compared.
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
    // The steps of readTradeFile are repeated here so that each failure gets its own message.
    json parsed = json::parse(latin1ToUtf8(bytes), nullptr, false);
    if (parsed.is_discarded()) return name + " is no JSON:\n" + bytes;
    if (!bytesFromLatin1(parsed)) return name + " holds text the JSON reader cut short";
    // The order of trades in the array counts, the order of members within an object does not.
    if (parsed != it->second) {
      return name + " differs.\nexpected:\n" + show(it->second) + "\nfound:\n" + show(parsed);
    }
    if (validUtf8(bytes)) {
      // With UTF-8 texts the file is JSON as a strict reader takes it.
      const json strict = json::parse(bytes, nullptr, false);
      if (strict.is_discarded() || strict != it->second) return name + " fails a strict reader";
    }
  }
  // The loop above sees just the names that are present, so entries that have vanished are looked
  // for from the model's side.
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
