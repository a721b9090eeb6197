// The benchmark program: runs the suite, then sets each measured case against its floor and
// prints the goal table. `--fail_on_missed_goals` makes a missed goal the exit status 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// One case's cost per call: wall time and heap allocations.
struct Figure {
  double ns = 0;
  double allocs = 0;
};

// The console report as usual, and every run kept for the goal table.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key.append("/").append(run.run_name.args);
      const auto median = run.counters.find("median_ns");
      const auto allocs = run.counters.find("allocs");
      const Figure figure{
          median != run.counters.end()
              ? median->second.value
              : run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9,
          allocs == run.counters.end() ? 0.0 : allocs->second.value};
      if (run.run_type == Run::RT_Iteration) {
        repetitions_[key].push_back(figure);
      } else if (run.aggregate_name == "median") {
        medians_[key] = figure;
      }
    }
  }

  bool failed() const { return failed_; }

  // The median over the repetitions of `key`, or nothing when it did not run.
  std::optional<Figure> figure(const std::string& key) const {
    const auto runs = repetitions_.find(key);
    if (runs == repetitions_.end() || runs->second.empty()) {
      const auto median = medians_.find(key);
      if (median == medians_.end()) return std::nullopt;
      return median->second;
    }
    return Figure{median(runs->second, &Figure::ns), median(runs->second, &Figure::allocs)};
  }

  std::size_t repetitions(const std::string& key) const {
    const auto runs = repetitions_.find(key);
    return runs == repetitions_.end() ? 0 : runs->second.size();
  }

 private:
  static double median(const std::vector<Figure>& figures, double Figure::*field) {
    std::vector<double> values;
    for (const Figure& figure : figures) values.push_back(figure.*field);
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  std::map<std::string, std::vector<Figure>> repetitions_;
  std::map<std::string, Figure> medians_;
  bool failed_ = false;
};

std::string duration(double ns) {
  char text[32];
  if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e4) {
    std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  }
  return text;
}

std::string number(double value, const char* format = "%.2f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

class GoalTable {
 public:
  explicit GoalTable(const GoalReporter& results) : results_(results) {}

  // A time goal: `plugin` at most `limit` times `floor`.
  void time(const std::string& goal, std::optional<double> plugin, std::optional<double> floor,
            double limit) {
    if (!plugin || !floor || *floor <= 0) return missing(goal);
    const double ratio = *plugin / *floor;
    row(goal, duration(*plugin), duration(*floor), number(ratio), number(limit), ratio <= limit);
  }

  // An allocation goal: the plugin allocates at most `limit` times per call beyond its floor.
  void allocations(const std::string& goal, const std::string& plugin, const std::string& floor,
                   double limit) {
    const auto p = results_.figure(plugin);
    const auto f = results_.figure(floor);
    if (!p || !f) return missing(goal);
    const double own = p->allocs - f->allocs;
    row(goal, number(p->allocs, "%.1f"), number(f->allocs, "%.1f"), number(own, "%+.1f"),
        number(limit, "%.0f"), own <= limit + 1e-9);
  }

  // A line of figures that carries no goal.
  void info(const std::string& what, std::optional<double> plugin, std::optional<double> floor) {
    if (!plugin || !floor || *floor <= 0) return;
    std::printf("  %-52s %12s %12s %8s\n", what.c_str(), duration(*plugin).c_str(),
                duration(*floor).c_str(), number(*plugin / *floor).c_str());
  }

  void header(const char* title, const char* third = "ratio") {
    std::printf("\n%s\n  %-52s %12s %12s %8s %7s  %s\n", title, "", "plugin", "floor", third,
                "limit", "goal");
  }

  std::optional<double> ns(const std::string& key) const {
    const auto figure = results_.figure(key);
    return figure ? std::optional<double>(figure->ns) : std::nullopt;
  }

  std::optional<double> difference(const std::string& a, const std::string& b) const {
    const auto x = ns(a);
    const auto y = ns(b);
    return x && y ? std::optional<double>(*x - *y) : std::nullopt;
  }

  bool allMet() const { return missed_ == 0; }
  int missed() const { return missed_; }

 private:
  void row(const std::string& goal, const std::string& plugin, const std::string& floor,
           const std::string& ratio, const std::string& limit, bool met) {
    std::printf("  %-52s %12s %12s %8s %7s  %s\n", goal.c_str(), plugin.c_str(), floor.c_str(),
                ratio.c_str(), limit.c_str(), met ? "met" : "MISSED");
    if (!met) ++missed_;
  }

  void missing(const std::string& goal) { std::printf("  %-52s %12s\n", goal.c_str(), "not run"); }

  const GoalReporter& results_;
  int missed_ = 0;
};

// The goals, each against the floor measured in the same run.
int printGoals(const GoalReporter& results) {
  GoalTable table(results);
  const std::string update = "BM_TradeRecord_TradeUpdate";
  const std::string cancel = "BM_TradeRecord_TradeCancel";
  const std::string acceptThenCancel = "BM_TradeRecord_TradeAcceptThenCancel";
  const std::string verify = "BM_TradeLog_TradeVerify/";
  const std::string verifyFloor = "BM_TradeLog_TradeVerifyFloor/";
  const std::string noFile = "BM_TradeLog_TradeVerifyNoFile/";

  std::printf(
      "\nPer call: the median of the wall-clock samples (median_ns), then the median over %zu "
      "repetition(s).\n",
      results.repetitions(update));
  table.header("Goals");
  table.time("TradeUpdate", table.ns(update), table.ns(update + "Floor"), 1.2);
  table.time("TradeAccept (accept + cancel, less the cancel)",
             table.difference(acceptThenCancel, cancel),
             table.difference(acceptThenCancel + "Floor", cancel + "Floor"), 1.2);
  table.time("TradeCancel", table.ns(cancel), table.ns(cancel + "Floor"), 1.2);
  table.time("TradeVerify + LogTrade, 24 items a side", table.ns(verify + "24"),
             table.ns(verifyFloor + "24"), 1.3);
  {
    // 1000 items may cost 1000/24 times the 24-item trade, with 20% slack.
    const auto large = table.ns(verify + "1000");
    const auto small = table.ns(verify + "24");
    table.time("TradeVerify + LogTrade, 1000 items vs 24 items", large, small, 1000.0 / 24 * 1.2);
  }
  table.header("Heap allocations per call", "own");
  table.allocations("TradeUpdate", update, update + "Floor", 0);
  table.allocations("TradeCancel", cancel, cancel + "Floor", 0);

  table.header("Figures without a goal");
  const std::string dispatch = cancel + "Floor";
  table.info("TradeUpdate, host's dispatch taken out", table.difference(update, dispatch),
             table.difference(update + "Floor", dispatch));
  table.info("TradeAccept, host's dispatch taken out",
             table.difference(acceptThenCancel, cancel + "Floor"),
             table.difference(acceptThenCancel + "Floor", dispatch));
  for (const int items : bench::kItemCounts) {
    const std::string n = std::to_string(items);
    if (items != 24) {
      table.info("TradeVerify + LogTrade, " + n + " items a side", table.ns(verify + n),
                 table.ns(verifyFloor + n));
    }
  }
  for (const int items : bench::kItemCounts) {
    const std::string n = std::to_string(items);
    const auto writer = table.difference(verify + n, noFile + n);
    table.info("Writer alone, " + n + " items, vs plain write", writer,
               table.ns("BM_TradeLog_WriterFloor/" + n));
    table.info("Writer alone, " + n + " items, vs bare write", writer,
               table.ns("BM_TradeLog_WriterBareFloor/" + n));
  }
  {
    const auto perItem24 = table.difference(verify + "24", verify + "0");
    const auto perItem1000 = table.difference(verify + "1000", verify + "24");
    if (perItem24 && perItem1000) {
      std::printf("  %-52s %12s %12s\n", "Cost of one more item (per side): 0->24, 24->1000",
                  duration(*perItem24 / 24).c_str(), duration(*perItem1000 / 976).c_str());
    }
  }
  table.header("Heap allocations per call (all, host's included)", "own");
  for (const std::string& name :
       {acceptThenCancel, verify + "0", verify + "1", verify + "24", verify + "1000"}) {
    const std::string floor =
        name.starts_with(verify) ? verifyFloor + name.substr(verify.size()) : name + "Floor";
    const auto p = results.figure(name);
    const auto f = results.figure(floor);
    if (p && f) {
      std::printf("  %-52s %12s %12s %8s\n", name.c_str(), number(p->allocs, "%.1f").c_str(),
                  number(f->allocs, "%.1f").c_str(),
                  number(p->allocs - f->allocs, "%+.1f").c_str());
    }
  }
  std::printf("\n%d goal(s) missed\n", table.missed());
  return table.missed();
}

}  // namespace

int main(int argc, char** argv) {
  bool failOnMissedGoals = false;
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
  try {
    bench::BenchHost::get();
  } catch (const std::exception& e) {
    std::cerr << "cannot start the plugin on the simulated host: " << e.what() << '\n';
    return 1;
  }
  if (!bench::countsLoadedLibraries()) {
    std::cerr << "the module's allocations would not be counted: link with ENABLE_EXPORTS\n";
    return 1;
  }

  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  const int missed = printGoals(reporter);
  bench::BenchHost::shutdown();
  if (reporter.failed()) return 1;
  return failOnMissedGoals && missed > 0 ? 2 : 0;
}
