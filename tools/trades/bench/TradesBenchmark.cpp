// BM_Trades_*: barterquill-trades on generated folders of trade files. Linux only: the memory
// figures come from wait4's peak resident size of the child process.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "TradeFileFormat.h"
#include "archive/TradeArchive.h"
#include "cli/CommandLine.h"
#include "program/Commands.h"
#include "toolcommon/Utf8Path.h"

namespace {

namespace fs = std::filesystem;
using namespace barterquill::trades;

// A folder of `count` one-trade files in the module's layout, made once per size. Items pass
// through several hands: even trades buy one of `pool` instances for currency, odd trades sell
// the one bought the trade before last, so each instance is bought and sold again every `pool`
// buys, from and to one of 50 partners. `pool` 0 means a quarter of the files.
const fs::path& archive(int count, int pool = 0) {
  if (pool == 0) pool = std::max(count / 4, 2);
  static std::map<std::pair<int, int>, fs::path> made;
  auto& folder = made[{count, pool}];
  if (!folder.empty()) return folder;
  folder = fs::temp_directory_path() /
           ("trades-bench-" + std::to_string(count) + "-" + std::to_string(pool));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const long long end = 1690000000LL + 37LL * i;
    const int k = i / 2;
    const bool buy = i % 2 == 0;
    std::string localProducts = "[\"\"]", localInstances = "[\"\"]";
    std::string remoteProducts = "[\"\"]", remoteInstances = "[\"\"]";
    int localCurrency = -1, localAmount = 0, remoteCurrency = -1, remoteAmount = 0;
    if (buy) {
      remoteProducts = "[\"Dueling Dragons \\\"" + std::to_string(k % pool) + "\\\"\"]";
      remoteInstances = "[\"" + std::to_string(k % pool) + "-77\"]";
      localCurrency = 13;
      localAmount = 100 + i % 900;
    } else {
      remoteCurrency = 13;
      remoteAmount = 120 + i % 900;
      if (k > 0) {
        localProducts = "[\"Dueling Dragons \\\"" + std::to_string((k - 1) % pool) + "\\\"\"]";
        localInstances = "[\"" + std::to_string((k - 1) % pool) + "-77\"]";
      }
    }
    // As the module writes it, member by member.
    namespace tradefile = barterquill::tradefile;
    std::string text = "[\n\t{\n";
    for (std::size_t at = 0; at < tradefile::kMembers.size(); ++at) {
      const tradefile::Member& member = tradefile::kMembers[at];
      const bool local = member.side == tradefile::Side::kLocal;
      text.append(tradefile::kMemberStart).append(member.name).append(tradefile::kNameEnd);
      switch (member.field) {
        case tradefile::Field::kPlayer:
          text.append(local ? "\"Steam|76561190000000001|0\""
                            : "\"Epic|partner" + std::to_string(i % 50) + "|0\"");
          break;
        case tradefile::Field::kProducts:
          text += local ? localProducts : remoteProducts;
          break;
        case tradefile::Field::kInstances:
          text += local ? localInstances : remoteInstances;
          break;
        case tradefile::Field::kCurrencyId:
          text += std::to_string(local ? localCurrency : remoteCurrency);
          break;
        case tradefile::Field::kCurrencyAmount:
          text += std::to_string(local ? localAmount : remoteAmount);
          break;
        case tradefile::Field::kGuid:
          text.append("\"0000ABCD-").append(std::to_string(10000000 + i));
          text.append("-00000003-00000004\"");
          break;
        case tradefile::Field::kGuidFormat:
          text += "\"EGuidFormats::UniqueObjectGuid\"";
          break;
        case tradefile::Field::kStartEpoch:
          text.append("\"").append(std::to_string(end - 90)).append("\"");
          break;
        case tradefile::Field::kEndEpoch:
          text.append("\"").append(std::to_string(end)).append("\"");
          break;
      }
      text += at + 1 < tradefile::kMembers.size() ? ",\n" : "\n";
    }
    text += "\t}\n]\n";
    std::ofstream(folder / ("TradeDate_" + std::to_string(end) + ".json"), std::ios::binary)
        << text;
  }
  return folder;
}

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The floor: every file's bytes read once, as `cat` would, with no parsing.
void BM_Trades_ReadBytesOnce(benchmark::State& state) {
  const fs::path& folder = archive(static_cast<int>(state.range(0)));
  std::string bytes;
  std::size_t total = 0;
  for (auto _ : state) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!readFileBytes(entry.path(), bytes)) state.SkipWithError("read failed");
      total += bytes.size();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor the goals are set against: the folder listed, then every file opened, read whole
// and closed, one after the other on one thread, with nothing done with the bytes.
void BM_Trades_BareLoop(benchmark::State& state) {
  const fs::path& folder = archive(static_cast<int>(state.range(0)));
  static char buffer[1 << 16];
  std::size_t total = 0;
  for (auto _ : state) {
    DIR* dir = opendir(folder.c_str());
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
      const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::size_t>(n);
      }
      if (fd >= 0) close(fd);
    }
    closedir(dir);
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void runInProcess(benchmark::State& state, std::vector<std::string> args) {
  const fs::path& folder = archive(static_cast<int>(state.range(0)));
  args.insert(args.begin(), {"--data", toolcommon::pathToUtf8(folder)});
  const Options options = *parseCommandLine(args).options;
  NullBuffer sink;
  std::ostream out(&sink);
  std::ostringstream err;
  for (auto _ : state) {
    if (runCommand(options, out, err, false) != 0) state.SkipWithError("command failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Trades_List(benchmark::State& state) { runInProcess(state, {"list"}); }
void BM_Trades_Find(benchmark::State& state) { runInProcess(state, {"find", "dragons"}); }
// The whole page: every trade held, charts and the table's data written (goal: at most 2x list).
void BM_Trades_Report(benchmark::State& state) { runInProcess(state, {"report"}); }
void BM_Trades_ExportJsonl(benchmark::State& state) {
  runInProcess(state, {"export", "--format", "jsonl"});
}
void BM_Trades_Profit(benchmark::State& state) { runInProcess(state, {"profit"}); }
void BM_Trades_Holdings(benchmark::State& state) { runInProcess(state, {"holdings"}); }
// Every trade here moves one item for currency alone: a row per trade, then the summary per
// label (goal: at most 1.5x list).
void BM_Trades_Prices(benchmark::State& state) { runInProcess(state, {"prices"}); }
void BM_Trades_Summary(benchmark::State& state) { runInProcess(state, {"summary"}); }
void BM_Trades_Check(benchmark::State& state) { runInProcess(state, {"check"}); }
// One instance's journey: every file is still read to find its steps.
void BM_Trades_Journey(benchmark::State& state) { runInProcess(state, {"journey", "5-77"}); }
// One trade, by its time: the file named after that second.
void BM_Trades_Show(benchmark::State& state) { runInProcess(state, {"show", "1690000000"}); }
// Both exports into a file, as a player runs them: the database cannot go to a stream.
void BM_Trades_ExportCsvFile(benchmark::State& state) {
  const fs::path out = fs::temp_directory_path() / "trades-bench-export.csv";
  runInProcess(state, {"export", "--format", "csv", "--out", out.string()});
}
void BM_Trades_ExportSqliteFile(benchmark::State& state) {
  const fs::path out = fs::temp_directory_path() / "trades-bench-export.db";
  runInProcess(state, {"export", "--format", "sqlite", "--out", out.string()});
}

// The goals against BM_Trades_BareLoop of the same size (SideBySide.py tables them as processes):
// `list` at most 1.5x the bare loop, `profit`, `holdings` and `check` 1.8x, `report` 2.5x, and
// any of them on one thread (the second argument, --jobs; 0 for one per core) 2.5x.
void BM_Trades_Goal(benchmark::State& state, std::vector<std::string> args) {
  if (state.range(1) != 0) {
    args.insert(args.begin(), {"--jobs", std::to_string(state.range(1))});
  }
  runInProcess(state, args);
}

// The side-by-side comparison, as processes: `cat` of the files against the program's `list`.
void runShell(benchmark::State& state, const std::string& command) {
  const fs::path& folder = archive(static_cast<int>(state.range(0)));
  const std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null";
  for (auto _ : state) {
    if (std::system(line.c_str()) != 0) state.SkipWithError("command failed");
  }
}
void BM_Trades_CatProcess(benchmark::State& state) {
  runShell(state, "find . -name 'TradeDate_*.json' -exec cat {} +");
}
void BM_Trades_ListProcess(benchmark::State& state) {
  runShell(state, std::string("'") + TRADES_PROGRAM + "' --data . list");
}

// Peak resident memory of one run of the program, in KiB, reported as a counter.
// Arguments: files, then the pool of distinct instances (0: a quarter of the files).
void BM_Trades_PeakRss(benchmark::State& state, std::vector<std::string> args) {
  const fs::path& folder =
      archive(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  args.insert(args.begin(), {TRADES_PROGRAM, "--data", folder.string()});
  long peak = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("command failed");
    peak = usage.ru_maxrss;
  }
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

BENCHMARK(BM_Trades_ReadBytesOnce)->Arg(10000)->Unit(benchmark::kMillisecond);
// At 100,000 files too: profit and holdings (the ledger, with its cost carried through every
// chain) should stay within 1.5x list there, and report within 2x.
BENCHMARK(BM_Trades_List)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_BareLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Trades_Goal, list, std::vector<std::string>{"list"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Trades_Goal, profit, std::vector<std::string>{"profit"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Trades_Goal, holdings, std::vector<std::string>{"holdings"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Trades_Goal, check, std::vector<std::string>{"check"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Trades_Goal, report, std::vector<std::string>{"report"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Find)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Report)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_ExportJsonl)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Profit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Holdings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Prices)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Summary)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Check)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Journey)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_Show)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_ExportCsvFile)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_ExportSqliteFile)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_CatProcess)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trades_ListProcess)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Trades_PeakRss, list, std::vector<std::string>{"list"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Trades_PeakRss, find, std::vector<std::string>{"find", "dragons"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Trades_PeakRss, export, std::vector<std::string>{"export", "--format", "csv"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Iterations(1);
// The ledger holds one entry per distinct instance: 10,000 files over 250 instances against
// 1,000 files over the same 250, and 10,000 files over 2,500.
BENCHMARK_CAPTURE(BM_Trades_PeakRss, profit, std::vector<std::string>{"profit"})
    ->Args({1000, 250})
    ->Args({10000, 250})
    ->Args({10000, 2500})
    ->Args({10000, 10000})
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Trades_PeakRss, holdings, std::vector<std::string>{"holdings"})
    ->Args({1000, 250})
    ->Args({10000, 250})
    ->Args({10000, 2500})
    ->Args({10000, 10000})
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
