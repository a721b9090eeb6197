// Readers of the row writer's CSV and JSON Lines, written apart from the writer so that reading
// back what it wrote shows a fault in either form.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archfuzz {

// RFC 4180, strictly: records end in CR LF; a field is either quoted, with inner quotes doubled,
// or holds no quote, CR or LF. Returns the records, or nullopt and sets `error`.
std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text,
                                                             std::string& error);

// One JSON Lines line (without its LF) parsed, its strings holding bytes again: the writer puts a
// byte B that is not UTF-8 as the lone surrogate \uDCBB (surrogateescape), which a JSON parser
// refuses, so those escapes become the bytes before parsing. Nullopt and `error` when the line is
// not JSON.
std::optional<nlohmann::json> readJsonLine(std::string_view line, std::string& error);

// A string member of a parsed line as bytes.
std::string bytesOf(const nlohmann::json& value);

}  // namespace archfuzz
