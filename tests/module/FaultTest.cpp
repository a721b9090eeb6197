// What the host sees when its own calls fail, when the disk fails and when the clock is odd.
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>

#include "PluginTest.h"
#include "TradeFiles.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace events = testsupport::events;
using testsupport::kRunningTime;
using testsupport::kShutdownTime;
using testsupport::tradeFileName;
using testsupport::lines::kInvalidGuid;
using testsupport::lines::kInvalidWrapper;
using testsupport::lines::kNoFolder;
using testsupport::lines::kRefusal;

const std::string kMonitoring =
    "(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!";

std::string logged(std::int64_t when) {
  return "(LogTrade) Logged to file: " + tradeFileName(when);
}
std::string notWritten(std::int64_t when) {
  return "(LogTrade) Error: Failed to write trade file " + tradeFileName(when) + "!";
}
std::string failure(const std::string& handler, const std::string& operation) {
  return "(" + handler + ") Error: simulated failure in " + operation;
}
[[maybe_unused]] std::string reason(std::errc code) { return std::make_error_code(code).message(); }

// Every regular file below `folder`, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError))
      names.insert(fs::relative(it->path(), folder).generic_string());
  }
  return names;
}

bool partOfTheRecordIsSet(const Barterquill& plugin) {
  const TradeRecord& r = plugin.tradeRecord;
  return r.RemotePlayer.memoryAddress != 0 || !r.LocalProducts.empty() ||
         !r.LocalInstances.empty() || !r.RemoteProducts.empty() || !r.RemoteInstances.empty() ||
         r.LocalCurrencyId != -1 || r.RemoteCurrencyId != -1 || r.TradeEndEpoch != 0 ||
         r.TradeGuidFormat != EGuidFormats::Digits;
}

bool guidIsSet(const Barterquill& plugin) {
  const GUIDWrapper& g = plugin.tradeRecord.TradeGuid;
  return g.A != 0 || g.B != 0 || g.C != 0 || g.D != 0;
}

class FaultTest : public testsupport::PluginTest {
 protected:
  // A fresh host with an empty host folder, for the next row of a table.
  void freshHost() {
    fs::remove_all(hostFolder_);
    fs::create_directories(hostFolder_ / "data");
    world().reset();
    world().setHostFolder(hostFolder_);
    world().setLocalPlayer({"local-id-text", "local-str-text"});
    testsupport::setClock(kRunningTime);
  }

  // The trade screen asks for the partner, the offer changes, the game sends the trade.
  void tradeRoad(bool tradeOpen = true) {
    const std::uintptr_t lobby = open(testsupport::exampleTrade());
    if (!tradeOpen) world().setOpenTrade(0);
    EXPECT_NO_THROW(fire(events::kAccept, lobby));
    EXPECT_NO_THROW(fire(events::kProductUpdate, lobby));
    EXPECT_NO_THROW(fire(events::kVerify, lobby));
  }

  void expectOnlyTheRecordsHandle() {
    EXPECT_EQ(world().liveHandles(), testsupport::handlesHeldByPlugin())
        << testsupport::describeHandles(world().liveHandles());
  }

  void expectIdleAndReset(const Barterquill& plugin) {
    EXPECT_FALSE(plugin.tradeInProgress);
    EXPECT_FALSE(guidIsSet(plugin));
    EXPECT_FALSE(partOfTheRecordIsSet(plugin));
    EXPECT_EQ(plugin.tradeRecord.TradeStartEpoch, 0u);
  }
};

// ---- Each host operation, made to fail at each place it is called. ----

// Where a failure in the completion leaves things.
enum class AfterVerify { kRecordKept, kTradeWritten, kTradeDropped };

AfterVerify afterFailureInVerify(const std::string& operation) {
  // Before the trade is known to be usable nothing has been touched.
  if (operation == "GameWrapper::GetItemsWrapper" || operation == "ItemsWrapper::GetTradeWrapper" ||
      operation == "TradeWrapper::operator bool") {
    return AfterVerify::kRecordKept;
  }
  // The file is complete before its confirmation line is logged; the null caller of the final
  // reset is made after that.
  if (operation == "CVarManagerWrapper::log" || operation == "ActorWrapper::ActorWrapper") {
    return AfterVerify::kTradeWritten;
  }
  return AfterVerify::kTradeDropped;
}

struct Phase {
  std::string handler;
  std::vector<std::string> calls;
};

TEST_F(FaultTest, EveryHostCallOfATradeRoadFailingInTurn) {
  struct RoadCase {
    const char* name;
    bool tradeOpen;
  };
  const RoadCase roads[] = {{"completed trade", true}, {"completion with no open trade", false}};
  for (const RoadCase& road : roads) {
    SCOPED_TRACE(road.name);
    // A run without faults names every host call of the road, in order, by handler.
    freshHost();
    world().recordCalls(true);
    std::vector<Phase> phases;
    auto phaseEnds = [&](const char* handler) {
      std::size_t seen = 0;
      for (const Phase& p : phases) seen += p.calls.size();
      phases.push_back(
          {handler, {world().calls().begin() + static_cast<long>(seen), world().calls().end()}});
    };
    load();
    phaseEnds("onLoad");
    const std::uintptr_t lobby = open(testsupport::exampleTrade());
    if (!road.tradeOpen) world().setOpenTrade(0);
    fire(events::kAccept, lobby);
    phaseEnds("TradeAccept");
    fire(events::kProductUpdate, lobby);
    phaseEnds("TradeUpdate");
    fire(events::kVerify, lobby);
    phaseEnds("TradeVerify");
    const std::vector<std::string> cleanConsole = world().console();
    unload();
    phaseEnds("onUnload");
    ASSERT_EQ(cleanConsole,
              (std::vector<std::string>{kMonitoring,
                                        road.tradeOpen ? logged(kRunningTime) : kInvalidWrapper}));

    long n = 1;
    for (const Phase& phase : phases) {
      int hooksBefore = 0;
      for (const std::string& operation : phase.calls) {
        SCOPED_TRACE(testing::Message()
                     << "call " << n << ": " << operation << " in " << phase.handler);
        freshHost();
        world().failAtCall(n);
        Barterquill* plugin = nullptr;
        EXPECT_NO_THROW(plugin = &load());
        tradeRoad(road.tradeOpen);
        const bool inUnload = phase.handler == "onUnload";
        EXPECT_EQ(world().faultsFired(), inUnload ? 0 : 1);
        expectOnlyTheRecordsHandle();

        // What the console, the record and the data folder must show.
        std::vector<std::string> console;
        std::set<std::string> files;
        bool watching = false;
        bool guidKept = false;
        const std::string line = failure(phase.handler, operation);
        const std::string file = "data/Barterquill/" + tradeFileName(kRunningTime);
        if (phase.handler == "onLoad") {
          // Only the events hooked before the failure reach the plugin; completion is hooked
          // last, so the trade is never completed.
          console.push_back(line);
          if (hooksBefore >= 1) console.push_back(kMonitoring);
          watching = hooksBefore >= 1;
          guidKept = hooksBefore >= 3;
        } else if (phase.handler == "TradeAccept") {
          console = {line, road.tradeOpen ? logged(kRunningTime) : kInvalidWrapper};
          if (road.tradeOpen) files = {file};
          watching = !road.tradeOpen;
          guidKept = !road.tradeOpen;
        } else if (phase.handler == "TradeUpdate") {
          console = {kMonitoring, line, road.tradeOpen ? kInvalidGuid : kInvalidWrapper};
          watching = !road.tradeOpen;
        } else if (phase.handler == "TradeVerify") {
          const AfterVerify after =
              road.tradeOpen ? afterFailureInVerify(operation) : AfterVerify::kRecordKept;
          if (operation == "ActorWrapper::ActorWrapper") {
            console = {kMonitoring, logged(kRunningTime)};  // nothing to report: reset anyway
          } else {
            console = {kMonitoring, line};
          }
          if (after == AfterVerify::kTradeWritten) files = {file};
          watching = guidKept = after == AfterVerify::kRecordKept;
        } else {
          console = cleanConsole;
          if (road.tradeOpen) files = {file};
          watching = guidKept = !road.tradeOpen;
        }
        EXPECT_EQ(world().console(), console);
        EXPECT_EQ(plugin->tradeInProgress, watching);
        EXPECT_EQ(guidIsSet(*plugin), guidKept);
        EXPECT_FALSE(partOfTheRecordIsSet(*plugin));
        EXPECT_EQ(filesBelow(hostFolder_), files) << "a trade file, and nothing partial";
        if (files.size() == 1) {
          EXPECT_EQ(testsupport::parseTradeFile(hostFolder_ / *files.begin()).size(), 1u);
        }

        EXPECT_NO_THROW(unload());
        EXPECT_EQ(world().faultsFired(), 1);
        EXPECT_EQ(world().liveHandleTotal(), 0);
        if (inUnload) {
          // The host refused to unhook that one event; every other is gone.
          EXPECT_EQ(world().console().back(), line);
          EXPECT_EQ(world().hookedEvents(),
                    std::vector<std::string>{events::kAll[static_cast<std::size_t>(hooksBefore)]});
        } else {
          EXPECT_TRUE(world().hookedEvents().empty());
        }
        if (operation == "GameWrapper::HookEventWithCaller" ||
            operation == "GameWrapper::UnhookEvent") {
          ++hooksBefore;
        }
        ++n;
      }
    }
    // One call past the road fires nothing.
    freshHost();
    world().failAtCall(n);
    load();
    tradeRoad(road.tradeOpen);
    unload();
    EXPECT_EQ(world().faultsFired(), 0);
    EXPECT_EQ(world().console(), cleanConsole);
  }
}

// ---- The data folder. ----

struct FolderCase {
  const char* name;
  std::function<void(const fs::path& host, const fs::path& data)> prepare;
  std::string line;
};

TEST_F(FaultTest, DataFolderThatIsNotThere) {
#if defined(_WIN32)
  // Windows reports a file in the path as a path not found, as it does for a missing parent.
  const std::string hostDataIsAFile = kNoFolder;
#else
  const std::string hostDataIsAFile =
      "(LogTrade) Error: Failed to create the data folder: " + reason(std::errc::not_a_directory);
#endif
  const FolderCase cases[] = {
    {"missing: made", [](const fs::path&, const fs::path&) {}, logged(kRunningTime)},
    {"host data folder missing",
     [](const fs::path& host, const fs::path&) { fs::remove_all(host / "data"); }, kNoFolder},
    {"taken by a file",
     [](const fs::path&, const fs::path& data) { std::ofstream(data) << "not a folder"; },
     notWritten(kRunningTime)},
    {"not creatable: the host data folder is a file",
     [](const fs::path& host, const fs::path&) {
       fs::remove_all(host / "data");
       std::ofstream(host / "data") << "not a folder";
     },
     hostDataIsAFile},
#if !defined(_WIN32)
    {"not creatable: a link to nowhere",
     [](const fs::path& host, const fs::path& data) {
       fs::create_symlink(host / "nowhere" / "Barterquill", data);
     },
     "(LogTrade) Error: Failed to create the data folder: " + reason(std::errc::file_exists)},
    {"not testable: a link to itself",
     [](const fs::path&, const fs::path& data) { fs::create_symlink(data, data); },
     "(LogTrade) Error: Failed to test the data folder: " +
         reason(std::errc::too_many_symbolic_link_levels)},
#endif
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshHost();
    c.prepare(hostFolder_, dataFolder_);
    const std::set<std::string> before = filesBelow(hostFolder_);
    Barterquill& plugin = load();
    tradeRoad();
    EXPECT_EQ(world().console(), (std::vector<std::string>{kMonitoring, c.line}));
    expectIdleAndReset(plugin);
    expectOnlyTheRecordsHandle();
    std::set<std::string> after = before;
    if (c.line == logged(kRunningTime)) {
      after.insert("data/Barterquill/" + tradeFileName(kRunningTime));
    }
    EXPECT_EQ(filesBelow(hostFolder_), after) << "nothing but the trade file is made";
    unload();
    EXPECT_TRUE(world().hookedEvents().empty());
  }
}

// ---- The trade file. ----

struct FileCase {
  const char* name;
  bool earlierTrade;  // a trade of the same second is in the file already
  std::function<void(const fs::path& file, const fs::path& partial)> prepare;
  long sizeLimit;  // past these bytes a write fails; 0: none
  bool written;
};

TEST_F(FaultTest, TradeFileThatCannotBeWritten) {
  const FileCase cases[] = {
    {"a folder in its place", false,
     [](const fs::path& file, const fs::path&) { fs::create_directory(file); }, 0, false},
    {"a file not ours in its place", false,
     [](const fs::path& file, const fs::path&) { std::ofstream(file) << "[\n\"not ours\"\n]"; }, 0,
     false},
    {"a folder where it is built", false,
     [](const fs::path&, const fs::path& partial) { fs::create_directory(partial); }, 0, false},
    {"a stale file where it is built", false,
     [](const fs::path&, const fs::path& partial) { std::ofstream(partial) << "stale"; }, 0, true},
#if !defined(_WIN32)
    {"a full disk where it is built", false,
     [](const fs::path&, const fs::path& partial) { fs::create_symlink("/dev/full", partial); }, 0,
     false},
    {"a size limit part-way", false, [](const fs::path&, const fs::path&) {}, 300, false},
    {"a size limit while adding to the file", true, [](const fs::path&, const fs::path&) {}, 700,
     false},
#endif
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshHost();
    fs::create_directories(dataFolder_);
    const fs::path file = dataFolder_ / tradeFileName(kRunningTime);
    const fs::path partial = dataFolder_ / (tradeFileName(kRunningTime) + ".partial");
    Barterquill& plugin = load();
    if (c.earlierTrade) {
      tradeRoad();
      ASSERT_EQ(world().console().back(), logged(kRunningTime));
    }
    c.prepare(file, partial);
    const bool fileThere = fs::is_regular_file(file);
    const std::string before = fileThere ? testsupport::readFile(file) : "";
    const std::size_t linesBefore = world().console().size();
#if !defined(_WIN32)
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (c.sizeLimit > 0) {
      ASSERT_GT(c.sizeLimit, static_cast<long>(before.size())) << "the limit must cut the write";
      // Past the limit a write fails with EFBIG instead of killing the process.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limited = saved;
      limited.rlim_cur = static_cast<rlim_t>(c.sizeLimit);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
#endif
    tradeRoad();
#if !defined(_WIN32)
    setrlimit(RLIMIT_FSIZE, &saved);
#endif
    EXPECT_EQ(std::vector<std::string>(world().console().begin() + static_cast<long>(linesBefore),
                                       world().console().end()),
              (std::vector<std::string>{
                  kMonitoring, c.written ? logged(kRunningTime) : notWritten(kRunningTime)}));
    expectIdleAndReset(plugin);
    expectOnlyTheRecordsHandle();
    for (const std::string& name : filesBelow(dataFolder_)) {
      EXPECT_EQ(name.find(".partial"), std::string::npos) << "partial file left: " << name;
    }
    if (c.written) {
      EXPECT_EQ(testsupport::parseTradeFile(file).size(), 1u);
    } else if (fileThere) {
      EXPECT_EQ(testsupport::readFile(file), before) << "the earlier file is untouched";
    } else {
      EXPECT_FALSE(fs::is_regular_file(file));
    }
    unload();
  }
}

// ---- The clock. ----

struct ClockCase {
  const char* name;
  std::int64_t loadAt;
  std::int64_t tradeAt;
  bool starts;
  const char* epoch;  // both epochs of the written trade
};

TEST_F(FaultTest, ClockBefore1970OrAtOrPastTheShutdownTime) {
  const ClockCase cases[] = {
      {"started before 1970", -1, -1, false, nullptr},
      {"started long before 1970", -86400LL * 365 * 30, -86400LL * 365 * 30, false, nullptr},
      {"started at the shutdown time", kShutdownTime, kShutdownTime, false, nullptr},
      {"shutdown time passed while running", kShutdownTime - 1, kShutdownTime + 60, true,
       "1701860826"},
      {"clock set back before 1970 while running", kRunningTime, -1, true, "18446744073709551615"},
      {"clock at the epoch while running", kRunningTime, 0, true, "0"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshHost();
    testsupport::setClock(c.loadAt);
    Barterquill& plugin = load();
    EXPECT_EQ(world().hookedEvents().size(), c.starts ? events::kAll.size() : 0u);
    testsupport::setClock(c.tradeAt);
    tradeRoad();
    if (c.starts) {
      EXPECT_EQ(world().console(), (std::vector<std::string>{kMonitoring, logged(c.tradeAt)}));
      const nlohmann::json trades =
          testsupport::parseTradeFile(dataFolder_ / tradeFileName(c.tradeAt));
      ASSERT_EQ(trades.size(), 1u);
      EXPECT_EQ(trades[0]["TradeStartEpoch"], c.epoch);
      EXPECT_EQ(trades[0]["TradeEndEpoch"], c.epoch);
    } else {
      EXPECT_EQ(world().console(), std::vector<std::string>{kRefusal});
      EXPECT_FALSE(fs::exists(dataFolder_));
    }
    expectIdleAndReset(plugin);
    expectOnlyTheRecordsHandle();
    unload();
    EXPECT_TRUE(world().hookedEvents().empty());
    EXPECT_EQ(world().liveHandleTotal(), 0);
  }
}

}  // namespace
