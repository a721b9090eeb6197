// Byte-exact handling of label and id texts, which the game hands over as raw bytes that are
// not always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace barterquill::trades {

// Length of the well-formed UTF-8 sequence starting at `text[pos]`, or 0 when the byte there
// does not start one (stray continuation, overlong form, surrogate, above U+10FFFF, cut short).
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos);

bool isValidUtf8(std::string_view text);

// JSON parsers reject text that is not UTF-8. `shieldBytes` turns every byte that is not part of a
// well-formed sequence into the private-use character U+EF00 + byte (U+EF80..U+EFFF), and shields
// the bytes of any such character already present the same way, written as it is or as an escape
// `\uEF80`..`\uEFFF`, so that `unshieldBytes` on a parsed string gives back the original text
// exactly. Returns false when nothing needed it (and
// leaves `out` untouched).
bool shieldBytes(std::string_view in, std::string& out);
std::string unshieldBytes(std::string_view in);

// Text safe for a terminal or a tab-separated line: valid UTF-8 passes; backslash, control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become backslash escapes (\\, \n, \t,
// \r, \xNN, \u0085), so every row stays on one line and no byte can drive the terminal.
std::string displayText(std::string_view bytes);
// The same, appended to `out`.
void appendDisplayText(std::string& out, std::string_view bytes);

// A JSON string literal (quotes included). Valid UTF-8 passes unchanged; `"`, `\` and control
// characters are escaped; each byte B that is not UTF-8 becomes the lone surrogate escape
// \uDCBB (the surrogateescape convention), which keeps the bytes recoverable.
std::string jsonString(std::string_view bytes);

// One CSV field: quoted (with doubled quotes) when it holds a comma, quote, CR or LF; bytes
// otherwise pass unchanged.
std::string csvField(std::string_view bytes);

// ASCII-only case folding, enough for item labels and partner ids typed on any keyboard layout
// without pulling in a Unicode library.
std::string asciiLower(std::string_view text);
// True when `haystack` holds `foldedNeedle`, which must already be `asciiLower`ed.
bool containsFolded(std::string_view haystack, std::string_view foldedNeedle);

}  // namespace barterquill::trades
