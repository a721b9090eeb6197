// Text for an HTML page, escaped for the place it goes. Labels and ids are the game's raw bytes;
// each helper first makes them display-safe as the terminal does (bytes that are not UTF-8 as
// \xNN, control characters as backslash escapes), then escapes for its context.
//
// What may go on the page is a type: `Html` is made only by escaping text or from a literal of
// our own markup (`Markup`), so a label that skips its escape does not compile.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "ledger/TimeText.h"

namespace barterquill::trades {

// Markup we write: a string literal in the code, taken at compile time. A text known only when
// the program runs cannot become one.
class Markup {
 public:
  template <std::size_t N>
  // NOLINTNEXTLINE(google-explicit-constructor): a literal converts where markup is taken
  consteval Markup(const char (&literal)[N]) : text_(literal, N - 1) {}

  constexpr std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

// Text that is safe on the page as it stands: element text, SVG <text>/<title> content or a
// double-quoted attribute value, where `&`, `<`, `>`, `"` and `'` are character references.
class Html {
 public:
  Html() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): our own markup is Html as written
  Html(Markup markup) : text_(markup.view()) {}

  // Raw bytes of the archive (a label, an id, a partner): display-safe, then escaped.
  static Html text(std::string_view bytes);
  // Text that is already display-safe (our own words, numbers, times), escaped.
  static Html escape(std::string_view utf8);
  // A whole number's decimal digits.
  template <std::integral T>
  static Html number(T value) {
    return Html(std::to_string(value));
  }
  // A coordinate or size to the tenth, as decimalTenths writes it.
  static Html tenths(double value);

  Html& operator+=(const Html& more) {
    text_ += more.text_;
    return *this;
  }
  Html& operator+=(Markup more) {
    text_ += more.view();
    return *this;
  }
  // A coordinate or size to the tenth, appended in place (a long line's points).
  Html& appendTenths(double value);

  friend Html operator+(Html a, const Html& b) {
    a += b;
    return a;
  }
  friend Html operator+(Html a, Markup b) {
    a += b;
    return a;
  }
  friend Html operator+(Markup a, const Html& b) {
    Html out(a);
    out += b;
    return out;
  }

  bool empty() const { return text_.empty(); }
  std::string_view view() const { return text_; }

 private:
  friend Html operator""_html(const char* literal, std::size_t size);
  explicit Html(std::string safe) : text_(std::move(safe)) {}
  std::string text_;
};

// Our own markup where Html is taken: "<td>"_html. Only a literal calls a literal operator.
inline Html operator""_html(const char* literal, std::size_t size) {
  return Html(std::string(literal, size));
}

// --- Tables ----------------------------------------------------------------------------------

// <td>content</td>
Html cell(const Html& content);
// <th scope="row">content</th>, or with class="text" for a row named by a text.
Html rowHeader(const Html& content);
Html rowHeaderText(const Html& content);
// <tr>cells</tr> and a line feed.
Html row(std::initializer_list<Html> cells);

// The box a wide table scrolls in, sideways in a narrow window. A keyboard reaches it, to scroll
// it, and assistive technology names it "Table: `name`", apart from the section around it;
// `name` is unique on the page.
Html scrollBox(const Html& name);

// A table's start in its scroll box, through the head's row of column titles and the body's
// start; `caption` is left out when empty.
struct TableHead {
  Html scrollName;
  Html id;
  Html caption;
  std::initializer_list<Markup> columns;
};
Html tableStart(const TableHead& head);
// The body's end, the table's and the scroll box's.
Html tableEnd();

// --- The page as it is written ------------------------------------------------------------------

// The page on its way to `out`: Html, and the script's data escaped as it is added, in a buffer
// that is passed on whenever it grows large, so that the page is never held whole.
class PageOut {
 public:
  explicit PageOut(std::ostream& out) : out_(out) {}
  PageOut(const PageOut&) = delete;
  PageOut& operator=(const PageOut&) = delete;
  ~PageOut() { flush(); }

  PageOut& operator+=(const Html& html) {
    buffer_ += html.view();
    return spill();
  }
  PageOut& operator+=(Markup markup) {
    buffer_ += markup.view();
    return spill();
  }

  // Inside <script type="application/json">: raw bytes made display-safe, or display-safe
  // text, as a JSON string literal (see scriptJsonString); a time as formatTime writes it, in
  // quotes; a whole number.
  void scriptText(std::string_view bytes);
  void scriptString(std::string_view utf8);
  void scriptTime(std::uint64_t epoch, Zone zone);
  void scriptNumber(std::int32_t value);
  void scriptSeconds(std::uint64_t epoch);

  // Passes on what is held, and the stream's state: false when writing failed.
  bool flush();

 private:
  PageOut& spill() {
    // mutate: equivalent relational: where the buffer is passed on changes only how much the page
    //   holds at once, not a byte of what reaches the stream
    if (buffer_.size() >= kSpillSize) flush();
    return *this;
  }
  // mutate: equivalent constant: the size at which the buffer is passed on changes only how much
  //   the page holds at once, not a byte of what reaches the stream
  static constexpr std::size_t kSpillSize = std::size_t{1} << 16;

  std::ostream& out_;
  std::string buffer_;
};

// --- Texts for the script and the drawing ------------------------------------------------------

// A JSON string literal for data inside <script type="application/json">. `utf8` must be valid
// UTF-8 (display-safe text is). Besides JSON's own escapes, `<`, `>` and `&` are written \u003c,
// \u003e and \u0026, so the data can never end the element (`</script`) or open a comment, and
// U+2028/U+2029 as \u2028/\u2029.
std::string scriptJsonString(std::string_view utf8);
// The same, appended to `out`.
void appendScriptJsonString(std::string& out, std::string_view utf8);
// Raw bytes made display-safe, then appended as scriptJsonString writes them.
void appendScriptJsonText(std::string& out, std::string_view bytes);

// A coordinate or size rounded to one decimal, in the same digits on every platform and locale
// ("12.5", "-3", "0").
std::string decimalTenths(double value);
// The same, appended to `out`.
void appendDecimalTenths(std::string& out, double value);

}  // namespace barterquill::trades
