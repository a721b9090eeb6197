#include "cli/SteamLibraryList.h"

#include <algorithm>

namespace barterquill::trades {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// KeyValues keys are compared without regard to ASCII case.
bool sameKey(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

bool isNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tokens of Valve's KeyValues text: a string (quoted, with backslash escapes, or bare), an
// opening or a closing brace. Comments and conditions ("[$LINUX]") are passed over.
class KeyValuesTokens {
 public:
  enum class Kind { kString, kOpen, kClose, kEnd, kDamaged };

  explicit KeyValuesTokens(std::string_view text) : text_(text) {}

  Kind next(std::string& value) {
    if (!passBlanks()) return Kind::kDamaged;
    if (at_ == text_.size()) return Kind::kEnd;
    const char c = text_[at_];
    if (c == '{' || c == '}') {
      ++at_;
      return c == '{' ? Kind::kOpen : Kind::kClose;
    }
    value.clear();
    if (c != '"') {
      while (at_ != text_.size() && !isSpace(text_[at_]) && text_[at_] != '{' &&
             text_[at_] != '}' && text_[at_] != '"') {
        value += text_[at_++];
      }
      return Kind::kString;
    }
    for (++at_;; ++at_) {
      if (at_ == text_.size()) return Kind::kDamaged;  // the file ends inside a quoted string
      const char d = text_[at_];
      if (d == '"') {
        ++at_;
        return Kind::kString;
      }
      if (d != '\\') {
        value += d;
        continue;
      }
      if (++at_ == text_.size()) return Kind::kDamaged;
      const char e = text_[at_];
      if (e == 'n') {
        value += '\n';
      } else if (e == 't') {
        value += '\t';
      } else if (e == '\\' || e == '"') {
        value += e;
      } else {
        value += '\\';  // not an escape: a Windows path written by hand
        value += e;
      }
    }
  }

 private:
  // Moves past blanks, comments and conditions; false at a condition that is never closed.
  bool passBlanks() {
    for (;;) {
      while (at_ != text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ == text_.size()) return true;
      if (text_.substr(at_, 2) == "//") {
        at_ = std::min(text_.find('\n', at_), text_.size());
      } else if (text_[at_] == '[') {
        const std::size_t close = text_.find(']', at_);
        if (close == std::string_view::npos) return false;
        at_ = close + 1;
      } else {
        return true;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::string> steamLibraryPaths(std::string_view vdf) {
  using Kind = KeyValuesTokens::Kind;
  // A file saved by an editor on Windows may begin with UTF-8's byte order mark; Valve's own
  // reader skips it too.
  if (vdf.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    vdf.remove_prefix(kByteOrderMark.size());
  KeyValuesTokens tokens(vdf);
  std::vector<std::string> paths;
  std::vector<std::string> blocks;  // the keys of the blocks the parse is in, outermost first
  bool rootSeen = false;
  std::string key, value;
  for (Kind kind = tokens.next(key); kind != Kind::kEnd; kind = tokens.next(key)) {
    if (kind == Kind::kClose) {
      if (blocks.empty()) return {};
      blocks.pop_back();
      continue;
    }
    if (kind != Kind::kString) return {};
    const Kind after = tokens.next(value);
    if (after == Kind::kOpen) {
      // One top block, and it is Steam's list of libraries.
      if (blocks.empty() && (rootSeen || !sameKey(key, "libraryfolders"))) return {};
      rootSeen = true;
      blocks.push_back(key);
    } else if (after == Kind::kString) {
      // A library's "path" in its numbered block, or "1" "/mnt/games/SteamLibrary" in the root
      // block, as older Steam wrote it.
      const bool inLibrary = blocks.size() == 2 && isNumber(blocks[1]) && sameKey(key, "path");
      const bool olderForm = blocks.size() == 1 && isNumber(key);
      if (inLibrary || olderForm) paths.push_back(value);
    } else {
      return {};
    }
  }
  if (!blocks.empty()) return {};
  return paths;
}

}  // namespace barterquill::trades
