// Text for an HTML page, escaped for the place it goes. Labels and ids are the game's raw bytes;
// each helper first makes them display-safe as the terminal does (bytes that are not UTF-8 as
// \xNN, control characters as backslash escapes), then escapes for its context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace barterquill::trades {

// Element text, SVG <text>/<title> content, or a double-quoted attribute value: `&`, `<`, `>`,
// `"` and `'` become character references, so no byte can open a tag or close the attribute.
std::string htmlText(std::string_view bytes);

// Text that is already display-safe (our own words, numbers, times), escaped the same way.
std::string htmlEscape(std::string_view utf8);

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
