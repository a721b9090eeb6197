// The benchmark program: runs the suite, then sets each measured case against its floor and
// prints the goal table. `--fail_on_missed_goals` makes a missed goal the exit status 2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchHost.h"

namespace {

// One case's cost per call.
struct Cost {
  double cpu = 0;   // thread CPU time, ns
  double wall = 0;  // wall-clock time, ns
  double allocs = 0;

  // Subtracts field by field with no clamp at zero, so two noisy figures that lie close together
  // can give a small negative cost. GoalTable::time checks the floor for that before it divides.
  Cost operator-(const Cost& other) const {
    return {cpu - other.cpu, wall - other.wall, allocs - other.allocs};
  }
};

// The console report as usual, and every run kept for the goal table.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // In colour on a terminal only: a display reporter of one's own does not follow
  // --benchmark_color.
  GoalReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  // Called by the library with each batch of finished runs. The usual console output comes first,
  // then the counters are copied out by name, so the goal table can be built after all benchmarks
  // have ended.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A run that ended in SkipWithError has no usable figures. It is left out of the medians but
      // remembered, so that main still returns 1.
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      // With repetitions, the library also reports aggregates such as mean and stddev as runs of
      // their own. Keeping those would mix them into the medians taken here.
      if (run.run_type != Run::RT_Iteration) continue;
      // The key is built from the function name and arguments only, so a function run with
      // argument 24 is kept under its name plus "/24". Other parts of the run name, such as a
      // minimum time, stay out of it, and lookups need not know them.
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key.append("/").append(run.run_name.args);
      std::map<std::string, double> counters;
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
      repetitions_[key].push_back(std::move(counters));
    }
  }

  bool failed() const { return failed_; }

  // The median over the repetitions of `key`, or nothing when it did not run; `contender`
  // picks one contender of a side-by-side benchmark.
  std::optional<Cost> cost(const std::string& key, const std::string& contender = "") const {
    const auto runs = repetitions_.find(key);
    if (runs == repetitions_.end() || runs->second.empty()) return std::nullopt;
    // Contender "update" turns the counter names into "update_cpu_ns" and "update_wall_ns". The
    // allocation counter is read without the prefix, so a contender's cost carries no allocation
    // figure of its own.
    const std::string prefix = contender.empty() ? "" : contender + "_";
    return Cost{median(runs->second, prefix + "cpu_ns"), median(runs->second, prefix + "wall_ns"),
                median(runs->second, "allocs")};
  }

  std::size_t repetitions(const std::string& key) const {
    const auto runs = repetitions_.find(key);
    return runs == repetitions_.end() ? 0 : runs->second.size();
  }

 private:
  // Runs that lack the counter are left out, and 0 comes back when none has it. Sorting works on a
  // local copy, so the stored runs keep their order. Values 3, 1, 2 give 2; values 4, 1, 3, 2 give
  // (2 + 3) / 2 = 2.5.
  static double median(const std::vector<std::map<std::string, double>>& runs,
                       const std::string& counter) {
    std::vector<double> values;
    for (const auto& counters : runs) {
      const auto found = counters.find(counter);
      if (found != counters.end()) values.push_back(found->second);
    }
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  // Benchmark key to one counter map per repetition, in the order the runs were reported.
  std::map<std::string, std::vector<std::map<std::string, double>>> repetitions_;
  bool failed_ = false;
};

// Picks the unit by size: 9000 prints as "9000 ns", 12345 as "12.3 us" and 2500000 as "2.50 ms".
// Negative differences fall through to the last branch and print in nanoseconds.
std::string duration(double ns) {
  char text[32];
  if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e4) {
    std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  }
  return text;
}

// `format` must hold exactly one conversion for a double, as it goes to snprintf unchecked. Output
// beyond 31 characters is cut off.
std::string number(double value, const char* format = "%.2f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Prints each row as soon as it is judged and keeps only the number of missed goals. It refers to
// the reporter without owning it, so the reporter must outlive the table.
class GoalTable {
 public:
  explicit GoalTable(const GoalReporter& results) : results_(results) {}

  std::optional<Cost> cost(const std::string& key, const std::string& contender = "") const {
    return results_.cost(key, contender);
  }

  // Defined further down, after `minus`, which it needs.
  std::optional<Cost> difference(const std::string& a, const std::string& b) const;

  void header(const char* title) {
    std::printf("\n%s\n  %-48s %10s %10s %7s %6s %-7s %10s\n", title, "", "plugin", "floor",
                "ratio", "limit", "goal", "wall ratio");
  }

  // A time goal: the plugin's CPU time at most `limit` times the floor's. Without a limit the
  // line only shows the figures.
  void time(const std::string& what, std::optional<Cost> plugin, std::optional<Cost> floor,
            std::optional<double> limit = std::nullopt) {
    // A floor that is itself a difference can come out at zero or below, where a ratio means
    // nothing. Such a row counts as not run, and with a limit that is a miss, so filtering out a
    // benchmark cannot make its goal pass.
    if (!plugin || !floor || floor->cpu <= 0 || floor->wall <= 0) {
      std::printf("  %-48s %10s\n", what.c_str(), "not run");
      if (limit) ++missed_;
      return;
    }
    // Only the CPU ratio decides the goal; the wall ratio is printed for comparison. CPU times of
    // 115 ns against 100 ns give 1.150, which meets a limit of 1.2.
    const double ratio = plugin->cpu / floor->cpu;
    const bool met = !limit || ratio <= *limit;
    if (!met) ++missed_;
    std::printf("  %-48s %10s %10s %7s %6s %-7s %10s\n", what.c_str(),
                duration(plugin->cpu).c_str(), duration(floor->cpu).c_str(),
                number(ratio, "%.3f").c_str(), limit ? number(*limit).c_str() : "",
                limit ? (met ? "met" : "MISSED") : "", number(plugin->wall / floor->wall).c_str());
  }

  // An allocation goal: beyond its floor, the plugin allocates at most `limit` times per call.
  void allocations(const std::string& what, const std::string& plugin, const std::string& floor,
                   std::optional<double> limit = std::nullopt) {
    const auto p = cost(plugin);
    const auto f = cost(floor);
    if (!p || !f) {
      std::printf("  %-48s %10s\n", what.c_str(), "not run");
      if (limit) ++missed_;
      return;
    }
    const double own = p->allocs - f->allocs;
    // The per-call counts are quotients held as doubles, so the tiny tolerance keeps rounding from
    // failing a limit of 0.
    const bool met = !limit || own <= *limit + 1e-9;
    if (!met) ++missed_;
    std::printf("  %-48s %10s %10s %7s %6s %s\n", what.c_str(), number(p->allocs, "%.1f").c_str(),
                number(f->allocs, "%.1f").c_str(), number(own, "%+.1f").c_str(),
                limit ? number(*limit, "%.0f").c_str() : "", limit ? (met ? "met" : "MISSED") : "");
  }

  int missed() const { return missed_; }

 private:
  const GoalReporter& results_;
  int missed_ = 0;
};

// Empty when either side is empty, so a missing benchmark carries through nested differences and
// ends as a "not run" row.
std::optional<Cost> minus(std::optional<Cost> a, std::optional<Cost> b) {
  return a && b ? std::optional<Cost>(*a - *b) : std::nullopt;
}

std::optional<Cost> GoalTable::difference(const std::string& a, const std::string& b) const {
  return minus(cost(a), cost(b));
}

// The goals, each against the floor measured in the same run.
int printGoals(const GoalReporter& results) {
  GoalTable table(results);
  const std::string update = "BM_TradeRecord_TradeUpdate";
  const std::string cancel = "BM_TradeRecord_TradeCancel";
  const std::string acceptThenCancel = "BM_TradeRecord_TradeAcceptThenCancel";
  const std::string acceptWatching = "BM_TradeRecord_TradeAcceptWhileWatching";
  const std::string verify = "BM_TradeLog_TradeVerify/";
  const std::string verifyFloor = "BM_TradeLog_TradeVerifyFloor/";
  const std::string noFile = "BM_TradeLog_TradeVerifyNoFile/";
  // The cancel's floor also serves as the floor of an accept while watching, and as the host's
  // dispatch cost where that is subtracted below.
  const std::string dispatch = cancel + "Floor";

  // The repetition count is read from the update benchmark alone and stands for the whole run.
  std::printf(
      "\nPer call: the median over the samples of one repetition, then the median over %zu "
      "repetition(s).\nratio: thread CPU time against the floor's; wall ratio: the same on the "
      "wall clock.\n",
      results.repetitions(update));
  table.header("Goals (handlers and their floors sampled side by side)");
  const std::string handlers = "BM_TradeRecord_SideBySide";
  const std::string completions = "BM_TradeLog_SideBySide";
  table.time("TradeUpdate", table.cost(handlers, "update"), table.cost(handlers, "update_floor"),
             1.2);
  // The accept is only measured together with a cancel, so each side loses its own second half:
  // the plugin's cancel on one, the bare dispatch on the other. With 900 - 100 for the plugin and
  // 850 - 50 for the floor, the ratio is 800 / 800 = 1.
  table.time("TradeAccept, first call (with cancel, less cancel)",
             minus(table.cost(handlers, "accept_cancel"), table.cost(handlers, "cancel")),
             minus(table.cost(handlers, "accept_cancel_floor"), table.cost(handlers, "dispatch")),
             1.2);
  table.time("TradeAccept, while watching", table.cost(handlers, "accept_watching"),
             table.cost(handlers, "dispatch"), 1.2);
  table.time("TradeCancel", table.cost(handlers, "cancel"), table.cost(handlers, "dispatch"), 1.2);
  table.time("TradeVerify + LogTrade, 24 items a side", table.cost(completions + "/0", "verify24"),
             table.cost(completions + "/0", "verify24_floor"), 1.3);
  // 1000 items may cost 1000/24 times the 24-item trade, with 20% slack.
  table.time("TradeVerify + LogTrade, 1000 items vs 24",
             table.cost(completions + "/1", "verify1000"),
             table.cost(completions + "/1", "verify24"), 1000.0 / 24 * 1.2);
  table.header("Heap allocations per call: the plugin's own beyond its floor");
  table.allocations("TradeUpdate", update, update + "Floor", 0);
  table.allocations("TradeCancel", cancel, dispatch, 0);
  table.allocations("TradeAccept, first call, with cancel", acceptThenCancel,
                    acceptThenCancel + "Floor");
  table.allocations("TradeAccept, while watching", acceptWatching, dispatch, 0);
  for (const int items : bench::kItemCounts) {
    const std::string n = std::to_string(items);
    table.allocations("TradeVerify + LogTrade, " + n + " items a side", verify + n,
                      verifyFloor + n);
  }

  // The rows from here on pass no limit, so they cannot add to the missed count, even when a
  // benchmark did not run.
  table.header("Figures without a goal (each case run on its own)");
  table.time("TradeUpdate", table.cost(update), table.cost(update + "Floor"));
  table.time("TradeAccept, first call (with cancel, less cancel)",
             table.difference(acceptThenCancel, cancel),
             table.difference(acceptThenCancel + "Floor", dispatch));
  table.time("TradeAccept, while watching", table.cost(acceptWatching), table.cost(dispatch));
  table.time("TradeCancel", table.cost(cancel), table.cost(dispatch));
  // Dispatch is part of both sides and pulls the ratio towards 1. With plugin 120, floor 110 and
  // dispatch 100, the plain ratio is 1.09, but 20 / 10 = 2 once dispatch is removed.
  table.time("TradeUpdate, the host's dispatch taken out", table.difference(update, dispatch),
             table.difference(update + "Floor", dispatch));
  // Taking off the cancel still leaves the accept's own dispatch in both figures, hence the second
  // subtraction.
  table.time("TradeAccept, first call, dispatch taken out",
             minus(table.difference(acceptThenCancel, cancel), table.cost(dispatch)),
             minus(table.difference(acceptThenCancel + "Floor", dispatch), table.cost(dispatch)));
  for (const int items : bench::kItemCounts) {
    // The 24-item case already has its row among the goals.
    if (items == 24) continue;
    const std::string n = std::to_string(items);
    table.time("TradeVerify + LogTrade, " + n + " items a side", table.cost(verify + n),
               table.cost(verifyFloor + n));
  }
  for (const int items : bench::kItemCounts) {
    const std::string n = std::to_string(items);
    // The completion less its no-file counterpart gives one writer figure, which the three rows
    // below set against different floors.
    const auto writer = table.difference(verify + n, noFile + n);
    table.time("Writer alone, " + n + " items, vs plain write", writer,
               table.cost("BM_TradeLog_WriterFloor/" + n));
    table.time("Writer alone, " + n + " items, vs bare write", writer,
               table.cost("BM_TradeLog_WriterBareFloor/" + n));
    table.time("Writer alone, " + n + " items, vs streamed write", writer,
               table.cost("BM_TradeLog_WriterStreamed/" + n));
  }
  {
    // The slope between two sizes cancels the fixed cost per trade. A rise of 2400 ns from 0 to 24
    // items is 100 ns an item; the later step is divided by 1000 - 24 = 976. Similar slopes mean
    // the cost grows linearly.
    const auto first = table.difference(verify + "24", verify + "0");
    const auto later = table.difference(verify + "1000", verify + "24");
    if (first && later) {
      std::printf("  %-48s %10s %10s\n", "One more item a side, CPU: 0->24, 24->1000",
                  duration(first->cpu / 24).c_str(), duration(later->cpu / 976).c_str());
    }
  }
  std::printf("\n%d goal(s) missed\n", table.missed());
  return table.missed();
}

}  // namespace

int main(int argc, char** argv) {
  bool failOnMissedGoals = false;
  // Compacts argv in place, starting at 1 to keep the program name. The program's own flag has to
  // go before the library looks at the arguments, or it would be rejected as unrecognized.
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--fail_on_missed_goals") == 0) {
      failOnMissedGoals = true;
    } else {
      argv[kept++] = argv[index];
    }
  }
  argc = kept;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!bench::countsLoadedLibraries()) {
    std::cerr << "the module's allocations would not be counted: link with ENABLE_EXPORTS\n";
    return 1;
  }
  try {
    // Creating the host here makes a failed start end with a message before any benchmark runs,
    // and keeps the loading out of the first case that calls `get`.
    bench::BenchHost::get();
  } catch (const std::exception& e) {
    std::cerr << "cannot start the plugin on the simulated host: " << e.what() << '\n';
    return 1;
  }

  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  const int missed = printGoals(reporter);
  bench::BenchHost::shutdown();
  // A failed benchmark takes precedence over missed goals, though the table has been printed by
  // then. Without the flag, missed goals still exit with 0.
  if (reporter.failed()) return 1;
  return failOnMissedGoals && missed > 0 ? 2 : 0;
}
