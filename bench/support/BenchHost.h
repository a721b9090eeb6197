// One plugin, loaded from the built module and started on the simulated host, for the whole
// benchmark run; the trades it is measured on; and the helpers that time one call and count
// its heap allocations.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Allocations.h"
#include "Barterquill.h"
#include "GameTexts.h"
#include "simhost/PluginHost.h"
#include "simhost/World.h"

namespace bench {

namespace events = testsupport::events;

// Items per side of the measured trades.
inline constexpr int kItemCounts[] = {0, 1, 24, 1000};

// The partner's id in its `GetIdString()` form, as the accept line quotes it.
inline constexpr std::string_view kPartnerIdString = "Epic|5f3c2a9d81b04e6f9a7c0d12e4b8f3a6|0";

class BenchHost {
 public:
  using Setup = std::function<void(BenchHost&)>;

  // The host of this run: on first use it loads the module, starts the plugin, builds the
  // trades and runs every setup added with `addSetup`. Throws when the module cannot be loaded
  // or the plugin does not start.
  static BenchHost& get();
  // Stops and releases the plugin and unloads the module, if `get` ever loaded them.
  static void shutdown();
  // Runs `setup` once the host exists (floors register their hooks this way, so that the
  // host's hook list is the same for every benchmark). Returns true, for static registration.
  static bool addSetup(Setup setup);

  ~BenchHost();
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  simhost::World& world() { return simhost::world(); }
  Barterquill& plugin() { return *static_cast<Barterquill*>(host_->plugin()); }
  // The benchmark's own handles on the host's game and console, for the floors.
  GameWrapper& game() { return game_; }
  CVarManagerWrapper& console() { return console_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  // The lobby (caller object) of the trade with `items` items on each side; `withGuid` false
  // gives it the all-zero GUID, which makes the writer stop at its guard.
  std::uintptr_t trade(int items, bool withGuid = true) const;

  // Registers `callback` for `event` as a hook of the benchmark's own.
  void hook(const std::string& event, GameWrapper::HookCallback<ActorWrapper> callback);

  // The last console line, or empty when there is none.
  std::string lastConsoleLine() const;

 private:
  BenchHost();

  std::unique_ptr<simhost::PluginModule> module_;
  std::unique_ptr<simhost::PluginHost> host_;
  GameWrapper game_;
  CVarManagerWrapper console_;
  std::filesystem::path dataFolder_;
  std::vector<std::uintptr_t> trades_;  // per kItemCounts entry: with GUID, then without
};

// The bytes of `path`, split after each '\n'.
std::vector<std::string> readLines(const std::filesystem::path& path);

// One reading of the two clocks a sample is timed with: the wall clock, and the CPU time of
// the calling thread, which leaves out the time a busy machine gives to other processes.
struct Stamp {
  std::chrono::steady_clock::time_point wall;
  std::int64_t cpuNs = 0;

  static std::int64_t threadCpuNs() noexcept;
  // Taken in the opposite orders, so that each window holds as little of the reading as can be.
  static Stamp start() noexcept {
    Stamp stamp;
    stamp.cpuNs = threadCpuNs();
    stamp.wall = std::chrono::steady_clock::now();
    return stamp;
  }
  static Stamp end() noexcept {
    Stamp stamp;
    stamp.wall = std::chrono::steady_clock::now();
    stamp.cpuNs = threadCpuNs();
    return stamp;
  }
};

// What one sample costs per call, in nanoseconds, with the cost of reading the clocks (measured
// once per run on empty samples) taken out.
struct Sample {
  double wallNs = 0;
  double cpuNs = 0;
};
Sample sampleBetween(const Stamp& start, const Stamp& end, int calls);

// Adds the counters every benchmark reports: "wall_ns" and "cpu_ns", the medians of the
// samples' wall-clock and thread CPU times per call (a busy machine disturbs medians far less
// than means); and "allocs", the heap allocations per call.
void reportCounters(benchmark::State& state, std::vector<Sample>& samples, double allocsPerCall);

// For a manually timed benchmark of long calls: `sample` times one call as one iteration.
// Work between samples stays unmeasured.
class Meter {
 public:
  explicit Meter(benchmark::State& state) : state_(state) {}

  template <typename Call>
  void sample(Call&& call) {
    const std::uint64_t before = allocationCount();
    const Stamp start = Stamp::start();
    call();
    const Stamp end = Stamp::end();
    allocations_ += allocationCount() - before;
    samples_.push_back(sampleBetween(start, end, 1));
    state_.SetIterationTime(samples_.back().wallNs / 1e9);
  }

  void report() {
    reportCounters(state_, samples_,
                   samples_.empty() ? 0.0 : static_cast<double>(allocations_) / samples_.size());
  }

 private:
  benchmark::State& state_;
  std::uint64_t allocations_ = 0;
  std::vector<Sample> samples_;
};

// For an automatically timed loop of short calls: `tick()` after each call reads the clocks once
// every `kCallsPerSample` calls, which weighs little on the loop. Create it right before the
// loop; it counts the allocations from then on.
class LoopMeter {
 public:
  static constexpr int kCallsPerSample = 256;

  explicit LoopMeter(benchmark::State& state) : state_(state) {
    samples_.reserve(static_cast<std::size_t>(state.max_iterations / kCallsPerSample + 1));
    allocationsBefore_ = allocationCount();
    last_ = Stamp::start();
  }

  void tick() {
    if (++calls_ < kCallsPerSample) return;
    samples_.push_back(sampleBetween(last_, Stamp::end(), kCallsPerSample));
    restart();
  }

  // Starts a new sample, after work the loop did with its timing paused.
  void restart() {
    calls_ = 0;
    last_ = Stamp::start();
  }

  void report() {
    const std::uint64_t allocations = allocationCount() - allocationsBefore_;
    reportCounters(state_, samples_,
                   static_cast<double>(allocations) / static_cast<double>(state_.iterations()));
  }

 private:
  benchmark::State& state_;
  std::uint64_t allocationsBefore_ = 0;
  Stamp last_;
  int calls_ = 0;
  std::vector<Sample> samples_;
};

// Samples several contenders in turn, one sample of each per iteration, so that every one of
// them meets the machine in the same state: on a shared machine whose speed drifts from one
// second to the next, ratios between contenders sampled side by side hold far better than
// ratios between benchmarks run apart. Each contender reports "<name>_cpu_ns" and
// "<name>_wall_ns", medians per call; the iteration's time is the sum of its samples.
class RoundRobin {
 public:
  struct Contender {
    std::string name;
    int callsPerSample = 1;
    std::function<void()> call;
    std::function<void()> before = [] {};  // unmeasured
    std::function<void()> after = [] {};   // unmeasured
  };

  RoundRobin(benchmark::State& state, std::vector<Contender> contenders)
      : state_(state), contenders_(std::move(contenders)), samples_(contenders_.size()) {}

  void run() {
    for (auto _ : state_) {
      double seconds = 0;
      for (std::size_t index = 0; index < contenders_.size(); ++index) {
        Contender& contender = contenders_[index];
        contender.before();
        const Stamp start = Stamp::start();
        for (int call = 0; call < contender.callsPerSample; ++call) contender.call();
        const Stamp end = Stamp::end();
        contender.after();
        samples_[index].push_back(sampleBetween(start, end, contender.callsPerSample));
        seconds += samples_[index].back().wallNs * contender.callsPerSample / 1e9;
      }
      state_.SetIterationTime(seconds);
    }
  }

  void report();

 private:
  benchmark::State& state_;
  std::vector<Contender> contenders_;
  std::vector<std::vector<Sample>> samples_;
};

}  // namespace bench
