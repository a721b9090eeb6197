// A completed trade as the host delivers it: the verify handler reads the trade from the host
// and the writer stores it as a trade file. The floors make the same host calls from a hook of
// the benchmark's own and write the same bytes with plain POSIX calls. The writer alone is the
// difference between a verify that writes its file and the same verify of a trade without a
// GUID, which the writer turns away before it touches the file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

#include "BenchHost.h"
#include "TradeFileFormat.h"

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
  path.append("/").append(barterquill::tradefile::kNamePrefix);
  path.append(std::to_string(unixSeconds())).append(barterquill::tradefile::kNameSuffix);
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
  bench::uncounted([&] { state.counters["file_bytes"] = static_cast<double>(bytes); });
  return &lines;
}

// Runs a completion, fired as `event`, once per iteration. Between two iterations the trade
// road runs up to the next completion, and `check` removes what was written, returning an
// error when it was not what the case measures.
template <typename Check>
void completeEach(benchmark::State& state, const std::string& event, std::uintptr_t lobby,
                  Check&& check) {
  BenchHost& host = BenchHost::get();
  simhost::World& world = host.world();
  bench::uncounted([&] {
    world.setOpenTrade(lobby);
    world.clearConsole();
    watch(host, lobby);
  });
  std::string error;
  for (auto _ : state) {
    world.fire(event, lobby);
    bench::unmeasured(state, [&] {
      error = check();
      world.clearConsole();
      watch(host, lobby);
    });
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  bench::uncounted([&] {
    world.fire(events::kProfileRemoved, lobby);
    world.setOpenTrade(0);
  });
}

// After the plugin's completion: removes the file it reported, or says what went wrong.
std::string removePluginFile(BenchHost& host) {
  const std::string line = host.lastConsoleLine();
  if (line.starts_with(kLoggedPrefix) &&
      std::filesystem::remove(host.dataFolder() / line.substr(kLoggedPrefix.size()))) {
    return {};
  }
  return "no trade file written: " + line;
}

// After the floor's completion: the same.
std::string removeFloorFile(BenchHost& host) {
  // The floor does not end the plugin's watch, as the plugin's completion does.
  host.world().fire(events::kProfileRemoved, 0);
  if (!floorWritten.empty() && std::filesystem::remove(floorWritten)) return {};
  return "the floor wrote no file";
}

void BM_TradeVerify(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const int items = static_cast<int>(state.range(0));
  if (!pluginFile(state, items)) return;
  completeEach(state, events::kVerify, host.trade(items),
               [&host] { return removePluginFile(host); });
}
BENCHMARK(BM_TradeVerify)->Apply(bench::eachItemCount)->Unit(benchmark::kMicrosecond);

void BM_TradeVerifyFloor(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const int items = static_cast<int>(state.range(0));
  if (!pluginFile(state, items)) return;
  completeEach(state, verifyFloorEvent(items), host.trade(items),
               [&host] { return removeFloorFile(host); });
}
BENCHMARK(BM_TradeVerifyFloor)->Apply(bench::eachItemCount)->Unit(benchmark::kMicrosecond);

// The CPU time this thread has used, as Google Benchmark's CPU column counts it.
std::int64_t threadCpuNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The plugin's completion and its floor's in pairs, one right after the other and each first
// in turn, so that whatever slows the machine or the disk for a while slows both halves of a
// pair alike. Each pair gives one ratio of CPU times; a repetition reports the median of its
// pairs' ratios (`pair_ratio`) and of either side's time (`plugin_ns`, `floor_ns`). The times
// of separate runs, set against each other afterwards, keep that spread: the fastest plugin
// run and the fastest floor run may come from different minutes of the machine's load.
void pairedCompletions(benchmark::State& state, bool onDisk) {
  BenchHost& host = BenchHost::get();
  const int items = static_cast<int>(state.range(0));
  if (!pluginFile(state, items)) return;
  const std::uintptr_t lobby = host.trade(items);
  const std::string floorEvent = verifyFloorEvent(items);
  simhost::World& world = host.world();
  std::vector<double> ratios, pluginTimes, floorTimes;
  bench::uncounted([&] {
    host.writeOnDisk(onDisk);
    world.setOpenTrade(lobby);
    world.clearConsole();
  });
  std::string error;
  bool pluginFirst = true;
  for (auto _ : state) {
    double times[2] = {0, 0};  // plugin, floor
    for (const bool plugin : {pluginFirst, !pluginFirst}) {
      watch(host, lobby);
      const std::int64_t start = threadCpuNanoseconds();
      world.fire(plugin ? events::kVerify : floorEvent, lobby);
      times[plugin ? 0 : 1] = static_cast<double>(threadCpuNanoseconds() - start);
      bench::uncounted([&] {
        if (error.empty()) error = plugin ? removePluginFile(host) : removeFloorFile(host);
        world.clearConsole();
      });
    }
    pluginFirst = !pluginFirst;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    bench::uncounted([&] {
      pluginTimes.push_back(times[0]);
      floorTimes.push_back(times[1]);
      ratios.push_back(times[1] > 0 ? times[0] / times[1] : 0);
    });
  }
  bench::uncounted([&] {
    world.fire(events::kProfileRemoved, lobby);
    world.setOpenTrade(0);
    host.writeOnDisk(false);
    state.counters["pair_ratio"] = median(ratios);
    state.counters["plugin_ns"] = median(pluginTimes);
    state.counters["floor_ns"] = median(floorTimes);
  });
}

// In memory: what the goals are judged on.
void BM_TradeVerifyPaired(benchmark::State& state) { pairedCompletions(state, false); }
BENCHMARK(BM_TradeVerifyPaired)->Arg(24)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same on the real disk, whose own spread comes with it: a figure without a goal.
void BM_TradeVerifyPairedOnDisk(benchmark::State& state) { pairedCompletions(state, true); }
BENCHMARK(BM_TradeVerifyPairedOnDisk)->Arg(24)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same verify for a trade without a GUID: everything but the writer's work.
void BM_TradeVerifyNoFile(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  completeEach(state, events::kVerify, host.trade(static_cast<int>(state.range(0)), false),
               [&host]() -> std::string {
                 const std::string line = host.lastConsoleLine();
                 if (line.starts_with(kNoGuidPrefix)) return {};
                 return "the writer did not turn the trade away: " + line;
               });
}
BENCHMARK(BM_TradeVerifyNoFile)->Apply(bench::eachItemCount)->Unit(benchmark::kMicrosecond);

template <std::string (*Write)(const std::string&, const std::vector<std::string>&)>
void writerFloor(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const std::vector<std::string>* lines = pluginFile(state, static_cast<int>(state.range(0)));
  if (!lines) return;
  std::string folder;
  bench::uncounted([&] { folder = host.dataFolder().string(); });
  bool removed = true;
  for (auto _ : state) {
    const std::string written = Write(folder, *lines);
    bench::unmeasured(state,
                      [&] { removed = !written.empty() && std::filesystem::remove(written); });
    if (!removed) {
      state.SkipWithError("the floor wrote no file");
      break;
    }
  }
}

void BM_WriterFloor(benchmark::State& state) { writerFloor<writePublished>(state); }
BENCHMARK(BM_WriterFloor)->Apply(bench::eachItemCount)->Unit(benchmark::kMicrosecond);

void BM_WriterStreamed(benchmark::State& state) { writerFloor<writeStreamed>(state); }
BENCHMARK(BM_WriterStreamed)->Apply(bench::eachItemCount)->Unit(benchmark::kMicrosecond);

void BM_WriterBare(benchmark::State& state) { writerFloor<writeBare>(state); }
BENCHMARK(BM_WriterBare)->Apply(bench::eachItemCount)->Unit(benchmark::kMicrosecond);

}  // namespace
