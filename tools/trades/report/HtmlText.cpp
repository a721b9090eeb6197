#include "report/HtmlText.h"

#include <array>
#include <charconv>
#include <cmath>

#include "reading/ByteText.h"

namespace barterquill::trades {

std::string htmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string htmlText(std::string_view bytes) { return htmlEscape(displayText(bytes)); }

std::string scriptJsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  appendScriptJsonString(out, utf8);
  return out;
}

void appendScriptJsonText(std::string& out, std::string_view bytes) {
  // One pass for what labels, ids and partners hold: printable ASCII and well-formed UTF-8. A
  // byte that displayText would escape, or a line separator, sends the whole text the long way.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0x20; c < 0x7F; ++c) table[c] = true;
    for (const unsigned char c : {'"', '\\', '<', '>', '&'}) table[c] = false;
    return table;
  }();
  const auto byteAt = [&bytes](std::size_t pos) { return static_cast<unsigned char>(bytes[pos]); };
  const std::size_t start = out.size();
  out += '"';
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t plain = pos;
    while (plain < bytes.size() && kPlain[byteAt(plain)]) ++plain;
    out.append(bytes.substr(pos, plain - pos));
    pos = plain;
    if (pos == bytes.size()) break;
    const unsigned char b = byteAt(pos);
    if (b == '"') {
      out += "\\\"";
      ++pos;
      continue;
    }
    if (b == '\\') {
      out += "\\\\\\\\";  // shown as two backslashes, each escaped for JSON
      ++pos;
      continue;
    }
    if (b == '<' || b == '>' || b == '&') {
      out += b == '<' ? "\\u003c" : b == '>' ? "\\u003e" : "\\u0026";
      ++pos;
      continue;
    }
    const std::size_t n = b >= 0x80 ? utf8SequenceLength(bytes, pos) : 0;
    const bool c1Control = n == 2 && b == 0xC2 && byteAt(pos + 1) < 0xA0;
    const bool separator =
        n == 3 && b == 0xE2 && byteAt(pos + 1) == 0x80 && (byteAt(pos + 2) & 0xFE) == 0xA8;
    if (n == 0 || c1Control || separator) {
      out.resize(start);
      appendScriptJsonString(out, displayText(bytes));
      return;
    }
    out.append(bytes.substr(pos, n));
    pos += n;
  }
  out += '"';
}

void appendScriptJsonString(std::string& out, std::string_view utf8) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == '<' || b == '>' || b == '&') {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else if (b == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      // Line and paragraph separators: valid in JSON, but not in older script parsers.
      out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
}

std::string decimalTenths(double value) {
  std::string out;
  appendDecimalTenths(out, value);
  return out;
}

void appendDecimalTenths(std::string& out, double value) {
  const long long tenths = std::llround(value * 10.0);
  const unsigned long long magnitude = tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths)
                                                  : static_cast<unsigned long long>(tenths);
  char text[24];
  char* end = text;
  if (tenths < 0) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, magnitude / 10).ptr;
  if (magnitude % 10 != 0) {
    *end++ = '.';
    *end++ = static_cast<char>('0' + magnitude % 10);
  }
  out.append(text, end);
}

}  // namespace barterquill::trades
