// The command table of tools/trades/README.md and the command list of the players' GUIDE.txt
// against the program's own table of commands: every command once, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/Commands.h"

namespace {

using barterquill::trades::commandTable;

std::vector<std::string> linesOf(const char* path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string firstWord(std::string_view text) {
  const auto start = text.find_first_not_of(" `");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_first_of(" `\\|", start);
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

// The first word of each row's first cell, in the table whose header is `header`.
std::vector<std::string> tableKeys(const std::vector<std::string>& lines, std::string_view header) {
  std::vector<std::string> keys;
  auto row = std::find(lines.begin(), lines.end(), header);
  if (row == lines.end() || ++row == lines.end()) return keys;
  for (++row; row != lines.end() && row->starts_with('|'); ++row) {
    keys.push_back(firstWord(std::string_view(*row).substr(1)));
  }
  return keys;
}

// The first word of each line that starts at the margin, from the underline below `heading` to
// the first blank line: the guide's commands, each followed by lines indented under it.
std::vector<std::string> listKeys(const std::vector<std::string>& lines, std::string_view heading) {
  std::vector<std::string> keys;
  auto line = std::find(lines.begin(), lines.end(), heading);
  if (line == lines.end() || ++line == lines.end()) return keys;
  for (++line; line != lines.end() && !line->empty(); ++line) {
    if (line->front() != ' ') keys.push_back(firstWord(*line));
  }
  return keys;
}

// Names missing from `keys` or given more than once, and keys that name no command.
std::vector<std::string> mismatches(const std::vector<std::string>& keys) {
  std::map<std::string, int> count;
  for (const auto& command : commandTable()) count[std::string(command.name)] = 0;
  std::vector<std::string> wrong;
  for (const auto& key : keys) {
    auto known = count.find(key);
    if (known == count.end()) {
      wrong.push_back("'" + key + "' is no command");
    } else {
      ++known->second;
    }
  }
  for (const auto& [name, times] : count) {
    if (times != 1) wrong.push_back(name + " given " + std::to_string(times) + " times");
  }
  return wrong;
}

TEST(CommandList, TheTradesReadmeTableGivesEveryCommandOnce) {
  const auto keys = tableKeys(linesOf(TRADES_README), "| command | what it prints |");
  EXPECT_EQ(mismatches(keys), std::vector<std::string>{});
}

TEST(CommandList, ThePlayersGuideGivesEveryCommandOnce) {
  const auto keys = listKeys(linesOf(TRADES_GUIDE), "What each command answers");
  EXPECT_EQ(mismatches(keys), std::vector<std::string>{});
}

// The two readers on small texts: a repeated row, a missing one and a stranger are all named.
TEST(CommandList, MismatchesNameEachFault) {
  std::vector<std::string> keys;
  for (const auto& command : commandTable()) keys.emplace_back(command.name);
  EXPECT_EQ(mismatches(keys), std::vector<std::string>{});
  ASSERT_GE(keys.size(), 2U);
  const std::string missing = keys.back();
  keys.back() = keys.front();
  keys.push_back("launch");
  auto wrong = mismatches(keys);
  std::vector<std::string> expected = {"'launch' is no command", keys.front() + " given 2 times",
                                       missing + " given 0 times"};
  std::sort(wrong.begin(), wrong.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(wrong, expected);

  const std::vector<std::string> readme = {"| command | what it prints |",
                                           "|---|---|",
                                           "| `show TIME\\|FILE` | one trade |",
                                           "| `list` | rows |",
                                           "",
                                           "| `find TEXT` | not in the table |"};
  EXPECT_EQ(tableKeys(readme, "| command | what it prints |"),
            (std::vector<std::string>{"show", "list"}));
  const std::vector<std::string> guide = {"What each command answers",
                                          "----",
                                          "list        every trade",
                                          "            export    an indented line",
                                          "check X   gaps",
                                          "",
                                          "find   after the list"};
  EXPECT_EQ(listKeys(guide, "What each command answers"),
            (std::vector<std::string>{"list", "check"}));
}

}  // namespace
