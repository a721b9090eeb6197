#include "ledger/ByteText.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace barterquill::trades {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The cast matters where plain char is signed: 0x80 and up would turn negative and fail the range
// tests. The index is unchecked, so callers keep `pos` inside the text.
unsigned char byteAt(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

void appendHexByte(std::string& out, const char* prefix, unsigned char b) {
  out += prefix;
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

// True for the three-byte form of U+EF80..U+EFFF, the range `shieldBytes` uses.
bool isShieldCharacter(std::string_view text, std::size_t pos) {
  return pos + 2 < text.size() && byteAt(text, pos) == 0xEE &&
         (byteAt(text, pos + 1) == 0xBE || byteAt(text, pos + 1) == 0xBF) &&
         (byteAt(text, pos + 2) & 0xC0) == 0x80;
}

// Takes bytes from 0x80 up, since lower ones would land outside the range `isShieldCharacter`
// recognizes. For 0xFF the code is U+EFFF, written EE BF BF.
void appendShielded(std::string& out, unsigned char b) {
  const unsigned code = 0xEF00u + b;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

// The code of the JSON escape `\uXXXX` at `pos`, or nullopt when none is there.
std::optional<unsigned> escapedCode(std::string_view text, std::size_t pos) {
  // Whether the backslash is itself escaped can't be seen from here: the caller must step over
  // escapes in pairs.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  unsigned code = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    code = code * 16 + digit;
  }
  return code;
}

}  // namespace

// Needs `pos` inside the text. Gives 1 to 4, or 0 for a stray, overlong, out-of-range or cut-off
// sequence.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) {
  const unsigned char b0 = byteAt(text, pos);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte (Unicode's table of well-formed forms)
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // A lower second byte would spell a code below U+0800, which two bytes already hold; F0 has
    // the same limit for codes below U+10000.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the second byte is read, as the text may end right after the lead byte.
  if (pos + length > text.size()) return 0;
  const unsigned char b1 = byteAt(text, pos + 1);
  if (b1 < low || b1 > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byteAt(text, pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = utf8SequenceLength(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// On false `out` is left untouched and the input can be used as it stands. Only bytes from 0x80 up
// end the first scan, so an escape by itself doesn't cause a rewrite.
bool shieldBytes(std::string_view in, std::string& out) {
  // Fast path: trade files are nearly always plain UTF-8 without our private-use range.
  std::size_t pos = 0;
  for (; pos < in.size(); ++pos) {
    const unsigned char b = byteAt(in, pos);
    if (b < 0x80) continue;
    const std::size_t n = utf8SequenceLength(in, pos);
    if (n == 0 || isShieldCharacter(in, pos)) break;
    // The loop's own increment adds the last step.
    pos += n - 1;
  }
  if (pos == in.size()) return false;

  // From the start: an escape before the first byte to shield must be seen too.
  out.clear();
  out.reserve(in.size() + in.size() / 8);
  pos = 0;
  while (pos < in.size()) {
    const unsigned char b = byteAt(in, pos);
    if (b == '\\' && pos + 1 < in.size()) {
      // An escape \uEF80..\uEFFF names a character of the stand-ins' range, which the parser
      // would make and unshieldBytes then take for a stand-in: it goes in as its three bytes,
      // each shielded, as that character written as it is does. Every other escape, `\\`
      // included, passes whole, so the text after it is never taken for one.
      if (const auto code = escapedCode(in, pos); code && *code >= 0xEF80 && *code <= 0xEFFF) {
        appendShielded(out, static_cast<unsigned char>(0xE0 | (*code >> 12)));
        appendShielded(out, static_cast<unsigned char>(0x80 | ((*code >> 6) & 0x3F)));
        appendShielded(out, static_cast<unsigned char>(0x80 | (*code & 0x3F)));
        pos += 6;
      } else {
        out.append(in.substr(pos, 2));
        pos += 2;
      }
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    const std::size_t n = utf8SequenceLength(in, pos);
    if (n == 0) {
      appendShielded(out, b);
      // One byte only, so that a well-formed character right after a bad byte is still found.
      ++pos;
    } else if (isShieldCharacter(in, pos)) {
      for (std::size_t i = 0; i < 3; ++i) appendShielded(out, byteAt(in, pos + i));
      pos += 3;
    } else {
      out.append(in.substr(pos, n));
      pos += n;
    }
  }
  return true;
}

// Meant for text that `shieldBytes` rewrote: elsewhere a genuine character of the range would
// collapse into a single byte.
std::string unshieldBytes(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t pos = 0; pos < in.size();) {
    if (isShieldCharacter(in, pos)) {
      // EE BE 80 gives 0xE000 | 0xF80 | 0 = 0xEF80, and less 0xEF00 that is the byte 0x80.
      const unsigned code = ((byteAt(in, pos) & 0x0Fu) << 12) |
                            ((byteAt(in, pos + 1) & 0x3Fu) << 6) | (byteAt(in, pos + 2) & 0x3Fu);
      out += static_cast<char>(code - 0xEF00u);
      pos += 3;
    } else {
      out += in[pos++];
    }
  }
  return out;
}

std::string displayText(std::string_view bytes) {
  std::string out;
  appendDisplayText(out, bytes);
  return out;
}

void appendDisplayText(std::string& out, std::string_view bytes) {
  // Most texts are printable ASCII without a backslash: they pass in one copy.
  std::size_t plain = 0;
  while (plain < bytes.size() && byteAt(bytes, plain) >= 0x20 && byteAt(bytes, plain) < 0x7F &&
         bytes[plain] != '\\') {
    ++plain;
  }
  out.append(bytes.substr(0, plain));
  for (std::size_t pos = plain; pos < bytes.size();) {
    const unsigned char b = byteAt(bytes, pos);
    if (b >= 0x20 && b < 0x7F) {
      // Doubled so that a literal backslash can't be mistaken for the start of an escape written
      // below.
      if (b == '\\') out += '\\';
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    if (b < 0x80) {
      switch (b) {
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
          // Also takes DEL, which shows as \x7F.
          appendHexByte(out, "\\x", b);
      }
      ++pos;
      continue;
    }
    const std::size_t n = utf8SequenceLength(bytes, pos);
    if (n == 0) {
      appendHexByte(out, "\\x", b);
      ++pos;
    } else if (n == 2 && b == 0xC2 && byteAt(bytes, pos + 1) < 0xA0) {
      appendHexByte(out, "\\u00", byteAt(bytes, pos + 1));  // C1 control
      pos += 2;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
}

std::string jsonString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < bytes.size();) {
    const unsigned char b = byteAt(bytes, pos);
    if (b < 0x80) {
      switch (b) {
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
            appendHexByte(out, "\\u00", b);
          } else {
            out += static_cast<char>(b);
          }
      }
      ++pos;
      continue;
    }
    const std::size_t n = utf8SequenceLength(bytes, pos);
    if (n == 0) {
      appendHexByte(out, "\\uDC", b);
      ++pos;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
  out += '"';
  return out;
}

// Quotes only when a comma, quote, CR or LF demands it, and doubles inner quotes: `a"b` becomes
// `"a""b"`. An empty field stays empty, and other bytes, malformed ones included, pass unchanged.
std::string csvField(std::string_view bytes) {
  if (bytes.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 4);
  out += '"';
  for (const char c : bytes) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Folds A to Z alone, whatever the locale. Bytes of multi-byte characters stay as they are, so the
// length and the UTF-8 form are kept.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// Only the haystack is folded here, so a needle with an ASCII capital never matches: pass it
// through `asciiLower` first.
bool containsFolded(std::string_view haystack, std::string_view foldedNeedle) {
  if (foldedNeedle.empty()) return true;
  return asciiLower(haystack).find(foldedNeedle) != std::string::npos;
}

}  // namespace barterquill::trades
