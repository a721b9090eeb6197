// Drives the module, linked in with a clock of our own, through the simulated host with an
// arbitrary sequence of actions decoded from the input (FuzzInput): load and unload, trades with
// any texts, the seven game events with and without a caller, the clock, host faults and the
// disk. After every action it checks what must hold whatever happened (Invariants) against the
// model of the plugin (PluginModel), and aborts on the first violation.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Barterquill.h"
#include "Clock.h"
#include "Export.h"
#include "FuzzInput.h"
#include "GameTexts.h"
#include "Invariants.h"
#include "PluginModel.h"
#include "simhost/GameFacts.h"
#include "simhost/PluginHost.h"
#include "simhost/World.h"

#if defined(_WIN32)
#include <process.h>
#define FUZZ_PID _getpid()
#else
#include <unistd.h>
#define FUZZ_PID getpid()
#endif

namespace {

std::int64_t fuzzClock = fuzz::kRunningTime;

}  // namespace

// The module's clock, set by the input instead of read from the system.
std::int64_t barterquill::currentUnixTime() { return fuzzClock; }

namespace {

namespace fs = std::filesystem;
namespace facts = simhost::facts;
using facts::EventRole;
using fuzz::checkFolder;
using fuzz::checkHandles;
using fuzz::checkRecord;
using fuzz::Completion;
using fuzz::countElements;
using fuzz::decodeClock;
using fuzz::decodeFault;
using fuzz::decodeTrade;
using fuzz::Input;
using fuzz::isFailureOf;
using fuzz::kRunningTime;
using fuzz::predictCompletion;
using fuzz::totals;
using json = nlohmann::json;
using testsupport::lines::kInvalidWrapper;
using testsupport::lines::kRefusal;

// One session: the model, and the linked module under the test-only host.
struct Run {
  fuzz::PluginModel model;
  std::unique_ptr<simhost::PluginModule> module =
      simhost::PluginModule::linked(&getPlugin, &deleteMe, exports);
  std::unique_ptr<simhost::PluginHost> host = std::make_unique<simhost::PluginHost>(*module);
  Barterquill* plugin = nullptr;
};

long validCount(const std::vector<simhost::Product>& products) {
  // A count of handles, as the host keeps them (long, 32 bits on Windows): a fuzzed trade holds
  // four products a side at most (FuzzInput).
  return static_cast<long>(std::count_if(products.begin(), products.end(),
                                         [](const simhost::Product& p) { return p.valid; }));
}

void openTrade(Run& run, const fuzz::DecodedTrade& decoded) {
  const std::uintptr_t address = simhost::world().addTrade(decoded.trade);
  run.model.trades[address] = decoded.trade;
  if (decoded.open) simhost::world().setOpenTrade(address);
}

void armFault(const fuzz::DecodedFault& fault) {
  if (fault.operation.empty()) {
    simhost::world().failAtCall(fault.nth);
  } else {
    simhost::world().failCall(fault.operation, fault.nth);
  }
}

fs::path scratchRoot() {
  static const fs::path root = [] {
    const char* dir = std::getenv("BARTERQUILL_FUZZ_DIR");
    fs::path base = dir ? fs::path(dir) : fs::temp_directory_path();
    return base / ("barterquill-fuzz-" + std::to_string(FUZZ_PID));
  }();
  return root;
}

void setUpHost(Run& run) {
  simhost::World& world = simhost::world();
  world.reset();
  world.setHostFolder(run.model.host);
  world.setLocalPlayer(run.model.localPlayer);
  world.recordCalls(true);
  run.model.trades.clear();
}

// ---- Actions: each does its part of the session and checks what it must show. ----

struct Step {
  std::size_t firstLine;
  std::size_t firstCall;
  long faultsBefore;
};

Step beginStep() {
  const simhost::World& world = simhost::world();
  return Step{world.console().size(), world.calls().size(), world.faultsFired()};
}

std::vector<std::string> linesSince(const Step& step) {
  const auto& console = simhost::world().console();
  return std::vector<std::string>(console.begin() + static_cast<std::ptrdiff_t>(step.firstLine),
                                  console.end());
}

std::vector<std::string> callsSince(const Step& step) {
  const auto& calls = simhost::world().calls();
  return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(step.firstCall),
                                  calls.end());
}

long faultsSince(const Step& step) {
  const long fired = simhost::world().faultsFired() - step.faultsBefore;
  totals.faults += fired;
  return fired;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Fewer lines than log calls: the console itself failed, so a report could not get through.
bool consoleFailed(const std::vector<std::string>& calls, const std::vector<std::string>& lines) {
  return std::count(calls.begin(), calls.end(), "CVarManagerWrapper::log") >
         static_cast<long>(lines.size());
}

void load(Run& run) {
  if (run.plugin) return;
  const Step step = beginStep();
  run.plugin = static_cast<Barterquill*>(run.host->load());
  FUZZ_CHECK(run.plugin != nullptr, "getPlugin gave no object");
  run.model.resetRecord();

  const auto lines = linesSince(step);
  const long faults = faultsSince(step);
  const auto hooked = simhost::world().hookedEvents();
  FUZZ_CHECK(hooked.size() <= facts::kEvents.size(), "too many hooks");
  for (std::size_t i = 0; i < hooked.size(); ++i) {
    FUZZ_CHECK(hooked[i] == facts::kEvents[i].name, "hooks out of order");
  }
  const bool refused =
      static_cast<std::uint64_t>(fuzzClock) >= static_cast<std::uint64_t>(facts::kTradingShutdown);
  if (faults == 0) {
    if (refused) {
      FUZZ_CHECK(lines == std::vector<std::string>{kRefusal}, "refusal line");
      FUZZ_CHECK(hooked.empty(), "a refused plugin hooked events");
      FUZZ_CHECK(run.plugin->dataFolderPath().empty(), "a refused plugin has a data folder");
    } else {
      FUZZ_CHECK(lines.empty(), "onLoad logged");
      FUZZ_CHECK(hooked.size() == facts::kEvents.size(), "not every event hooked");
      FUZZ_CHECK(run.plugin->dataFolderPath() == run.model.dataFolder, "data folder");
    }
  } else {
    FUZZ_CHECK(lines.size() <= 1, "more than one line for a failed start");
    FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "onLoad"), lines[0]);
    FUZZ_CHECK(!refused || hooked.empty(), "a refused plugin hooked events");
  }
}

void unload(Run& run) {
  if (!run.plugin) return;
  const Step step = beginStep();
  run.host->unload();
  run.plugin = nullptr;

  const auto lines = linesSince(step);
  const long faults = faultsSince(step);
  const auto left = simhost::world().hookedEvents();
  for (const std::string& line : lines) {
    FUZZ_CHECK(line == "(onUnload) Error: simulated failure in GameWrapper::UnhookEvent", line);
  }
  FUZZ_CHECK(static_cast<long>(left.size()) <= faults, "hooks left without a failed unhook");
  if (!left.empty()) {
    // The host drops a released plugin's hooks itself; a fresh host stands in for that.
    setUpHost(run);
  }
}

// A completion whose file's name a planted file takes: the file is left byte for byte and the
// write reported as failed, or the trade is added and the file still reads as trades, with the
// planted ones first. Whichever the writer chose, the console says it.
void checkPlantedCompletion(Run& run, const Completion& completion,
                            const std::vector<std::string>& lines, long faults) {
  const fs::path path = run.model.dataFolder / completion.fileName;
  const std::optional<std::string>& plantedBytes = run.model.folder.foreign.at(completion.fileName);
  FUZZ_CHECK(plantedBytes.has_value(), "a planted file is a file");
  std::error_code ec;
  const bool isFile = fs::is_regular_file(path, ec);
  const bool untouched = isFile && testsupport::readBytes(path) == *plantedBytes;
  const bool added =
      isFile && completion.fileAfter && testsupport::readTradeFile(path) == completion.fileAfter;
  if (faults == 0) {
    const bool reportedFailure = lines == std::vector<std::string>{completion.line};
    const bool reportedAdded = lines == std::vector<std::string>{completion.loggedLine};
    FUZZ_CHECK((reportedFailure && untouched) || (reportedAdded && added),
               "a planted file changed without its trade added, or the console says otherwise");
  } else {
    FUZZ_CHECK(lines.size() <= 1, "more than one line");
    for (const std::string& line : lines) {
      FUZZ_CHECK(line == completion.line || line == completion.loggedLine ||
                     isFailureOf(line, "TradeVerify"),
                 line);
    }
    FUZZ_CHECK(untouched || added, "a planted file changed without its trade added");
    FUZZ_CHECK(!contains(lines, completion.loggedLine) || added, "logged, but not added");
  }
  if (added) {
    ++totals.plantedTaken;
    ++totals.tradesWritten;
    run.model.planted.erase(completion.fileName);
    run.model.folder.foreign.erase(completion.fileName);
    run.model.folder.tradeFiles[completion.fileName] = *completion.fileAfter;
  } else {
    ++totals.plantedLeft;
  }
  checkFolder(run.model);
}

void fire(Run& run, std::size_t eventIndex, std::uintptr_t caller) {
  const facts::GameEvent& event = facts::kEvents[eventIndex];
  const std::uintptr_t openTrade = simhost::world().openTrade();
  const simhost::Trade* callerTrade = run.model.trade(caller);
  const simhost::Trade* completed = run.model.trade(openTrade);
  std::optional<Completion> completion;
  if (run.plugin && event.role == EventRole::kSend && completed) {
    completion = predictCompletion(run.model, *completed, fuzzClock);
  }

  // The record while LogTrade reports: filled, with as many elements in each list of a side
  // as that side has usable items.
  bool recordSeen = false;
  simhost::world().setConsoleSink([&](const std::string& line) {
    if (line.rfind("(LogTrade)", 0) != 0 || !run.plugin || !completed) return;
    recordSeen = true;
    const TradeRecord& r = run.plugin->watchedRecord();
    const long localItems = validCount(completed->sending);
    const long remoteItems = validCount(completed->receiving);
    FUZZ_CHECK(countElements(r.LocalProducts) == localItems, r.LocalProducts);
    FUZZ_CHECK(countElements(r.LocalInstances) == localItems, r.LocalInstances);
    FUZZ_CHECK(countElements(r.RemoteProducts) == remoteItems, r.RemoteProducts);
    FUZZ_CHECK(countElements(r.RemoteInstances) == remoteItems, r.RemoteInstances);
  });
  const Step step = beginStep();
  const int ran = simhost::world().fire(std::string(event.name), caller);
  simhost::world().setConsoleSink(nullptr);
  ++totals.events;

  const auto lines = linesSince(step);
  const auto calls = callsSince(step);
  const long faults = faultsSince(step);
  const bool hooked = contains(simhost::world().hookedEvents(), event.name);
  FUZZ_CHECK(ran == (hooked ? 1 : 0), "the event ran " + std::to_string(ran) + " callbacks");
  if (ran == 0) {
    FUZZ_CHECK(lines.empty() && calls.empty(), "an unhooked event did something");
    return;
  }
  for (const std::string& line : lines) {
    if (line.find(") Error: ") != std::string::npos) ++totals.errorLines;
  }

  switch (event.role) {
    case EventRole::kNameRequest: {
      if (run.model.watching) {
        FUZZ_CHECK(lines.empty() && calls.empty(), "a second name request did something");
        break;
      }
      run.model.watching = true;
      run.model.start = static_cast<std::uint64_t>(fuzzClock);
      if (faults == 0) {
        const std::string partner = callerTrade ? callerTrade->partner.idString : "";
        FUZZ_CHECK(
            lines == std::vector<std::string>{"(TradeAccept) Monitoring trade with player \"" +
                                              partner + "\"!"},
            "monitoring line");
      } else {
        FUZZ_CHECK(lines.size() <= 1, "more than one line");
        FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "TradeAccept"), lines[0]);
      }
      break;
    }
    case EventRole::kUpdate:
      if (faults == 0) {
        FUZZ_CHECK(lines.empty(), "an update logged");
        if (callerTrade) run.model.guid = callerTrade->guid;
      } else {
        FUZZ_CHECK(lines.size() <= 1, "more than one line");
        FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "TradeUpdate"), lines[0]);
      }
      break;
    case EventRole::kCancel:
      FUZZ_CHECK(lines.empty() && calls.empty(), "a cancel did more than reset");
      run.model.watching = false;
      run.model.start = 0;
      run.model.guid = {};
      break;
    case EventRole::kSend: {
      if (!completed) {
        // No usable trade: one error line, and the record as it was.
        if (faults == 0) {
          FUZZ_CHECK(lines == std::vector<std::string>{kInvalidWrapper}, "invalid wrapper line");
        } else {
          FUZZ_CHECK(lines.size() <= 1, "more than one line");
          FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "TradeVerify"), lines[0]);
        }
        break;
      }
      FUZZ_CHECK(completion.has_value(), "no prediction for a completion");
      // Once the handler asked for the partner it had a usable trade: it ends reset, whatever
      // failed after that. A failure before that leaves the record as it was.
      const bool filling = contains(calls, "TradeWrapper::GetTradingPlayer");
      FUZZ_CHECK(faults > 0 || filling, "a usable trade was not completed");
      if (filling) run.model.resetRecord();
      if (completion->planted) {
        checkPlantedCompletion(run, *completion, lines, faults);
        break;
      }
      const bool reachedWriter = contains(calls, "UniqueIDWrapper::str");
      json writtenFile;
      bool written = false;
      if (completion->fileAfter) {
        const fs::path path = run.model.dataFolder / completion->fileName;
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
          written = testsupport::readTradeFile(path) == completion->fileAfter;
        }
      }
      const bool errorLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(") Error: ") != std::string::npos;
      });
      if (faults == 0) {
        FUZZ_CHECK(lines == std::vector<std::string>{completion->line},
                   "expected " + completion->line);
        FUZZ_CHECK(recordSeen, "LogTrade did not report");
        FUZZ_CHECK(written == completion->fileAfter.has_value(), "trade file");
      } else {
        for (const std::string& line : lines) {
          FUZZ_CHECK(line == completion->line || isFailureOf(line, "TradeVerify"), line);
        }
        FUZZ_CHECK(lines.size() <= 1, "more than one line");
        if (contains(lines, completion->line) && completion->fileAfter) {
          FUZZ_CHECK(written, "logged as written but not in the file");
        }
        if (completion->fileAfter && reachedWriter && !written) {
          FUZZ_CHECK(errorLine || consoleFailed(calls, lines), "trade lost without an error line");
        }
      }
      if (written) {
        run.model.folder.tradeFiles[completion->fileName] = *completion->fileAfter;
        ++totals.tradesWritten;
      }
      if (completion->fullDisk) {
        // Not the writer's to remove: it did not make it.
        const std::string partial = completion->fileName + ".partial";
        std::error_code linkError;
        FUZZ_CHECK(fs::is_symlink(fs::symlink_status(run.model.dataFolder / partial, linkError)),
                   "a failed write removed a link it did not make");
      }
      checkFolder(run.model);
      break;
    }
  }
}

std::uintptr_t pickAddress(const Run& run, Input& in) {
  const std::uint8_t choice = in.byte();
  switch (choice % 4) {
    case 0:
      ++totals.oddCallers;
      return 0;
    case 1:
      return simhost::world().openTrade();
    case 2: {
      if (run.model.trades.empty()) return 0;
      auto it = run.model.trades.begin();
      std::advance(it, static_cast<std::ptrdiff_t>((choice >> 2) % run.model.trades.size()));
      return it->first;
    }
    default:
      ++totals.oddCallers;
      return static_cast<std::uintptr_t>(in.u64());  // most likely no object at all
  }
}

// A trade file as the writer lays one out, for planting.
constexpr std::string_view kTemplateFile =
    "[\n"
    "\t{\n"
    "\t\t\"LocalPlayer\": \"local-id-text\",\n"
    "\t\t\"LocalProducts\": [\"Alpha\", \"Be\\\"ta\"],\n"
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
    "\t}\n"
    "]\n";

// A trade file (one the writer made, or the template) with a few changes chosen by the input:
// whole, or damaged anywhere, often only between its first and its last lines.
std::string plantedTradeFile(const Run& run, Input& in) {
  std::string text(kTemplateFile);
  const std::uint8_t base = in.byte();
  if ((base & 1) != 0 && !run.model.folder.tradeFiles.empty()) {
    auto it = run.model.folder.tradeFiles.begin();
    std::advance(it, static_cast<std::ptrdiff_t>((base >> 1) % run.model.folder.tradeFiles.size()));
    text = testsupport::readBytes(run.model.dataFolder / it->first);
  }
  const int changes = in.byte() % 4;
  for (int change = 0; change < changes && !text.empty(); ++change) {
    const std::uint8_t kind = in.byte();
    const std::size_t at = (std::size_t{in.byte()} << 8 | in.byte()) % text.size();
    switch (kind % 6) {
      case 0:  // one byte changed
        text[at] = static_cast<char>(in.byte());
        break;
      case 1:  // some bytes cut out
        text.erase(at, 1 + in.byte() % 32);
        break;
      case 2:  // some put in
        text.insert(at, in.text());
        break;
      case 3: {  // all between the first line and the last two replaced, as a damaged disk might
        const std::size_t first = text.find('\n');
        const std::size_t tail = text.size() < 5 ? text.size() : text.size() - 5;
        if (first != std::string::npos && first + 1 <= tail) {
          text.replace(first + 1, tail - first - 1, in.text());
        }
        break;
      }
      case 4:  // a trade object more, as the writer would add it
        if (text.size() > 4) text.insert(text.size() - 3, "," + text.substr(1, text.size() - 4));
        break;
      default:  // cut short
        text.resize(at);
        break;
    }
  }
  return text;
}

void changeDisk(Run& run, Input& in) {
  std::error_code ec;
  const std::string current = testsupport::tradeFileName(fuzzClock);
  switch (in.byte() % 7) {
    case 0:  // no data folder yet
      fs::remove_all(run.model.dataFolder, ec);
      run.model.folder.tradeFiles.clear();
      run.model.folder.foreign.clear();
      run.model.folder.fullDisks.clear();
      run.model.planted.clear();
      break;
    case 1:  // not even the host's data folder
      fs::remove_all(run.model.host / "data", ec);
      run.model.folder.tradeFiles.clear();
      run.model.folder.foreign.clear();
      run.model.folder.fullDisks.clear();
      run.model.planted.clear();
      break;
    case 2:  // a file where the data folder belongs
      fs::remove_all(run.model.dataFolder, ec);
      fs::create_directories(run.model.host / "data", ec);
      std::ofstream(run.model.dataFolder) << "not a folder";
      run.model.folder.tradeFiles.clear();
      run.model.folder.foreign.clear();
      run.model.folder.fullDisks.clear();
      run.model.planted.clear();
      break;
    case 3:  // a file not ours where this second's trade file goes
    case 4:  // a folder there
      if (!fs::is_directory(run.model.dataFolder) || fs::exists(run.model.dataFolder / current))
        break;
      if (const std::uint8_t shape = in.byte(); shape & 1) {
        // Never shaped like a trade file, which the writer might take as its own and extend.
        const std::string content = "foreign " + in.text();
        std::ofstream(run.model.dataFolder / current, std::ios::binary) << content;
        run.model.folder.foreign[current] = content;
      } else if (shape & 2) {
        const std::string content = plantedTradeFile(run, in);
        std::ofstream(run.model.dataFolder / current, std::ios::binary) << content;
        run.model.folder.foreign[current] = content;
        run.model.planted.insert(current);
      } else {
        fs::create_directory(run.model.dataFolder / current, ec);
        run.model.folder.foreign[current] = std::nullopt;
      }
      break;
    case 5:  // a full disk where this second's trade file is built
#if !defined(_WIN32)
      if (fs::is_directory(run.model.dataFolder) &&
          !fs::exists(run.model.dataFolder / (current + ".partial"))) {
        fs::create_symlink("/dev/full", run.model.dataFolder / (current + ".partial"), ec);
        if (!ec) run.model.folder.fullDisks.insert(current + ".partial");
      }
#endif
      break;
    default:  // the host's data folder back
      fs::create_directories(run.model.host / "data", ec);
      break;
  }
  checkFolder(run.model);
}

void runInput(const std::uint8_t* data, std::size_t size) {
  Run run;
  run.model.host = scratchRoot() / "host";
  run.model.dataFolder = run.model.host / "data" / "Barterquill";
  std::error_code ec;
  fs::remove_all(run.model.host, ec);
  fs::create_directories(run.model.host / "data", ec);
  FUZZ_CHECK(!ec, "cannot make the scratch folder " + run.model.host.string());
  fuzzClock = kRunningTime;

  Input in(data, size);
  run.model.localPlayer.idString = in.text();
  run.model.localPlayer.str = in.text();
  setUpHost(run);

  for (int action = 0; action < 64 && !in.done(); ++action) {
    ++totals.actions;
    switch (in.byte() % 10) {
      case 0:
        load(run);
        break;
      case 1:
        unload(run);
        break;
      case 2:
      case 3:
        openTrade(run, decodeTrade(in));
        break;
      case 4:
        simhost::world().setOpenTrade(pickAddress(run, in));
        break;
      case 5:
      case 6: {
        const std::size_t event = in.byte() % facts::kEvents.size();
        fire(run, event, pickAddress(run, in));
        break;
      }
      case 7:
        fuzzClock = decodeClock(in);
        break;
      case 8:
        armFault(decodeFault(in));
        break;
      default:
        changeDisk(run, in);
        break;
    }
    checkHandles(run.plugin != nullptr);
    if (run.plugin) checkRecord(*run.plugin, run.model);
  }
  unload(run);
  checkHandles(run.plugin != nullptr);
  checkFolder(run.model);
  // Leave no callback or pending fault behind for the next input.
  simhost::world().reset();
  ++totals.inputs;
}

void printTotals() {
  std::fprintf(stderr,
               "fuzz totals: inputs %ld, actions %ld, events fired %ld, faults injected %ld, "
               "odd texts %ld, invalid products %ld, odd callers %ld, odd clocks %ld, trades "
               "written %ld, error lines %ld, planted files taken %ld, left %ld\n",
               totals.inputs, totals.actions, totals.events, totals.faults, totals.badTexts,
               totals.invalidProducts, totals.oddCallers, totals.oddClocks, totals.tradesWritten,
               totals.errorLines, totals.plantedTaken, totals.plantedLeft);
  std::error_code ec;
  fs::remove_all(scratchRoot(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    scratchRoot();  // made before the handler is registered, so it outlives it
    std::atexit(printTotals);
    return true;
  }();
  (void)registered;
  runInput(data, size);
  return 0;
}
