// Reading what the plugin wrote: trade files and their members.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "PluginTest.h"
#include "TradeModel.h"

namespace testsupport {

#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// The bytes of a file whose lines are `lines` joined with '\n', as the platform stores text.
inline std::string storedText(std::string_view lines) {
  std::string stored;
  for (const char ch : lines) {
    if (ch == '\n') {
      stored.append(kLineEnd);
    } else {
      stored.push_back(ch);
    }
  }
  return stored;
}

// The trade file's top-level array; fails the test when the file is no valid JSON.
inline nlohmann::json parseTradeFile(const std::filesystem::path& path) {
  const std::string text = readFile(path);
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << path << " is no valid JSON:\n" << text;
  EXPECT_TRUE(parsed.is_array()) << path;
  return parsed;
}

}  // namespace testsupport
