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
#include "simhost/PluginHost.h"
#include "simhost/World.h"

namespace bench {

namespace events {
inline const std::string kAccept = "Function TAGame.GFxData_TradeLobby_TA.GetRemotePlayerName";
inline const std::string kProfileRemoved =
    "Function TAGame.GFxData_PartyMemberProfile_TA.OnRemoved";
inline const std::string kProductUpdate =
    "Function TAGame.GFxData_TradeLobby_TA.HandleTradeProductUpdate";
inline const std::string kVerify =
    "Function TAGame.__OnlineGameParty_TA__SendTradeToBackEnd_0x1."
    "__OnlineGameParty_TA__SendTradeToBackEnd_0x1";
}  // namespace events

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

// Measures the calls of one benchmark in samples of `callsPerSample` calls, each timed on the
// wall clock: every sample is one iteration of a manually timed benchmark, with the mean time of
// one call as its time. `report` adds two counters: "median_ns", the median of the samples'
// times per call, which a busy machine disturbs far less than the mean; and "allocs", the heap
// allocations per call. Work between samples stays unmeasured.
class Meter {
 public:
  explicit Meter(benchmark::State& state, int callsPerSample = 1)
      : state_(state), callsPerSample_(callsPerSample) {}

  template <typename Call>
  void sample(Call&& call) {
    const std::uint64_t before = allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < callsPerSample_; ++index) call();
    const auto end = std::chrono::steady_clock::now();
    allocations_ += allocationCount() - before;
    const double perCall = std::chrono::duration<double>(end - start).count() / callsPerSample_;
    state_.SetIterationTime(perCall);
    samples_.push_back(perCall);
  }

  void report();

 private:
  benchmark::State& state_;
  const int callsPerSample_;
  std::uint64_t allocations_ = 0;
  std::vector<double> samples_;
};

}  // namespace bench
