// The reading layer in process, on Trade values and file bytes alone: no module, no host, no
// clock tool. One trade file judged, the walk over an archive held in memory, the filters, the
// texts of amounts and the ledger on the trader's cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "LedgerCases.h"
#include "reading/FastTradeFile.h"
#include "reading/Ledger.h"
#include "reading/Tally.h"
#include "reading/TradeArchive.h"
#include "reading/TradeFile.h"
#include "reading/TradeFilter.h"

namespace {

using namespace barterquill::trades;
using testing::ElementsAre;
using testing::HasSubstr;

// One trade as the plugin writes it: Alpha and Beta given, 13 x 250 received.
const std::string kObject =
    "\t{\n"
    "\t\t\"LocalPlayer\": \"Steam|76561198000000001|0\",\n"
    "\t\t\"LocalProducts\": [\"Alpha\", \"Beta\"],\n"
    "\t\t\"LocalInstances\": [\"11-22\", \"33-44\"],\n"
    "\t\t\"LocalCurrencyId\": -1,\n"
    "\t\t\"LocalCurrencyAmount\": 0,\n"
    "\t\t\"RemotePlayer\": \"Epic|0123abcd|0\",\n"
    "\t\t\"RemoteProducts\": [\"\"],\n"
    "\t\t\"RemoteInstances\": [\"\"],\n"
    "\t\t\"RemoteCurrencyId\": 13,\n"
    "\t\t\"RemoteCurrencyAmount\": 250,\n"
    "\t\t\"TradeGuid\": \"00000001-00000002-00000003-00000004\",\n"
    "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n"
    "\t\t\"TradeStartEpoch\": \"1700000000\",\n"
    "\t\t\"TradeEndEpoch\": \"1700000090\"\n"
    "\t}\n";
const std::string kFile = "[\n" + kObject + "]\n";
const std::string kName = "TradeDate_1700000090.json";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the sample");
  return text.replace(at, from.size(), to);
}

TEST(ReadTradeFile, AcceptsTheFileThePluginWrites) {
  const FileReading reading = readTradeFile(kName, kFile);
  ASSERT_TRUE(reading.accepted()) << reading.refusal();
  ASSERT_EQ(reading.trades.size(), 1u);
  const Trade& t = reading.trades[0];
  EXPECT_EQ(t.localPlayer, "Steam|76561198000000001|0");
  EXPECT_EQ(t.partner, "Epic|0123abcd|0");
  ASSERT_EQ(t.given.items.size(), 2u);
  EXPECT_EQ(t.given.items[1].label, "Beta");
  EXPECT_EQ(t.given.items[1].instanceId, "33-44");
  EXPECT_FALSE(t.given.currency.present());
  EXPECT_TRUE(t.received.items.empty());  // [""] on both lists: no items
  EXPECT_EQ(t.received.currency.id, 13);
  EXPECT_EQ(t.received.currency.amount, 250);
  EXPECT_EQ(t.guid, "00000001-00000002-00000003-00000004");
  EXPECT_EQ(t.guidFormat, "EGuidFormats::UniqueObjectGuid");
  EXPECT_EQ(t.startEpoch, 1700000000u);
  EXPECT_EQ(t.endEpoch, 1700000090u);

  // One item with an empty label shows [""] as its products too, but its instance id is there.
  const FileReading unlabelled = readTradeFile(
      kName, replaced(kFile, "\"RemoteInstances\": [\"\"]", "\"RemoteInstances\": [\"55-66\"]"));
  ASSERT_TRUE(unlabelled.accepted()) << unlabelled.refusal();
  ASSERT_EQ(unlabelled.trades[0].received.items.size(), 1u);
  EXPECT_EQ(unlabelled.trades[0].received.items[0].label, "");
  EXPECT_EQ(unlabelled.trades[0].received.items[0].instanceId, "55-66");
}

TEST(ReadTradeFile, KeepsLabelBytesThatAreNotUtf8) {
  const FileReading reading =
      readTradeFile(kName, replaced(kFile, "\"Alpha\"", "\"Al\xFF\xFEpha \xEF\xBC\x80\""));
  ASSERT_TRUE(reading.accepted()) << reading.refusal();
  EXPECT_EQ(reading.trades[0].given.items[0].label, "Al\xFF\xFEpha \xEF\xBC\x80");
}

TEST(ReadTradeFile, ASecondTradeOfTheSameSecondIsATradeOfItsOwn) {
  const FileReading reading = readTradeFile(kName, "[\n" + kObject + ",\n" + kObject + "]\n");
  ASSERT_TRUE(reading.accepted()) << reading.refusal();
  ASSERT_EQ(reading.trades.size(), 2u);
  EXPECT_EQ(reading.trades[1].indexInFile, 1u);
  EXPECT_EQ(reading.trades[1].countInFile, 2u);
}

TEST(ReadTradeFile, RefusesADamagedFileWithItsReason) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::string reason;
  };
  const Case kCases[] = {
      {"name without a time", "TradeDate_backup.json", kFile, "its name holds no Unix time"},
      {"name with a sign", "TradeDate_+1700000090.json", kFile, "its name holds no Unix time"},
      {"not a trade file's name", "notes.json", kFile, "its name holds no Unix time"},
      {"empty", kName, "", "not valid JSON"},
      {"cut short", kName, kFile.substr(0, kFile.size() / 2), "not valid JSON"},
      // Read as an earlier version wrote it (labels not escaped), "Al"pha", "x" splits two ways.
      {"labels with a raw quote and a separator", kName,
       replaced(kFile, "\"Alpha\"", "\"Al\"pha\", \"x\""),
       "ambiguous: as an earlier version wrote it"},
      {"an object, not a list", kName, kObject, "top level is not a list of trade objects"},
      {"an empty list", kName, "[]", "top level is not a list of trade objects"},
      {"a list of numbers", kName, "[1]", "is not an object"},
      {"member missing", kName, replaced(kFile, "\"TradeGuid\":", "\"TradeGuide\":"),
       "lacks member \"TradeGuid\""},
      {"list lengths differ", kName,
       replaced(kFile, "[\"11-22\", \"33-44\"]", "[\"11-22\", \"33-44\", \"55-66\"]"),
       "LocalProducts has 2 elements but LocalInstances has 3"},
      {"more ids than labels", kName, replaced(kFile, "[\"Alpha\", \"Beta\"]", "[\"Alpha\"]"),
       "LocalProducts has 1 elements but LocalInstances has 2"},
      {"currency as text", kName,
       replaced(kFile, "\"RemoteCurrencyId\": 13", "\"RemoteCurrencyId\": \"13\""),
       "member \"RemoteCurrencyId\" is not a whole number"},
      {"currency past 32 bits", kName,
       replaced(kFile, "\"RemoteCurrencyAmount\": 250", "\"RemoteCurrencyAmount\": 4294967296"),
       "member \"RemoteCurrencyAmount\" is not a 32-bit whole number"},
      {"currency one past 32-bit signed", kName,
       replaced(kFile, "\"RemoteCurrencyAmount\": 250", "\"RemoteCurrencyAmount\": 2147483648"),
       "member \"RemoteCurrencyAmount\" is not a 32-bit whole number"},
      {"signed epoch", kName, replaced(kFile, "\"1700000090\"", "\"+1700000090\""),
       "member \"TradeEndEpoch\" is not a decimal string of Unix seconds"},
      {"epoch with a unit", kName, replaced(kFile, "\"1700000090\"", "\"1700000090s\""),
       "member \"TradeEndEpoch\" is not a decimal string of Unix seconds"},
      {"epoch as a number", kName, replaced(kFile, "\"1700000090\"", "1700000090"),
       "member \"TradeEndEpoch\" is not a decimal string"},
      {"labels not a list", kName, replaced(kFile, "[\"Alpha\", \"Beta\"]", "\"Alpha\""),
       "member \"LocalProducts\" is not a list"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const FileReading reading = readTradeFile(c.name, c.bytes);
    EXPECT_FALSE(reading.accepted());
    EXPECT_TRUE(reading.trades.empty());
    EXPECT_THAT(reading.refusal(), HasSubstr(c.reason));
  }
  // A fault in the second trade of a file names that trade, and refuses the first too.
  const FileReading second = readTradeFile(
      kName, "[\n" + kObject + ",\n" + replaced(kObject, "\"TradeGuid\":", "\"X\":") + "]\n");
  EXPECT_TRUE(second.trades.empty());
  EXPECT_EQ(second.refusal(), "trade 2: lacks member \"TradeGuid\"");
}

// Every file, whichever reader takes it, is read as the full reader alone reads it: the same
// trades in the same order, or the same faults. `quick` is what the quick reader must do with
// it: take it (the plugin's own files) or leave it to the full reader.
TEST(ReadTradeFile, TheQuickReaderTakesOnlyWhatTheFullReaderAcceptsAsItIs) {
  struct Case {
    const char* what;
    std::string bytes;
    bool quick;
  };
  const std::string twoTrades = "[\n" + kObject + ",\n" + kObject + "]\n";
  const Case kCases[] = {
      {"the plugin's file", kFile, true},
      {"two trades of one second", twoTrades, true},
      {"escapes in labels", replaced(kFile, "\"Alpha\"", R"("A\"l\\p\u00e9\n\ud83d\ude00")"), true},
      {"a key written with an escape", replaced(kFile, "\"TradeGuid\":", R"("Trade\u0047uid":)"),
       true},
      {"members in another order",
       replaced(replaced(kFile, "\t\t\"LocalPlayer\": \"Steam|76561198000000001|0\",\n", ""),
                "\"1700000090\"\n",
                "\"1700000090\", \"LocalPlayer\": \"Steam|76561198000000001|0\"\n"),
       true},
      {"minus zero", replaced(kFile, "\"LocalCurrencyAmount\": 0", "\"LocalCurrencyAmount\": -0"),
       true},
      {"one item with an empty label",
       replaced(kFile, "\"RemoteInstances\": [\"\"]", "\"RemoteInstances\": [\"55-66\"]"), true},
      // The full reader keeps the last of two members of one name.
      {"a member twice",
       replaced(kFile, "\"TradeGuid\":", "\"TradeGuid\": \"first\", \"TradeGuid\":"), false},
      {"a member of no trade file",
       replaced(kFile, "\"TradeGuid\":", "\"Note\": [1, {}], \"TradeGuid\":"), false},
      {"a label that is not UTF-8", replaced(kFile, "\"Alpha\"", "\"Al\xFFpha\""), false},
      // The full reader's own stand-ins for such bytes, as a label holds them.
      {"U+EF80 written as it is", replaced(kFile, "\"Alpha\"", "\"\xEE\xBE\x80\""), false},
      // Beside one, the full reader reads the escape \uEF80 as the byte 0x80.
      {"U+EF80 as it is and escaped", replaced(kFile, "\"Alpha\"", "\"\xEE\xBE\x80 \\uEF80\""),
       false},
      {"text after the list", kFile + "x", false},
      {"a second list", kFile + "[]", false},
      {"a number past 32 bits", replaced(kFile, "250", "4294967296"), false},
      {"a number with a fraction", replaced(kFile, "250", "250.0"), false},
      {"an epoch with a sign", replaced(kFile, "\"1700000090\"", "\"+1700000090\""), false},
      {"an epoch past the signed range",
       replaced(kFile, "\"1700000090\"", "\"9223372036854775808\""), false},
      {"lists of different lengths", replaced(kFile, "[\"Alpha\", \"Beta\"]", "[\"Alpha\"]"),
       false},
      {"an earlier version's raw quote", replaced(kFile, "\"Alpha\"", "\"Al\"pha\""), false},
      {"a lone surrogate", replaced(kFile, "\"Alpha\"", R"("\udc00")"), false},
      {"a control character", replaced(kFile, "\"Alpha\"", "\"Al\x01pha\""), false},
      {"a byte order mark", "\xEF\xBB\xBF" + kFile, false},
      {"an empty list", "[]", false},
      {"an object", kObject, false},
  };
  const auto fingerprints = [](const FileReading& r) {
    std::vector<std::string> out;
    for (const Trade& t : r.trades) {
      out.push_back(std::to_string(tradeFingerprint(t)) + "#" + std::to_string(t.indexInFile) +
                    "/" + std::to_string(t.countInFile));
    }
    return out;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Trade> quick;
    EXPECT_EQ(readTradeFileFast(c.bytes, quick), c.quick);
    EXPECT_EQ(quick.empty(), !c.quick);
    const FileReading read = readTradeFile(kName, c.bytes);
    const FileReading full = readTradeFileInFull(kName, c.bytes);
    EXPECT_EQ(read.problems, full.problems);
    EXPECT_EQ(read.recovered, full.recovered);
    EXPECT_EQ(fingerprints(read), fingerprints(full));
    if (c.quick) {
      EXPECT_TRUE(full.accepted()) << full.refusal();
    }
  }
  // A name without a time refuses the file before its bytes count.
  EXPECT_EQ(readTradeFile("TradeDate_x.json", kFile).refusal(), "its name holds no Unix time");
}

TEST(TradeFileEntry, KeepsACanonicalNameAsItsNumberAndSortsByTime) {
  std::vector<TradeFileEntry> files;
  for (const char* name : {"TradeDate_1700000090.json", "TradeDate_backup.json",
                           "TradeDate_999.json", "TradeDate_01700000000.json"}) {
    files.push_back(TradeFileEntry::fromName(name));
  }
  EXPECT_TRUE(files[0].oddName.empty());
  EXPECT_EQ(files[0].name(), "TradeDate_1700000090.json");
  EXPECT_EQ(files[3].name(), "TradeDate_01700000000.json");  // not canonical: kept whole
  EXPECT_FALSE(isTradeFileName("TradeDate_.json"));  // no time at all: not ours, not damaged
  sortTradeFiles(files);
  std::vector<std::string> names;
  for (const TradeFileEntry& f : files) names.push_back(f.name());
  EXPECT_THAT(names, ElementsAre("TradeDate_999.json", "TradeDate_01700000000.json",
                                 "TradeDate_1700000090.json", "TradeDate_backup.json"));
}

// An archive in memory: names and their bytes, or a reason the bytes cannot be read.
struct MemoryFile {
  std::string name;
  std::string bytes;
  std::string unreadable;
};

struct WalkResult {
  bool completed = false;
  std::vector<std::string> trades;   // "file#index" of each trade visited
  std::vector<std::string> refused;  // "file: reason"
};

WalkResult walk(const std::vector<MemoryFile>& archive, bool strict, unsigned jobs = 1,
                std::atomic<int>* reads = nullptr) {
  std::map<std::string, const MemoryFile*> byName;
  std::vector<TradeFileEntry> files;
  for (const MemoryFile& f : archive) {
    byName[f.name] = &f;
    files.push_back(TradeFileEntry::fromName(f.name));
  }
  sortTradeFiles(files);
  WalkResult result;
  TradeWalk w;
  w.read = [&](const TradeFileEntry& file, std::string& bytes, std::string& reason) {
    const MemoryFile& f = *byName.at(file.name());
    if (reads != nullptr) ++*reads;
    reason = f.unreadable;
    bytes = f.bytes;
    return reason.empty();
  };
  w.trade = [&](const Trade& t, const TradeFileEntry& file) {
    result.trades.push_back(file.name() + "#" + std::to_string(t.indexInFile));
  };
  w.refused = [&](const TradeFileEntry& file, const std::string& reason) {
    result.refused.push_back(file.name() + ": " + reason);
  };
  w.strict = strict;
  w.jobs = jobs;
  result.completed = w.run(files);
  return result;
}

// Read on threads, a walk reads each file once and hands on what one thread does, in the same
// order; a strict walk stops at the same file.
TEST(TradeWalk, OnThreadsReadsEachFileOnceAndHandsOnInArchiveOrder) {
  std::vector<MemoryFile> archive;
  for (int i = 0; i < 150; ++i) {
    const std::string time = std::to_string(1700000000 + i);
    std::string bytes = replaced(kFile, "\"1700000090\"", "\"" + time + "\"");
    if (i % 10 == 3) bytes = bytes.substr(0, 40);
    if (i % 4 == 0) bytes = "[\n" + kObject + ",\n" + kObject + "]\n";
    archive.push_back({"TradeDate_" + time + ".json", bytes, i % 29 == 28 ? "cannot be read" : ""});
  }
  const WalkResult one = walk(archive, false);
  ASSERT_EQ(one.refused.size(), 20u);
  for (const unsigned jobs : {2u, 3u, 8u}) {
    SCOPED_TRACE(jobs);
    std::atomic<int> reads = 0;
    const WalkResult many = walk(archive, false, jobs, &reads);
    EXPECT_EQ(reads, 150);
    EXPECT_EQ(many.trades, one.trades);
    EXPECT_EQ(many.refused, one.refused);
    const WalkResult strict = walk(archive, true, jobs);
    EXPECT_FALSE(strict.completed);
    EXPECT_EQ(strict.refused, std::vector<std::string>{one.refused.front()});
    EXPECT_EQ(strict.trades, walk(archive, true).trades);
  }
}

TEST(TradeWalk, SkipsEachUnusableFileWithOneReasonOrStopsThereWhenStrict) {
  const std::string two = "[\n" + kObject + ",\n" + kObject + "]\n";
  const std::vector<MemoryFile> archive = {
      {"TradeDate_1700000300.json", kFile, ""},
      {"TradeDate_1700000200.json", "[{ cut", ""},
      {"TradeDate_1700000100.json", two, ""},
      {"TradeDate_1700000250.json", kFile, "cannot be read"},
      {"TradeDate_backup.json", kFile, ""},
  };
  const WalkResult lenient = walk(archive, false);
  EXPECT_TRUE(lenient.completed);
  EXPECT_THAT(lenient.trades,
              ElementsAre("TradeDate_1700000100.json#0", "TradeDate_1700000100.json#1",
                          "TradeDate_1700000300.json#0"));
  ASSERT_EQ(lenient.refused.size(), 3u);
  EXPECT_THAT(lenient.refused[0], HasSubstr("TradeDate_1700000200.json: not valid JSON"));
  EXPECT_EQ(lenient.refused[1], "TradeDate_1700000250.json: cannot be read");
  EXPECT_EQ(lenient.refused[2], "TradeDate_backup.json: its name holds no Unix time");

  const WalkResult strict = walk(archive, true);
  EXPECT_FALSE(strict.completed);
  EXPECT_THAT(strict.trades,
              ElementsAre("TradeDate_1700000100.json#0", "TradeDate_1700000100.json#1"));
  ASSERT_EQ(strict.refused.size(), 1u);
  EXPECT_THAT(strict.refused[0], HasSubstr("TradeDate_1700000200.json: "));
}

// Several folders in memory, in the order given, read as one archive.
struct UnionResult {
  std::vector<std::string> trades;     // "folder/time#index guid" of each trade visited
  std::vector<std::string> conflicts;  // "folder/time#index guid, kept folder/time"
};

UnionResult walkFolders(const std::vector<std::vector<MemoryFile>>& folders) {
  std::map<std::pair<std::uint32_t, std::string>, const MemoryFile*> byName;
  std::vector<TradeFileEntry> files;
  // Listed last folder first, so that only the sort puts them in order.
  for (auto i = static_cast<std::uint32_t>(folders.size()); i-- > 0;) {
    for (const MemoryFile& f : folders[i]) {
      byName[{i, f.name}] = &f;
      files.push_back(TradeFileEntry::fromName(f.name));
      files.back().folderIndex = i;
    }
  }
  sortTradeFiles(files);
  const auto where = [](const TradeFileEntry& file) {
    return std::to_string(file.folderIndex) + "/" + std::to_string(file.nameEpoch.value_or(-1));
  };
  const auto what = [&](const Trade& t, const TradeFileEntry& file) {
    return where(file) + "#" + std::to_string(t.indexInFile) + " " + t.guid.substr(0, 8);
  };
  UnionResult result;
  TradeWalk w;
  w.read = [&](const TradeFileEntry& file, std::string& bytes, std::string&) {
    bytes = byName.at({file.folderIndex, file.name()})->bytes;
    return true;
  };
  w.trade = [&](const Trade& t, const TradeFileEntry& file) {
    result.trades.push_back(what(t, file));
  };
  w.conflict = [&](const Trade& t, const TradeFileEntry& file, const TradeFileEntry& kept) {
    result.conflicts.push_back(what(t, file) + ", kept " + where(kept));
  };
  EXPECT_TRUE(w.run(files));
  return result;
}

// The plugin's object with its own GUID (first group `n`) and received amount.
std::string tradeObject(int n, int amount = 250) {
  char guid[9];
  std::snprintf(guid, sizeof guid, "%08d", n);
  return replaced(replaced(kObject, "\"00000001-", std::string("\"") + guid + "-"), "Amount\": 250",
                  "Amount\": " + std::to_string(amount));
}

std::string fileOf(const std::vector<std::string>& objects) {
  std::string bytes = "[\n";
  for (std::size_t i = 0; i < objects.size(); ++i) bytes += (i ? ",\n" : "") + objects[i];
  return bytes + "]\n";
}

MemoryFile at(int time, const std::vector<std::string>& objects) {
  return {"TradeDate_" + std::to_string(time) + ".json", fileOf(objects), ""};
}

TEST(TradeWalk, ReadsSeveralFoldersAsOneWithEachTradeOnceAndTheFirstFolderWinning) {
  struct Case {
    const char* name;
    std::vector<std::vector<MemoryFile>> folders;
    std::vector<std::string> trades;
    std::vector<std::string> conflicts;
  };
  const Case kCases[] = {
      {"a file copied byte for byte, and one only in the second folder",
       {{at(100, {tradeObject(1)})}, {at(100, {tradeObject(1)}), at(200, {tradeObject(2)})}},
       {"0/100#0 00000001", "1/200#0 00000002"},
       {}},
      {"the same trade alone in one folder and beside another of its second in the other",
       {{at(100, {tradeObject(1)})}, {at(100, {tradeObject(2), tradeObject(1)})}},
       {"0/100#0 00000001", "1/100#0 00000002"},
       {}},
      {"equal times: the folder given first first",
       {{at(100, {tradeObject(2)})}, {at(100, {tradeObject(1)})}, {at(50, {tradeObject(3)})}},
       {"2/50#0 00000003", "0/100#0 00000002", "1/100#0 00000001"},
       {}},
      {"a conflict: the first folder's copy is kept though the other's file is older",
       {{at(200, {tradeObject(1, 250)})}, {at(100, {tradeObject(1, 999)})}},
       {"0/200#0 00000001"},
       {"1/100#0 00000001, kept 0/200"}},
      {"three folders: a duplicate, a conflict between the second and third, one of its own",
       {{at(100, {tradeObject(1)})},
        {at(100, {tradeObject(1)}), at(300, {tradeObject(2)})},
        {at(300, {tradeObject(2, 7)}), at(400, {tradeObject(3)})}},
       {"0/100#0 00000001", "1/300#0 00000002", "2/400#0 00000003"},
       {"2/300#0 00000002, kept 1/300"}},
      {"an empty folder first",
       {{}, {at(100, {tradeObject(1), tradeObject(2)})}},
       {"1/100#0 00000001", "1/100#1 00000002"},
       {}},
      {"copies within one folder are kept as a single folder reads them",
       {{at(100, {tradeObject(1)}), at(200, {tradeObject(1, 5)})}, {at(100, {tradeObject(1)})}},
       {"0/100#0 00000001", "0/200#0 00000001"},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const UnionResult r = walkFolders(c.folders);
    EXPECT_EQ(r.trades, c.trades);
    EXPECT_EQ(r.conflicts, c.conflicts);
  }
}

TEST(TradeWalk, AFingerprintCoversEveryFieldButThePlaceInTheFile) {
  Trade base;
  base.given.items = {{"Alpha", "1-2"}};
  base.received.currency = {13, 250};
  base.guid = "g";
  const std::uint64_t print = tradeFingerprint(base);
  Trade moved = base;
  moved.indexInFile = 1;
  moved.countInFile = 2;
  EXPECT_EQ(tradeFingerprint(moved), print);
  const std::vector<void (*)(Trade&)> changes = {
      [](Trade& t) { t.localPlayer = "x"; },
      [](Trade& t) { t.partner = "x"; },
      [](Trade& t) { t.given.items[0].label = "Alph"; },
      [](Trade& t) { t.given.items[0].instanceId = "1-3"; },
      [](Trade& t) { t.received.items.push_back({}); },
      [](Trade& t) { t.given.currency.id = 13; },
      [](Trade& t) { t.received.currency.amount = 251; },
      [](Trade& t) { t.guidFormat = "x"; },
      [](Trade& t) { t.startEpoch = 1; },
      [](Trade& t) { t.endEpoch = 1; },
      // Field boundaries count: the same bytes split otherwise are other content.
      [](Trade& t) {
        t.given.items[0] = {"Alpha1", "-2"};
      },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Trade changed = base;
    changes[i](changed);
    EXPECT_NE(tradeFingerprint(changed), print) << "change " << i;
  }
}

TEST(TradeFilter, FoldsAsciiCaseOnlyAndTakesSinceInclusiveUntilExclusive) {
  Trade t;
  t.partner = "Steam|Émile|0";
  t.endEpoch = 1000;
  struct Case {
    const char* partner;
    std::optional<std::int64_t> since, until;
    bool passes;
  };
  const Case kCases[] = {
      {"", {}, {}, true},        {"STEAM", {}, {}, true}, {"steam|é", {}, {}, false},
      {"steam|É", {}, {}, true}, {"epic", {}, {}, false}, {"", 1000, {}, true},
      {"", 1001, {}, false},     {"", {}, 1000, false},   {"", {}, 1001, true},
      {"", {}, 0, false},        {"", -5, {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.partner) + " " + std::to_string(c.since.value_or(-1)) + " " +
                 std::to_string(c.until.value_or(-1)));
    EXPECT_EQ(TradeFilter(c.partner, c.since, c.until).passes(t), c.passes);
  }
}

TEST(Tally, WritesAmountsAndLabelsOneWay) {
  EXPECT_EQ(amountText(13, 250), "13 x 250");
  EXPECT_EQ(currencyText(Currency{13, -5}), "13 x -5");
  EXPECT_EQ(currencyText(Currency{}), "-");
  EXPECT_EQ(currencyText(Currency{13, 0}), "-");
  EXPECT_EQ(currencyTotals({}), "-");
  EXPECT_EQ(currencyTotals({{14, 5}, {13, 250}}), "13 x 250, 14 x 5");
  EXPECT_EQ(priceText(LegPrice{true, true, 20, 70}), "20 x 70");
  EXPECT_EQ(priceText(LegPrice{}), "unpriced");
  TradeSide side;
  EXPECT_EQ(labelsText(side), "-");
  side.items = {{"A", "1-1"}, {"", "2-2"}, {"C, D", "3-3"}};
  EXPECT_EQ(labelsText(side), "A, , C, D");

  PartnerTotals totals;
  for (const Trade& t : trades_test::ledgerCases()) {
    if (t.partner == "Steam|1001|0") totals.add(t);
  }
  EXPECT_EQ(totals.trades, 3u);
  EXPECT_EQ(totals.itemsReceived, 5u);
  EXPECT_EQ(totals.itemsGiven, 0u);
  EXPECT_EQ(currencyTotals(totals.currencyGiven), "13 x 400, 20 x 50");
  EXPECT_EQ(currencyTotals(totals.currencyReceived), "-");
}

// What the ledger makes of the trader's cases, each answer known beforehand.
struct LedgerRun {
  std::vector<ProfitRow> profit;
  std::vector<ChainBreak> breaks;
  GainTally gains;
  std::vector<Holding> holdings;
  std::vector<OpeningStock> opening;
};

LedgerRun runLedger(const std::vector<Trade>& trades) {
  LedgerRun run;
  Ledger ledger({[&](const ProfitRow& row) {
                   run.profit.push_back(row);
                   run.gains.add(row);
                 },
                 [&](const ChainBreak& b) { run.breaks.push_back(b); }});
  for (const Trade& t : trades) ledger.add(t);
  run.holdings = ledger.holdings();
  run.opening = ledger.openingStock();
  return run;
}

TEST(Ledger, AnswersEachOfTheTradersCases) {
  const LedgerRun run = runLedger(trades_test::ledgerCases());
  struct Flip {
    std::string instance, from, to;
    std::int64_t cost, proceeds, gain;
  };
  // The flip with a profit, the one with a loss, and the item through four hands twice.
  const Flip kFlips[] = {{"1-1", "Steam|1001|0", "Steam|1003|0", 100, 180, 80},
                         {"2-1", "Epic|onyx-seller|0", "Epic|onyx-buyer|0", 300, 220, -80},
                         {"8-1", "Steam|1001|0", "Epic|onyx-buyer|0", 50, 70, 20},
                         {"8-1", "Steam|1002|0", "Steam|1003|0", 60, 90, 30}};
  ASSERT_EQ(run.profit.size(), std::size(kFlips));
  for (std::size_t i = 0; i < run.profit.size(); ++i) {
    SCOPED_TRACE(i);
    const ProfitRow& row = run.profit[i];
    EXPECT_EQ(row.instanceId, kFlips[i].instance);
    EXPECT_EQ(row.acquired.partner, kFlips[i].from);
    EXPECT_EQ(row.disposed.partner, kFlips[i].to);
    EXPECT_EQ(row.acquired.price.amount, kFlips[i].cost);
    EXPECT_EQ(row.disposed.price.amount, kFlips[i].proceeds);
    EXPECT_EQ(row.gain(), kFlips[i].gain);
  }
  // Realized gain per currency, as profit and the page total it.
  const auto& totals = run.gains.totals();
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals.at(trades_test::kCredits).gain, 0);
  EXPECT_EQ(totals.at(trades_test::kCredits).rows, 2u);
  EXPECT_EQ(totals.at(trades_test::kGems).gain, 50);
  EXPECT_EQ(totals.at(trades_test::kGems).rows, 2u);

  // Held: the swap's Lumen (unpriced, never guessed), the triplets (100 each, split), and the
  // Quartz of its second receipt.
  std::vector<std::string> held;
  for (const Holding& h : run.holdings) {
    held.push_back(h.instanceId + " " + priceText(h.acquired.price) +
                   (h.acquired.price.split ? " split" : ""));
  }
  EXPECT_THAT(held, ElementsAre("4-1 unpriced", "5-1 13 x 100 split", "6-1 13 x 100 split",
                                "7-1 13 x 100 split", "10-1 unpriced"));
  ASSERT_EQ(run.holdings.back().acquired.partner, "Epic|onyx-seller|0");

  // Given before ever received: held before the archive begins.
  std::vector<std::string> opening;
  for (const OpeningStock& o : run.opening) opening.push_back(o.instanceId);
  EXPECT_THAT(opening, ElementsAre("3-1", "9-1"));

  ASSERT_EQ(run.breaks.size(), 1u);
  EXPECT_EQ(run.breaks[0].kind, ChainBreak::Kind::kReceivedTwice);
  EXPECT_EQ(run.breaks[0].instanceId, "10-1");
  EXPECT_EQ(run.breaks[0].earlier.partner, "Steam|1003|0");
  EXPECT_EQ(run.breaks[0].later.partner, "Epic|onyx-seller|0");
}

TEST(Ledger, SplitsCurrencyEvenlyWithTheRemainderToTheFirstItems) {
  Trade t;
  t.received.items = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  t.given.currency = {13, 100};
  const auto prices = [&t] {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < 3; ++i) out.push_back(legPrice(t, true, i).amount);
    return out;
  };
  EXPECT_THAT(prices(), ElementsAre(34, 33, 33));
  t.given.currency = {13, 101};  // a remainder of two: one each to the first two
  EXPECT_THAT(prices(), ElementsAre(34, 34, 33));
  EXPECT_TRUE(legPrice(t, true, 0).split);
  t.given.items = {{"D", "4"}};  // items against items and currency: unpriced
  EXPECT_FALSE(legPrice(t, true, 0).priced);
}

}  // namespace
