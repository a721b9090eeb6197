#include "report/HtmlText.h"

#include <array>
#include <charconv>
#include <cmath>

#include "ledger/ByteText.h"

namespace barterquill::trades {
namespace {

// `&`, `<`, `>`, `"` and `'` as character references, so no byte can open a tag or close an
// attribute.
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

}  // namespace

Html Html::text(std::string_view bytes) { return Html(htmlEscape(displayText(bytes))); }

Html Html::escape(std::string_view utf8) { return Html(htmlEscape(utf8)); }

Html Html::tenths(double value) { return Html(decimalTenths(value)); }

Html& Html::appendTenths(double value) {
  appendDecimalTenths(text_, value);
  return *this;
}

Html cell(const Html& content) { return "<td>" + content + "</td>"; }

Html rowHeader(const Html& content) { return "<th scope=\"row\">" + content + "</th>"; }

Html rowHeaderText(const Html& content) {
  return "<th scope=\"row\" class=\"text\">" + content + "</th>";
}

Html row(std::initializer_list<Html> cells) {
  Html out = "<tr>"_html;
  for (const Html& c : cells) out += c;
  return out + "</tr>\n";
}

Html scrollBox(const Html& name) {
  return "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"Table: " + name + "\">";
}

Html tableStart(const TableHead& head) {
  Html out = scrollBox(head.scrollName) + "<table id=\"" + head.id + "\">\n";
  if (!head.caption.empty()) out += "<caption>" + head.caption + "</caption>\n";
  out += "<thead><tr>";
  for (const Markup column : head.columns) out += "<th scope=\"col\">" + Html(column) + "</th>";
  return out + "</tr></thead>\n<tbody>\n";
}

Html tableEnd() { return "</tbody>\n</table></div>\n"_html; }

void PageOut::scriptText(std::string_view bytes) { appendScriptJsonText(buffer_, bytes); }

void PageOut::scriptString(std::string_view utf8) { appendScriptJsonString(buffer_, utf8); }

void PageOut::scriptTime(std::uint64_t epoch, Zone zone) {
  // Digits, '-', ':', 'T', 'Z', '+' and '@' only: nothing to escape.
  buffer_ += '"';
  appendTime(buffer_, epoch, zone);
  buffer_ += '"';
}

void PageOut::scriptNumber(std::int32_t value) {
  // mutate: equivalent constant: to_chars writes no terminating byte: the longest 32-bit number,
  //   "-2147483648", fills eleven; a larger buffer for the same eleven bytes at most: to_chars
  //   writes the same digits
  char digits[12];  // "-2147483648"
  buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  // mutate: equivalent remove: spilling only passes the buffer on sooner; the next markup added
  //   spills it, and the bytes that reach the stream, and their order, are the same
  spill();
}

void PageOut::scriptSeconds(std::uint64_t epoch) {
  char digits[21];  // "18446744073709551615"
  buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, epoch).ptr);
  spill();
}

bool PageOut::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  return static_cast<bool>(out_);
}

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
    for (const char c : {'"', '\\', '<', '>', '&'}) table[static_cast<unsigned char>(c)] = false;
    return table;
  }();
  const auto byteAt = [&bytes](std::size_t pos) { return static_cast<unsigned char>(bytes[pos]); };
  const std::size_t start = out.size();
  out += '"';
  // mutate: equivalent relational: at the end of the text the body appends nothing and breaks on
  //   pos == bytes.size() before it reads a byte
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t plain = pos;
    // mutate: equivalent relational: not equivalent, but unseen by the linux build: it reads a byte
    //   past the text, and the text it writes comes out the same by the long way; the asan leg
    //   reports the read in trades.report-model's
    //   TheDataInOnePassIsTheTerminalsTextEscapedForTheScript, whose texts sit in buffers of their
    //   own size (tried under valgrind)
    while (plain < bytes.size() && kPlain[byteAt(plain)]) ++plain;
    out.append(bytes.substr(pos, plain - pos));
    // mutate: equivalent remove: the byte at pos is then a plain ASCII one, which no branch takes:
    //   the whole text goes the long way, which writes the same
    pos = plain;
    if (pos == bytes.size()) break;
    const unsigned char b = byteAt(pos);
    if (b == '"') {
      out += "\\\"";
      ++pos;
      // mutate: equivalent remove: after an escaped ASCII byte the next branches see that byte
      //   again and take none: the whole text goes the long way, which writes the same
      continue;
    }
    if (b == '\\') {
      out += "\\\\\\\\";  // shown as two backslashes, each escaped for JSON
      ++pos;
      // mutate: equivalent remove: after an escaped ASCII byte the next branches see that byte
      //   again and take none: the whole text goes the long way, which writes the same
      continue;
    }
    if (b == '<' || b == '>' || b == '&') {
      out += b == '<' ? "\\u003c" : b == '>' ? "\\u003e" : "\\u0026";
      ++pos;
      // mutate: equivalent remove: after an escaped ASCII byte the next branches see that byte
      //   again and take none: the whole text goes the long way, which writes the same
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
  // mutate: equivalent relational: at zero both arms give a magnitude of 0 (0ULL - 0 is 0); the
  //   sign is written by the next line
  const unsigned long long magnitude = tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths)
                                                  : static_cast<unsigned long long>(tenths);
  // mutate: equivalent constant: the buffer holds a sign, 19 digits, a point and a digit: one byte
  //   more only goes unused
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
