/*
 * Turns exported text back into values so they can be compared with what was written. The CSV
 * reader walks the text once with a single position, building fields into records and stopping at
 * the first breach of the form. The JSON reader first puts raw bytes back in place of their
 * escapes, then shields them for the parser, so a string taken from its result must go through
 * bytesOf to be unshielded.
 */
#include "RowReaders.h"

#include "ledger/ByteText.h"

namespace archfuzz {

std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text,
                                                             std::string& error) {
  std::vector<std::vector<std::string>> records;
  std::size_t at = 0;
  // Captures `at` by reference, so the message gives the position reached when the failure is
  // found.
  const auto failAt = [&](const char* what) {
    error = std::string(what) + " at byte " + std::to_string(at);
    return std::nullopt;
  };
  while (at < text.size()) {
    std::vector<std::string> record;
    for (;;) {
      std::string field;
      if (text[at] == '"') {
        ++at;
        for (;;) {
          if (at >= text.size()) return failAt("quoted field not closed");
          if (text[at] == '"') {
            // A doubled quote stands for one: `"a""b"` gives a"b. A single quote closes the field.
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\r') {
          if (text[at] == '"' || text[at] == '\n') {
            return failAt("quote or LF in an unquoted field");
          }
          field += text[at++];
        }
      }
      record.push_back(std::move(field));
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      // A lone CR ends up here, as does text after a closing quote, such as `"a"b`.
      if (text.substr(at, 2) != "\r\n") return failAt("record not ended by CR LF");
      at += 2;
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<nlohmann::json> readJsonLine(std::string_view line, std::string& error) {
  std::string raw;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      raw += line[i];
      continue;
    }
    if (line[i + 1] == 'u' && i + 5 < line.size()) {
      int code = 0;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hexValue(line[k]);
        // Once a digit is bad, code stays -1, so the range check below fails.
        code = digit < 0 || code < 0 ? -1 : code * 16 + digit;
      }
      if (code >= 0xDC80 && code <= 0xDCFF) {
        raw += static_cast<char>(code & 0xFF);
        i += 5;
        continue;
      }
    }
    // Any other escape stays as it is, both characters, so `\\uDC80` is not taken for one.
    raw += line[i];
    raw += line[i + 1];
    ++i;
  }
  // The bytes that are not UTF-8 now sit in JSON strings, which the parser takes only shielded.
  std::string shielded;
  const std::string& text = barterquill::trades::shieldBytes(raw, shielded) ? shielded : raw;
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::string bytesOf(const nlohmann::json& value) {
  return barterquill::trades::unshieldBytes(value.get_ref<const std::string&>());
}

}  // namespace archfuzz
