// One plugin, loaded from the built module and started on the simulated host, for the whole
// benchmark run, and the trades it is measured on.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Barterquill.h"
#include "GameTexts.h"
#include "simhost/HostedModule.h"
#include "simhost/World.h"

// What the benchmarks write of the plugin's private state (its friend).
struct PluginBenchAccess {
  static void setDataFolder(Barterquill& plugin, const std::filesystem::path& folder) {
    plugin.dataFolder = folder;
  }
  static void clearGuid(Barterquill& plugin) { plugin.tradeRecord.TradeGuid = GUIDWrapper{}; }
};

namespace bench {

namespace events = testsupport::events;

// Items per side of the measured trades.
inline constexpr int kItemCounts[] = {0, 1, 24, 1000};

// Adds the statistic the goals are judged on: "min", the fastest repetition, which is the one
// that other work on the machine disturbed least.
void withMinimum(benchmark::internal::Benchmark* benchmark);
// The same, for a benchmark with one instance per entry of kItemCounts.
void eachItemCount(benchmark::internal::Benchmark* benchmark);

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
  Barterquill& plugin() { return *static_cast<Barterquill*>(hosted_->plugin()); }
  // The benchmark's own handles on the host's game and console, for the floors.
  GameWrapper& game() { return game_; }
  CVarManagerWrapper& console() { return console_; }
  // Where the plugin and the floors write trade files: a folder in memory (tmpfs), so that the
  // disk's own spread stays out of the goals, unless `writeOnDisk` moved both to the disk.
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  // Points the plugin's data folder and the floors' at a folder on the real disk, or back.
  void writeOnDisk(bool onDisk);

  // The lobby (caller object) of the trade with `items` items on each side; `withGuid` false
  // gives it the all-zero GUID, which makes the writer stop at its guard.
  std::uintptr_t trade(int items, bool withGuid = true) const;

  // Registers `callback` for `event` as a hook of the benchmark's own.
  void hook(const std::string& event, GameWrapper::HookCallback<ActorWrapper> callback);

  // The last console line, or empty when there is none.
  std::string lastConsoleLine() const;

 private:
  BenchHost();

  std::unique_ptr<simhost::HostedModule> hosted_;
  GameWrapper game_;
  CVarManagerWrapper console_;
  std::filesystem::path memoryHost_;
  std::filesystem::path dataFolder_;
  std::filesystem::path memoryData_;
  std::filesystem::path diskData_;
  std::vector<std::uintptr_t> trades_;  // per kItemCounts entry: with GUID, then without
};

// The bytes of `path`, split after each '\n'.
std::vector<std::string> readLines(const std::filesystem::path& path);

// Heap allocations are counted by the program's own global `operator new`, which the loaded
// module and host library resolve to as well. Returns whether they do.
bool countsLoadedLibraries() noexcept;
// The counter, as Google Benchmark's memory manager: it reports allocations per iteration.
benchmark::MemoryManager& allocationCounter();
// Stop and restart the counting, for work that is not measured.
void pauseCounting() noexcept;
void resumeCounting() noexcept;

// Runs `work` outside the loop, without counting its allocations: the memory manager counts
// the whole benchmark function, and divides by the iterations of its loop.
template <typename Work>
void uncounted(Work&& work) {
  pauseCounting();
  work();
  resumeCounting();
}

// Runs `work` between two iterations: neither timed nor counted as allocations.
template <typename Work>
void unmeasured(benchmark::State& state, Work&& work) {
  state.PauseTiming();
  uncounted(work);
  state.ResumeTiming();
}

}  // namespace bench
