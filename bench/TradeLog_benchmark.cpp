// A completed trade as the host delivers it: the verify handler reads the trade from the host
// and the writer stores it as a trade file. The floors make the same host calls from a hook of
// the benchmark's own and write the same bytes with plain POSIX calls. The writer alone is the
// difference between a verify that writes its file and the same verify of a trade without a
// GUID, which the writer turns away before it touches the file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

#include "BenchHost.h"

namespace {

using bench::BenchHost;
namespace events = bench::events;

constexpr std::size_t kFileLines = 18;
constexpr std::string_view kLoggedPrefix = "(LogTrade) Logged to file: ";
constexpr std::string_view kNoGuidPrefix = "(LogTrade) Warning: TradeId is invalid!";

std::string verifyFloorEvent(int items) {
  return "Bench.Floor.TradeVerify/" + std::to_string(items);
}

std::int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool writeAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
    if (written < 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The name the trade file of this second gets in `folder`.
std::string tradeFilePath(const std::string& folder) {
  std::string path = folder;
  path.append("/TradeDate_").append(std::to_string(unixSeconds())).append(".json");
  return path;
}

// Where a careful writer builds and then publishes the file: only when the data folder is there
// (the writer creates it when it is not) and no file of the same second is (it must be added
// to, not overwritten). Returns false otherwise.
bool claimTradeFile(const std::string& folder, std::string& path, std::string& partial) {
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0) return false;
  path = tradeFilePath(folder);
  if (::stat(path.c_str(), &status) == 0) return false;
  partial = path + ".partial";
  return true;
}

// The trade file written the plainest way that still keeps the writer's promises: test that
// the data folder is there (the writer creates it when it is not), test for a file of the same
// second (which must be added to, not overwritten), write the lines to a `.partial` file with
// one write call each, which is one flush each, close it and move it into place, so no reader
// ever sees half a file. Returns the file's path, or empty when a call failed or a file of the
// same second is there.
std::string writePublished(const std::string& folder, const std::vector<std::string>& lines) {
  std::string path, partial;
  if (!claimTradeFile(folder, path, partial)) return {};
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {};
  bool written = true;
  for (const std::string& line : lines) written = written && writeAll(fd, line);
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(partial.c_str(), path.c_str()) != 0) return {};
  return path;
}

// The plain write again, through a file stream flushed after each line instead of one write
// call per line: what the stream adds.
std::string writeStreamed(const std::string& folder, const std::vector<std::string>& lines) {
  std::string path, partial;
  if (!claimTradeFile(folder, path, partial)) return {};
  bool written = false;
  {
    std::ofstream out(partial, std::ios::out | std::ios::trunc);
    for (const std::string& line : lines) {
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      out.flush();
    }
    out.close();
    written = !out.fail();
  }
  if (!written || ::rename(partial.c_str(), path.c_str()) != 0) return {};
  return path;
}

// The bare minimum with no promise kept: open the final name, write the lines, close.
std::string writeBare(const std::string& folder, const std::vector<std::string>& lines) {
  const std::string path = tradeFilePath(folder);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {};
  bool written = true;
  for (const std::string& line : lines) written = written && writeAll(fd, line);
  if (::close(fd) != 0 || !written) return {};
  return path;
}

// What the plugin wrote for each trade of the run, captured once at start, and its console
// line when it wrote nothing.
std::map<int, std::vector<std::string>>& pluginFiles() {
  static std::map<int, std::vector<std::string>> files;
  return files;
}
std::map<int, std::string>& notWritten() {
  static std::map<int, std::string> lines;
  return lines;
}

// The path the verify floor wrote last, for removal outside the measurement.
std::string floorWritten;

// Reads the trade from the host exactly as the verify handler does, keeping nothing.
void readTradeFromHost(GameWrapper& game) {
  const ItemsWrapper items = game.GetItemsWrapper();
  const TradeWrapper trade = items.GetTradeWrapper();
  if (!trade) return;
  const UniqueIDWrapper partner = trade.GetTradingPlayer();
  for (const ArrayWrapper<OnlineProductWrapper>& side :
       {trade.GetSendingProducts(), trade.GetReceivingProducts()}) {
    const int count = side.Count();
    for (int index = 0; index < count; ++index) {
      const OnlineProductWrapper product = side.Get(index);
      if (!product) continue;
      ProductInstanceID id = product.GetInstanceIDV2();
      std::string label = product.GetLongLabel().ToString();
      benchmark::DoNotOptimize(id);
      benchmark::DoNotOptimize(label);
    }
  }
  std::vector<TradeWrapper::Currency> sending = trade.GetSendingCurrency();
  std::vector<TradeWrapper::Currency> receiving = trade.GetReceivingCurrency();
  benchmark::DoNotOptimize(sending);
  benchmark::DoNotOptimize(receiving);
  // The writer's host calls: both players' ids.
  std::string local = game.GetUniqueID().GetIdString();
  std::string remote = partner.str();
  benchmark::DoNotOptimize(local);
  benchmark::DoNotOptimize(remote);
}

// The trade road up to its completion, as the game runs it: the lobby asks for the partner's
// name (the plugin starts watching) and the offer changes (the plugin takes the trade's GUID).
void watch(BenchHost& host, std::uintptr_t lobby) {
  host.world().fire(events::kAccept, lobby);
  host.world().fire(events::kProductUpdate, lobby);
}

[[maybe_unused]] const bool kSetupAdded = BenchHost::addSetup([](BenchHost& host) {
  simhost::World& world = host.world();
  for (const int items : bench::kItemCounts) {
    world.clearConsole();
    world.setOpenTrade(host.trade(items));
    watch(host, host.trade(items));
    world.fire(events::kVerify, host.trade(items));
    const std::string line = host.lastConsoleLine();
    if (line.starts_with(kLoggedPrefix)) {
      const std::filesystem::path file = host.dataFolder() / line.substr(kLoggedPrefix.size());
      pluginFiles()[items] = bench::readLines(file);
      std::filesystem::remove(file);
    } else {
      notWritten()[items] = line;
    }
    const std::vector<std::string>& lines = pluginFiles()[items];
    host.hook(verifyFloorEvent(items), [&host, &lines](ActorWrapper, void*, std::string) {
      readTradeFromHost(host.game());
      floorWritten = writePublished(host.dataFolder().string(), lines);
      std::string logged;
      logged.reserve(kLoggedPrefix.size() + 32);
      logged.append(kLoggedPrefix).append(std::filesystem::path(floorWritten).filename().string());
      host.console().log(std::move(logged));
    });
  }
  world.setOpenTrade(0);
  world.clearConsole();
});

// The lines the plugin wrote for `items`; skips the benchmark when they are not a trade file.
const std::vector<std::string>* pluginFile(benchmark::State& state, int items) {
  const std::vector<std::string>& lines = pluginFiles()[items];
  if (lines.size() != kFileLines) {
    state.SkipWithError(("the plugin's trade file has " + std::to_string(lines.size()) +
                         " lines, not " + std::to_string(kFileLines) +
                         "; console: " + notWritten()[items])
                            .c_str());
    return nullptr;
  }
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  state.counters["file_bytes"] = static_cast<double>(bytes);
  return &lines;
}

void BM_TradeLog_TradeVerify(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const int items = static_cast<int>(state.range(0));
  if (!pluginFile(state, items)) return;
  const std::uintptr_t lobby = host.trade(items);
  host.world().setOpenTrade(lobby);
  host.world().clearConsole();
  bench::Meter meter(state);
  for (auto _ : state) {
    watch(host, lobby);
    meter.sample([&] { host.world().fire(events::kVerify, lobby); });
    const std::string line = host.lastConsoleLine();
    if (!line.starts_with(kLoggedPrefix) ||
        !std::filesystem::remove(host.dataFolder() / line.substr(kLoggedPrefix.size()))) {
      state.SkipWithError(("no trade file written: " + line).c_str());
      break;
    }
    host.world().clearConsole();
  }
  meter.report();
  host.world().setOpenTrade(0);
}
BENCHMARK(BM_TradeLog_TradeVerify)
    ->Arg(0)
    ->Arg(1)
    ->Arg(24)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TradeLog_TradeVerifyFloor(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const int items = static_cast<int>(state.range(0));
  if (!pluginFile(state, items)) return;
  const std::uintptr_t lobby = host.trade(items);
  const std::string event = verifyFloorEvent(items);
  host.world().setOpenTrade(lobby);
  host.world().clearConsole();
  bench::Meter meter(state);
  for (auto _ : state) {
    // The same road as the plugin's verify gets, so both start from the same caches.
    watch(host, lobby);
    meter.sample([&] { host.world().fire(event, lobby); });
    host.world().fire(events::kProfileRemoved, lobby);
    if (floorWritten.empty() || !std::filesystem::remove(floorWritten)) {
      state.SkipWithError("the floor wrote no file");
      break;
    }
    host.world().clearConsole();
  }
  meter.report();
  host.world().setOpenTrade(0);
}
BENCHMARK(BM_TradeLog_TradeVerifyFloor)
    ->Arg(0)
    ->Arg(1)
    ->Arg(24)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same verify for a trade without a GUID: everything but the writer's work.
void BM_TradeLog_TradeVerifyNoFile(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const int items = static_cast<int>(state.range(0));
  const std::uintptr_t lobby = host.trade(items, false);
  host.world().setOpenTrade(lobby);
  host.world().clearConsole();
  bench::Meter meter(state);
  for (auto _ : state) {
    watch(host, lobby);
    meter.sample([&] { host.world().fire(events::kVerify, lobby); });
    if (!host.lastConsoleLine().starts_with(kNoGuidPrefix)) {
      state.SkipWithError(
          ("the writer did not turn the trade away: " + host.lastConsoleLine()).c_str());
      break;
    }
    host.world().clearConsole();
  }
  meter.report();
  host.world().setOpenTrade(0);
}
BENCHMARK(BM_TradeLog_TradeVerifyNoFile)
    ->Arg(0)
    ->Arg(1)
    ->Arg(24)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

template <std::string (*Write)(const std::string&, const std::vector<std::string>&)>
void writerFloor(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const std::vector<std::string>* lines = pluginFile(state, static_cast<int>(state.range(0)));
  if (!lines) return;
  const std::string folder = host.dataFolder().string();
  bench::Meter meter(state);
  for (auto _ : state) {
    std::string written;
    meter.sample([&] { written = Write(folder, *lines); });
    if (written.empty() || !std::filesystem::remove(written)) {
      state.SkipWithError("the floor wrote no file");
      break;
    }
  }
  meter.report();
}

void BM_TradeLog_WriterFloor(benchmark::State& state) { writerFloor<writePublished>(state); }
BENCHMARK(BM_TradeLog_WriterFloor)
    ->Arg(0)
    ->Arg(1)
    ->Arg(24)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TradeLog_WriterStreamed(benchmark::State& state) { writerFloor<writeStreamed>(state); }
BENCHMARK(BM_TradeLog_WriterStreamed)
    ->Arg(0)
    ->Arg(1)
    ->Arg(24)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TradeLog_WriterBareFloor(benchmark::State& state) { writerFloor<writeBare>(state); }
BENCHMARK(BM_TradeLog_WriterBareFloor)
    ->Arg(0)
    ->Arg(1)
    ->Arg(24)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The completion with 24 items a side next to its floor (argument 0) or next to the 1000-item
// completion (argument 1); the goal table takes its completion ratios from here. Apart, because
// what runs right after a 1000-item trade finds the caches and the heap as that one left them.
void BM_TradeLog_SideBySide(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  simhost::World& world = host.world();
  if (!pluginFile(state, 24) || !pluginFile(state, 1000)) return;
  const std::string floorEvent = verifyFloorEvent(24);
  bool written = true;
  // Opens the trade and runs its road up to the completion.
  auto road = [&host, &world](int items) {
    return [&host, &world, items] {
      world.setOpenTrade(host.trade(items));
      watch(host, host.trade(items));
    };
  };
  auto verify = [&world] { world.fire(events::kVerify, 0); };
  // Removes what the plugin wrote, or notes that it wrote nothing.
  auto removeLogged = [&host, &world, &written] {
    const std::string line = host.lastConsoleLine();
    written = written && line.starts_with(kLoggedPrefix) &&
              std::filesystem::remove(host.dataFolder() / line.substr(kLoggedPrefix.size()));
    world.clearConsole();
  };
  std::vector<bench::RoundRobin::Contender> list = {
      {"verify24", 1, verify, road(24), removeLogged}};
  if (state.range(0) == 1) {
    list.push_back({"verify1000", 1, verify, road(1000), removeLogged});
  } else {
    list.push_back(
        {"verify24_floor", 1, [&world, &floorEvent] { world.fire(floorEvent, 0); }, road(24),
         [&world, &written] {
           world.fire(events::kProfileRemoved, 0);
           written = written && !floorWritten.empty() && std::filesystem::remove(floorWritten);
           world.clearConsole();
         }});
  }
  bench::RoundRobin contenders(state, std::move(list));
  contenders.run();
  contenders.report();
  world.setOpenTrade(0);
  if (!written) state.SkipWithError("a contender wrote no trade file");
}
BENCHMARK(BM_TradeLog_SideBySide)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
