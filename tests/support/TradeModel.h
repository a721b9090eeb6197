// The trade files the plugin must leave in its data folder, as a model both the fault table
// and the fuzzer check the folder against. No test framework here: the fuzzer links it too.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "simhost/World.h"

namespace testsupport {

// "TradeDate_<Unix seconds>.json": the file of the trades that ended in that second.
std::string tradeFileName(std::int64_t unixSeconds);

std::string readBytes(const std::filesystem::path& path);
bool validUtf8(std::string_view text);
// A trade file read byte for byte (a label that is not UTF-8 keeps its bytes); none when it is
// no JSON.
std::optional<nlohmann::json> readTradeFile(const std::filesystem::path& path);
// "0000000A-0000000B-0000000C-0000000D", as the plugin writes a GUID.
std::string guidText(const std::array<std::uint32_t, 4>& guid);

// The object the plugin writes for `trade` completed by the local player `localPlayerId`,
// with the GUID and the start second the record held and the clock at `endSecond`.
nlohmann::json expectedTradeObject(const std::string& localPlayerId, const simhost::Trade& trade,
                                   const std::array<std::uint32_t, 4>& guid,
                                   std::uint64_t startSecond, std::int64_t endSecond);

// Why `file` is not an array of trades every reader of the archive takes, or empty: one or more
// objects, each with the fourteen members of their kinds (texts, lists of texts that pair,
// 32-bit numbers, decimal texts of Unix seconds from 1970 on); other members are allowed.
std::string tradeArrayProblem(const nlohmann::json& file);

// The data folder as it must be.
struct ExpectedFolder {
  // Our trade files: name → the top-level array of trades.
  std::map<std::string, nlohmann::json> tradeFiles;
  // Put there by someone else, never to be changed: name → content, or none for a folder.
  std::map<std::string, std::optional<std::string>> foreign;
  // Links to /dev/full where a trade file is built.
  std::set<std::string> fullDisks;

  void clear();
  // The first difference between `dataFolder` and the model, or empty when there is none:
  // a file we do not expect (a partial one, say), a foreign one changed, a trade file lost,
  // or one that is no JSON or holds other trades than those written to it. Labels that are not
  // UTF-8 are read byte for byte, and strictly whenever every text is UTF-8.
  std::string problem(const std::filesystem::path& dataFolder) const;
};

}  // namespace testsupport
