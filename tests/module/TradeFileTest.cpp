// The trade file: its exact bytes, its texts, and what happens when it cannot be written.
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "FileSizeLimit.h"
#include "PluginTest.h"
#include "TradeFiles.h"

namespace {

using testsupport::PluginTest;
using testsupport::tradeFileName;
namespace events = testsupport::events;
namespace fs = std::filesystem;

constexpr std::int64_t kStart = 1700000000;
constexpr std::int64_t kEnd = 1700000090;
const std::string kMonitoring =
    "(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!";

constexpr std::string_view kExampleObject =
    "\t{\n"
    "\t\t\"LocalPlayer\": \"local-id-text\",\n"
    "\t\t\"LocalProducts\": [\"Alpha\", \"Beta\"],\n"
    "\t\t\"LocalInstances\": [\"11-22\", \"33-44\"],\n"
    "\t\t\"LocalCurrencyId\": -1,\n"
    "\t\t\"LocalCurrencyAmount\": 0,\n"
    "\t\t\"RemotePlayer\": \"remote-id-text\",\n"
    "\t\t\"RemoteProducts\": [\"\"],\n"
    "\t\t\"RemoteInstances\": [\"\"],\n"
    "\t\t\"RemoteCurrencyId\": 13,\n"
    "\t\t\"RemoteCurrencyAmount\": 250,\n"
    "\t\t\"TradeGuid\": \"00000001-00000002-00000003-00000004\",\n"
    "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n"
    "\t\t\"TradeStartEpoch\": \"1700000000\",\n"
    "\t\t\"TradeEndEpoch\": \"1700000090\"\n"
    "\t}\n";

class TradeFileTest : public PluginTest {
 protected:
  // The whole road of `trade`: name request at kStart, offer update, sent at kEnd.
  void runTrade(const simhost::Trade& trade) {
    testsupport::setClock(kStart);
    const std::uintptr_t lobby = open(trade);
    fire(events::kAccept, lobby);
    fire(events::kProductUpdate, lobby);
    testsupport::setClock(kEnd);
    fire(events::kVerify, lobby);
  }

  std::filesystem::path exampleFile() const { return dataFolder_ / tradeFileName(kEnd); }
  const std::string& lastLine() { return world().console().back(); }
};

TEST_F(TradeFileTest, ExampleTradeIsWrittenByteForByte) {
  load();
  runTrade(testsupport::exampleTrade());
  EXPECT_CONSOLE("(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!",
                 "(LogTrade) Logged to file: TradeDate_1700000090.json");
  EXPECT_EQ(testsupport::filesIn(dataFolder_),
            std::vector<std::string>{"TradeDate_1700000090.json"});
  const std::string expected = testsupport::storedText("[\n" + std::string(kExampleObject) + "]\n");
  EXPECT_EQ(testsupport::readFile(exampleFile()), expected);
}

TEST_F(TradeFileTest, TextsCannotBreakOutOfTheirStrings) {
  const std::string labels[] = {
      "Alpha\", \"x\": \"1",                  // would add a member if written raw
      "back\\slash \"quoted\"",               //
      "line\nbreak\ttab\rreturn\b\f",         //
      std::string("nul\0ctl\x01\x1f\0", 10),  // control characters below 0x20
      "caf\xC3\xA9 \xFF\xFE not UTF-8",       // other bytes pass unchanged
  };
  load();
  simhost::Trade trade = testsupport::exampleTrade();
  trade.sending.clear();
  for (const std::string& label : labels) trade.sending.push_back({true, label, 1, 2});
  trade.partner = {"id", "partner \"\\\n"};
  world().setLocalPlayer({"local\t\"me\"", "unused"});
  runTrade(trade);

  // nlohmann rejects invalid UTF-8 in strings, so compare the raw file for that label.
  const std::string text = testsupport::readFile(exampleFile());
  EXPECT_NE(text.find("\"caf\xC3\xA9 \xFF\xFE not UTF-8\""), std::string::npos);

  std::string valid = text;
  const std::string bad = "\xFF\xFE";
  valid.replace(valid.find(bad), bad.size(), "??");
  const nlohmann::json file = nlohmann::json::parse(valid);
  ASSERT_EQ(file.size(), 1u);
  const nlohmann::json& written = file[0];
  EXPECT_EQ(written.size(), 14u) << "no label may add a member";
  ASSERT_EQ(written["LocalProducts"].size(), std::size(labels));
  for (std::size_t i = 0; i + 1 < std::size(labels); ++i) {
    EXPECT_EQ(written["LocalProducts"][i], labels[i]);
  }
  EXPECT_EQ(written["RemotePlayer"], "partner \"\\\n");
  EXPECT_EQ(written["LocalPlayer"], "local\t\"me\"");
  EXPECT_EQ(written["LocalInstances"].size(), std::size(labels));

  // The writer takes such a file as its own: a second trade of the second goes in after it.
  runTrade(trade);
  EXPECT_EQ(lastLine(), "(LogTrade) Logged to file: " + tradeFileName(kEnd));
  EXPECT_EQ(testsupport::readFile(exampleFile()),
            text.substr(0, text.size() - testsupport::storedText("\n]\n").size()) + "," +
                text.substr(testsupport::storedText("[").size()));
}

TEST_F(TradeFileTest, TradesOfTheSameSecondShareOneFile) {
  load();
  runTrade(testsupport::exampleTrade());
  for (int more = 0; more < 2; ++more) {
    simhost::Trade trade = testsupport::exampleTrade();
    trade.guid = {5, 6, 7, static_cast<std::uint32_t>(more)};
    runTrade(trade);
  }
  EXPECT_EQ(world().console().back(), "(LogTrade) Logged to file: TradeDate_1700000090.json");
  EXPECT_EQ(testsupport::filesIn(dataFolder_),
            std::vector<std::string>{"TradeDate_1700000090.json"});
  const nlohmann::json file = testsupport::parseTradeFile(exampleFile());
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0]["TradeGuid"], "00000001-00000002-00000003-00000004");
  EXPECT_EQ(file[1]["TradeGuid"], "00000005-00000006-00000007-00000000");
  EXPECT_EQ(file[2]["TradeGuid"], "00000005-00000006-00000007-00000001");
  // Each object laid out like the first, the earlier ones closed with "},".
  std::string expected = "[\n";
  for (const char* guid :
       {"00000001-00000002-00000003-00000004", "00000005-00000006-00000007-00000000",
        "00000005-00000006-00000007-00000001"}) {
    if (expected.size() > 2) expected.insert(expected.size() - 1, ",");
    std::string object(kExampleObject);
    object.replace(object.find("00000001-00000002-00000003-00000004"), 35, guid);
    expected += object;
  }
  expected += "]\n";
  EXPECT_EQ(testsupport::readFile(exampleFile()), testsupport::storedText(expected));
}

// Everything below `folder`, as paths relative to it: a file with its bytes, a folder or a link
// (not followed) as what it is.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    std::error_code typeError;
    if (it->is_symlink(typeError)) {
      files[name] = "<link to " + fs::read_symlink(it->path(), typeError).generic_string() + ">";
    } else if (it->is_directory(typeError)) {
      files[name] = "<folder>";
    } else {
      files[name] = testsupport::readFile(it->path());
    }
  }
  return files;
}

[[maybe_unused]] std::string reason(std::errc code) { return std::make_error_code(code).message(); }

struct WriteCase {
  const char* name;
  // Readies the disk: the host's folder, the data folder, the trade file's place, and the place
  // it is built at before it is moved in.
  std::function<void(const fs::path& host, const fs::path& data, const fs::path& file,
                     const fs::path& partial)>
      prepare;
  std::string line;           // what the console says last
  bool earlierTrade = false;  // a trade of the same second is in the file already
  long sizeLimit = 0;         // past these bytes a write fails; 0: none
};

const std::string kNotWritten =
    "(LogTrade) Error: Failed to write trade file " + tradeFileName(kEnd) + "!";
const std::string kWritten = "(LogTrade) Logged to file: " + tradeFileName(kEnd);
[[maybe_unused]] const std::string kCannotCreate =
    "(LogTrade) Error: Failed to create the data folder: ";

using Prepared = const fs::path&;
void asItIs(Prepared, Prepared, Prepared, Prepared) {}

// A file of the trade file's name, holding `text` as the plugin would store it.
auto planted(const std::string& text) {
  return [text](Prepared, Prepared data, Prepared file, Prepared) {
    fs::create_directories(data);
    std::ofstream(file) << text;
  };
}

// The example file with `from` replaced by `to` in its trade.
std::string damagedExample(std::string_view from, std::string_view to) {
  std::string text = "[\n" + std::string(kExampleObject) + "]\n";
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Whatever is in the way stays as it was, no file is left half-written or beside its place,
// and the console says whether the trade is in its file.
TEST_F(TradeFileTest, WritesThatCannotBeDoneAreReportedAndChangeNothing) {
  const WriteCase cases[] = {
      {"data folder missing: made", asItIs, kWritten},
      {"host data folder missing",
       [](Prepared host, Prepared, Prepared, Prepared) { fs::remove_all(host / "data"); },
       testsupport::lines::kNoFolder},
      {"data folder taken by a file",
       [](Prepared, Prepared data, Prepared, Prepared) { std::ofstream(data) << "not a folder"; },
       kNotWritten},
      {"host data folder is a file",
       [](Prepared host, Prepared, Prepared, Prepared) {
         fs::remove_all(host / "data");
         std::ofstream(host / "data") << "not a folder";
       },
#if defined(_WIN32)
       // Windows reports a file in the path as a path not found, as it does a missing parent.
       testsupport::lines::kNoFolder},
#else
       kCannotCreate + reason(std::errc::not_a_directory)},
      {"data folder a link to nowhere",
       [](Prepared host, Prepared data, Prepared, Prepared) {
         fs::create_symlink(host / "nowhere" / "Barterquill", data);
       },
       kCannotCreate + reason(std::errc::file_exists)},
      {"data folder a link to itself",
       [](Prepared, Prepared data, Prepared, Prepared) { fs::create_symlink(data, data); },
       "(LogTrade) Error: Failed to test the data folder: " +
           reason(std::errc::too_many_symbolic_link_levels)},
#endif
      {"same name taken by a folder",
       [](Prepared, Prepared data, Prepared file, Prepared) {
         fs::create_directories(data);
         fs::create_directory(file);
       },
       kNotWritten},
      {"same name taken by a JSON file not ours",
       [](Prepared, Prepared data, Prepared file, Prepared) {
         fs::create_directories(data);
         std::ofstream(file) << "{\"mine\": true}\n";
       },
       kNotWritten},
      {"same name taken by an array not ours",
       [](Prepared, Prepared data, Prepared file, Prepared) {
         fs::create_directories(data);
         std::ofstream(file) << "[\n\"not ours\"\n]";
       },
       kNotWritten},
      {"same name taken by a file that only ends like a trade file",
       [](Prepared, Prepared data, Prepared file, Prepared) {
         fs::create_directories(data);
         std::ofstream(file) << "notes\n\t}\n]\n";
       },
       kNotWritten},
      {"same name taken by a trade file damaged between its first and last lines",
       planted("[\n\t{\n\t\t\"LocalPlayer\": \"x\n\t}\n]\n"), kNotWritten},
      {"same name taken by a trade file with a member cut out",
       planted(damagedExample("\t\t\"RemoteCurrencyId\": 13,\n", "")), kNotWritten},
      {"same name taken by a trade file with a quote in a label",
       planted(damagedExample("Alpha", "Al\"pha")), kNotWritten},
      {"same name taken by a trade file whose lists do not pair",
       planted(damagedExample("\"11-22\", \"33-44\"", "\"11-22\"")), kNotWritten},
      {"same name taken by a cut-off trade file",
       [](Prepared, Prepared data, Prepared file, Prepared) {
         fs::create_directories(data);
         std::ofstream(file) << "[\n\t{\n\t\t\"LocalPlayer\": \"x\",\n";
       },
       kNotWritten},
      {"a folder where it is built",
       [](Prepared, Prepared data, Prepared, Prepared partial) {
         fs::create_directories(data);
         fs::create_directory(partial);
       },
       kNotWritten},
      {"a stale file where it is built: replaced",
       [](Prepared, Prepared data, Prepared, Prepared partial) {
         fs::create_directories(data);
         std::ofstream(partial) << "stale";
       },
       kWritten},
#if !defined(_WIN32)
      {"same name taken by a link to itself",
       [](Prepared, Prepared data, Prepared file, Prepared) {
         fs::create_directories(data);
         fs::create_symlink(file, file);
       },
       kNotWritten},
      {"a full disk where it is built",
       [](Prepared, Prepared data, Prepared, Prepared partial) {
         fs::create_directories(data);
         fs::create_symlink("/dev/full", partial);
       },
       kNotWritten},
#endif
      {"a size limit part-way", asItIs, kNotWritten, false, 200},
      {"a size limit while adding to the file", asItIs, kNotWritten, true, 700},
  };
  for (const WriteCase& c : cases) {
    if (c.sizeLimit > 0 && !testsupport::kFileSizeLimits) continue;
    SCOPED_TRACE(c.name);
    freshHost();
    Barterquill& plugin = load();
    if (c.earlierTrade) {
      runTrade(testsupport::exampleTrade());
      ASSERT_EQ(lastLine(), kWritten);
    }
    c.prepare(hostFolder_, dataFolder_, exampleFile(),
              dataFolder_ / (tradeFileName(kEnd) + ".partial"));
    std::map<std::string, std::string> before = filesBelow(hostFolder_);
    const std::size_t linesBefore = world().console().size();
    {
      std::optional<testsupport::ScopedFileSizeLimit> limit;
      if (c.sizeLimit > 0) {
        ASSERT_GT(static_cast<std::size_t>(c.sizeLimit),
                  before.empty() ? 0 : before.begin()->second.size())
            << "the limit must cut the write, not the earlier file";
        limit.emplace(c.sizeLimit);
      }
      runTrade(testsupport::exampleTrade());
    }
    EXPECT_EQ(std::vector<std::string>(world().console().begin() + static_cast<long>(linesBefore),
                                       world().console().end()),
              (std::vector<std::string>{kMonitoring, c.line}));
    EXPECT_FALSE(plugin.isTradeInProgress());
    EXPECT_EQ(plugin.watchedRecord().TradeStartEpoch, 0u);
    EXPECT_ONLY_THE_RECORDS_HANDLE();

    // Nothing but the trade file changes, and it only when the console says so.
    const std::string fileKey = "data/Barterquill/" + tradeFileName(kEnd);
    std::map<std::string, std::string> after = filesBelow(hostFolder_);
    // The plugin makes its data folder whenever it is missing.
    if (before.count("data/Barterquill") == 0) after.erase("data/Barterquill");
    if (c.line == kWritten) {
      const std::size_t earlier = c.earlierTrade ? 1 : 0;
      EXPECT_EQ(testsupport::parseTradeFile(exampleFile()).size(), earlier + 1);
      after.erase(fileKey);
      before.erase(fileKey);
      before.erase(fileKey + ".partial");  // a stale one is replaced
    }
    EXPECT_EQ(after, before);

    if (c.sizeLimit > 0) {
      // The same trade goes through once the disk takes it again, after the earlier ones.
      runTrade(testsupport::exampleTrade());
      EXPECT_EQ(lastLine(), kWritten);
      EXPECT_EQ(testsupport::parseTradeFile(exampleFile()).size(), c.earlierTrade ? 2u : 1u);
    }
    unload();
    EXPECT_TRUE(world().hookedEvents().empty());
  }
}

}  // namespace
