#include "TradeLog.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Barterquill.h"
#include "Clock.h"
#include "TradeFileCheck.h"
#include "TradeFileFormat.h"

namespace fs = std::filesystem;

namespace {

// Writes the eight upper-case hexadecimal digits of `value` at `at`.
void putHex(char* at, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int digit = 7; digit >= 0; --digit) {
    at[digit] = kDigits[value & 0xFu];
    value >>= 4;
  }
}

}  // namespace

std::string formatGuid(const GUIDWrapper& guid, EGuidFormats format) {
  const auto a = static_cast<std::uint32_t>(guid.A);
  const auto b = static_cast<std::uint32_t>(guid.B);
  const auto c = static_cast<std::uint32_t>(guid.C);
  const auto d = static_cast<std::uint32_t>(guid.D);
  const unsigned bHigh = b >> 16, bLow = b & 0xFFFFu, cHigh = c >> 16, cLow = c & 0xFFFFu;
  char text[128];
  // A value that is no layout renders as Digits.
  if (format > EGuidFormats::UniqueObjectGuid) format = EGuidFormats::Digits;
  switch (format) {
    case EGuidFormats::DigitsWithHyphens:
      std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%04X%08X", a, bHigh, bLow, cHigh, cLow,
                    d);
      break;
    case EGuidFormats::DigitsWithHyphensInBraces:
      std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", a, bHigh, bLow, cHigh,
                    cLow, d);
      break;
    case EGuidFormats::DigitsWithHyphensInParentheses:
      std::snprintf(text, sizeof text, "(%08X-%04X-%04X-%04X-%04X%08X)", a, bHigh, bLow, cHigh,
                    cLow, d);
      break;
    case EGuidFormats::HexValuesInBraces:
      std::snprintf(
          text, sizeof text,
          "{0x%08X,0x%04X,0x%04X,{0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X}}", a,
          bHigh, bLow, c >> 24, (c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu, d >> 24,
          (d >> 16) & 0xFFu, (d >> 8) & 0xFFu, d & 0xFFu);
      break;
    case EGuidFormats::UniqueObjectGuid:
      // The layout of every trade the plugin writes, built without the formatter's cost.
      putHex(text, a);
      text[8] = '-';
      putHex(text + 9, b);
      text[17] = '-';
      putHex(text + 18, c);
      text[26] = '-';
      putHex(text + 27, d);
      return std::string(text, 35);
    case EGuidFormats::Digits:
      std::snprintf(text, sizeof text, "%08X%08X%08X%08X", a, b, c, d);
      break;
  }
  return std::string(text);
}

std::string guidFormatName(EGuidFormats format) {
  switch (format) {
    case EGuidFormats::Digits:
      return "Digits";
    case EGuidFormats::DigitsWithHyphens:
      return "DigitsWithHyphens";
    case EGuidFormats::DigitsWithHyphensInBraces:
      return "DigitsWithHyphensInBraces";
    case EGuidFormats::DigitsWithHyphensInParentheses:
      return "DigitsWithHyphensInParentheses";
    case EGuidFormats::HexValuesInBraces:
      return "HexValuesInBraces";
    case EGuidFormats::UniqueObjectGuid:
      return "UniqueObjectGuid";
  }
  return "Unknown";
}

namespace barterquill {

namespace {

// The bytes a JSON string cannot hold as they are: control characters, '"' and '\\'.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// Whether any of the eight bytes in `word` needs an escape: a byte below 0x20, '"' or '\\'. Each
// test sets a byte's top bit for a match; a borrow can set others only above a match, and never
// for a byte of 0x80 or more, so the answer is exact.
constexpr bool anyNeedsEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
          ((backslash - kOnes) & ~backslash)) &
         kTops;
}

}  // namespace

std::size_t firstToEscape(std::string_view text) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020u;  // bytes that need no escape
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t index = 0;
  std::uint64_t word = kBlanks;
  if (size < 8) {
    // The whole text in one word, the rest of it blanks.
    if (size != 0) std::memcpy(&word, data, size);
    if (!anyNeedsEscape(word)) return size;
  } else {
    for (; size - index >= 8; index += 8) {
      std::memcpy(&word, data + index, sizeof word);
      if (anyNeedsEscape(word)) break;
    }
    if (size - index < 8) {
      // The last eight bytes, which overlap some that passed already.
      std::memcpy(&word, data + size - 8, sizeof word);
      if (!anyNeedsEscape(word)) return size;
    }
  }
  while (!kNeedsEscape[static_cast<unsigned char>(data[index])]) ++index;
  return index;
}

void appendJsonEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Item labels rarely hold a byte that needs an escape: the runs between such bytes go in with
  // one append each, found eight bytes at a time.
  std::size_t run = 0;
  for (std::size_t index = firstToEscape(text); index < text.size();
       index = run + firstToEscape(text.substr(run))) {
    out.append(text.data() + run, index - run);
    run = index + 1;
    const char ch = text[index];
    switch (ch) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        const auto byte = static_cast<unsigned char>(ch);
        out.append("\\u00");
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace barterquill

namespace {

namespace tradefile = barterquill::tradefile;

// The record's list field for a list member: elements each ending in ", ".
const std::string& listOf(const TradeRecord& record, const tradefile::Member& member) {
  const bool local = member.side == tradefile::Side::kLocal;
  if (member.field == tradefile::Field::kProducts) {
    return local ? record.LocalProducts : record.RemoteProducts;
  }
  return local ? record.LocalInstances : record.RemoteInstances;
}

std::int32_t numberOf(const TradeRecord& record, const tradefile::Member& member) {
  const bool local = member.side == tradefile::Side::kLocal;
  if (member.field == tradefile::Field::kCurrencyId) {
    return local ? record.LocalCurrencyId : record.RemoteCurrencyId;
  }
  return local ? record.LocalCurrencyAmount : record.RemoteCurrencyAmount;
}

std::uint64_t epochOf(const TradeRecord& record, const tradefile::Member& member) {
  return member.field == tradefile::Field::kStartEpoch ? record.TradeStartEpoch
                                                       : record.TradeEndEpoch;
}

// A text member's value, asked of the host or of the GUID's layouts as its line is written. The
// local player's id is not in the record: the host gives it.
std::string textOf(const TradeRecord& record, GameWrapper& game, const tradefile::Member& member) {
  switch (member.field) {
    case tradefile::Field::kPlayer:
      if (member.side == tradefile::Side::kLocal) return game.GetUniqueID().GetIdString();
      return record.RemotePlayer.str();
    case tradefile::Field::kGuid:
      return formatGuid(record.TradeGuid, record.TradeGuidFormat);
    case tradefile::Field::kGuidFormat:
      return "EGuidFormats::" + guidFormatName(record.TradeGuidFormat);
    // Not text: the table gives these another kind (tradefile::eachKindFits).
    case tradefile::Field::kProducts:
    case tradefile::Field::kInstances:
    case tradefile::Field::kCurrencyId:
    case tradefile::Field::kCurrencyAmount:
    case tradefile::Field::kStartEpoch:
    case tradefile::Field::kEndEpoch:
      break;
  }
  return {};
}

void appendList(std::string& out, const std::string& list) {
  // Every element ends in ", "; the shortest is four characters long.
  if (list.size() < 4) {
    out.append(tradefile::kEmptyList);
  } else {
    out.push_back('[');
    out.append(list, 0, list.size() - 2);
    out.push_back(']');
  }
}

// Appends the trade as one object of the file's top-level array: from its opening to its
// closing brace line, each line ended by '\n'.
void appendTradeObject(std::string& out, const TradeRecord& record, GameWrapper& game) {
  out.reserve(out.size() + 512 + record.LocalProducts.size() + record.LocalInstances.size() +
              record.RemoteProducts.size() + record.RemoteInstances.size());
  out.append("\t{\n");
  for (std::size_t at = 0; at < tradefile::kMembers.size(); ++at) {
    const tradefile::Member& member = tradefile::kMembers[at];
    out.append(tradefile::kMemberStart).append(member.name).append(tradefile::kNameEnd);
    switch (member.kind) {
      case tradefile::Kind::kText:
        out.push_back('"');
        barterquill::appendJsonEscaped(out, textOf(record, game, member));
        out.push_back('"');
        break;
      case tradefile::Kind::kList:
        appendList(out, listOf(record, member));
        break;
      case tradefile::Kind::kNumber:
        barterquill::appendDecimal(out, numberOf(record, member));
        break;
      case tradefile::Kind::kEpoch:
        out.push_back('"');
        barterquill::appendDecimal(out, epochOf(record, member));
        out.push_back('"');
        break;
    }
    out.append(at + 1 < tradefile::kMembers.size() ? ",\n" : "\n");
  }
  out.append("\t}\n");
}

// Reads a trade file this writer made, for a second trade in the same second. Fails for
// anything else, which is then left as it is: a file damaged anywhere between its first and its
// last line would take the trade and be read by no one.
bool readExtendableFile(const fs::path& path, std::string& content) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path);
  // mutate: equivalent return: not reached by any test: a regular file that cannot be opened needs
  //   one that its reader may not read, and the tests (CI's too) run as root, who may read any
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // mutate: equivalent return: not reached by any test: a read that fails half-way through a
  //   regular file needs a failing disk
  if (in.bad()) return false;
  return barterquill::isTradeFileText(content);
}

// Writes `text` line by line into the unbuffered `file`, as its only content: each line goes to
// the system with a write of its own, as a flush after each line would send it.
bool writeLines(std::filebuf& file, std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    const auto length = static_cast<std::streamsize>(next - start);
    if (file.sputn(text.data() + start, length) != length) return false;
    start = next;
  }
  return true;
}

// Stores the trade as the last object of the trade file at `path`, creating the file or adding
// to the one already there; `content` is where the file's text is built. The file is built
// beside its place and moved in only once it is complete, so a failure anywhere leaves no
// partial file and the earlier file untouched.
bool storeTrade(const fs::path& path, const TradeRecord& record, GameWrapper& game,
                std::string& content) {
  std::error_code ec;
  const bool existing = fs::exists(path, ec);
  if (ec) return false;
  if (existing) {
    if (!readExtendableFile(path, content)) return false;
    // Reopen the array after the last object: "\t}\n]\n" becomes "\t},\n".
    content.resize(content.size() - 3);
    content.append(",\n");
  } else {
    content.assign("[\n");
  }
  appendTradeObject(content, record, game);
  content.append("]\n");

  fs::path partial = path;
  partial += ".partial";
  // A file left there by an earlier write is ours to replace; anything else (a folder, a link)
  // is not, and a failure must not remove it.
  const fs::file_type before = fs::symlink_status(partial, ec).type();
  if (before != fs::file_type::not_found && before != fs::file_type::regular) return false;
  bool written = false;
  {
    // The file itself, without a stream's formatting around it, and with no buffer to copy
    // the lines through.
    std::filebuf out;
    out.pubsetbuf(nullptr, 0);
    if (out.open(partial, std::ios::out | std::ios::trunc)) {
      written = writeLines(out, content);
      written = out.close() != nullptr && written;
    }
  }
  if (written) {
    fs::rename(partial, path, ec);
    written = !ec;
  }
  if (!written) fs::remove(partial, ec);
  return written;
}

constexpr const char* kClockBefore1970 =
    "(LogTrade) Error: Failed to log trade, the clock was set before 1970!";

// Whether a time the record holds, the clock's signed seconds kept unsigned, lies before 1970.
bool beforeTheEpoch(std::uint64_t epoch) { return static_cast<std::int64_t>(epoch) < 0; }

}  // namespace

void Barterquill::LogTrade(const TradeRecord& record) {
  const GUIDWrapper& guid = record.TradeGuid;
  if (guid.A == 0 && guid.B == 0 && guid.C == 0 && guid.D == 0) {
    cvarManager->log(
        "(LogTrade) Warning: TradeId is invalid! Please contact Quorvane with any information "
        "about your trade!");
    return;
  }

  // The file is named after the second it is written in, which may differ from the end time.
  const std::int64_t now = barterquill::currentUnixTime();
  // Before 1970 the name's seconds are negative and the trade's times, written unsigned, wrap:
  // the trade would be stored where no reader takes it. A clock that far back is wrong anyway.
  if (now < 0 || beforeTheEpoch(record.TradeStartEpoch) || beforeTheEpoch(record.TradeEndEpoch)) {
    cvarManager->log(kClockBefore1970);
    return;
  }

  std::error_code ec;
  bool folderPresent = fs::exists(dataFolder, ec);
  if (ec) {
    cvarManager->log("(LogTrade) Error: Failed to test the data folder: " + ec.message());
    return;
  }
  if (!folderPresent) {
    std::error_code createError;
    fs::create_directory(dataFolder, createError);
    folderPresent = fs::exists(dataFolder, ec);
    if (!folderPresent && createError && createError != std::errc::no_such_file_or_directory) {
      cvarManager->log("(LogTrade) Error: Failed to create the data folder: " +
                       createError.message());
      return;
    }
    if (ec) {
      cvarManager->log("(LogTrade) Error: Failed to test the data folder: " + ec.message());
      return;
    }
    if (!folderPresent) {
      cvarManager->log("(LogTrade) Error: Failed to log trade, data folder does not exist!");
      return;
    }
  }

  std::string fileName = tradefile::kNamePrefix;
  barterquill::appendDecimal(fileName, now);
  fileName.append(tradefile::kNameSuffix);
  const bool stored = storeTrade(dataFolder / fileName, record, *gameWrapper, tradeFileText);
  // Emptied, not released: the next trade file is built in the same room.
  tradeFileText.clear();
  if (stored) {
    cvarManager->log("(LogTrade) Logged to file: " + fileName);
  } else {
    cvarManager->log("(LogTrade) Error: Failed to write trade file " + fileName + "!");
  }
}
