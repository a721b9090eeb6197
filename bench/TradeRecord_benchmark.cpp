// The trade watch handlers, each called as the host calls it: the hooked game function runs and
// the host calls the plugin's callback. Each has a floor: a hook of the benchmark's own that
// makes the same host calls and nothing else, fired the same way, so that the difference is
// what the plugin adds.
#include <chrono>

#include "BenchHost.h"

namespace {

using bench::BenchHost;
namespace events = bench::events;

const std::string kUpdateFloor = "Bench.Floor.TradeUpdate";
const std::string kCancelFloor = "Bench.Floor.TradeCancel";
const std::string kAcceptFloor = "Bench.Floor.TradeAccept";

constexpr std::string_view kAcceptPrefix = "(TradeAccept) Monitoring trade with player \"";
constexpr std::string_view kAcceptSuffix = "\"!";

// Where the floors leave what they read, so the compiler cannot drop the calls.
GUIDWrapper floorGuid;
std::int64_t floorStart = 0;

[[maybe_unused]] const bool kFloorsAdded = BenchHost::addSetup([](BenchHost& host) {
  host.hook(kUpdateFloor, [](ActorWrapper caller, void*, std::string) {
    if (!caller) return;
    const TradeWrapper trade(caller.memoryAddress);
    if (trade) floorGuid = trade.GetTradeGuid();
    benchmark::DoNotOptimize(floorGuid);
  });
  // Discarding the watched trade asks nothing of the host: its floor is the bare callback.
  host.hook(kCancelFloor, [](ActorWrapper, void*, std::string) {});
  // The start time is no host call, but the handler cannot do without it, so the floor reads
  // the clock too.
  host.hook(kAcceptFloor, [&host](ActorWrapper caller, void*, std::string) {
    floorStart = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    benchmark::DoNotOptimize(floorStart);
    const TradeWrapper trade(caller.memoryAddress);
    const UniqueIDWrapper partner = trade.GetTradingPlayer();
    const std::string id = partner.GetIdString();
    std::string line;
    line.reserve(kAcceptPrefix.size() + id.size() + kAcceptSuffix.size());
    line.append(kAcceptPrefix).append(id).append(kAcceptSuffix);
    host.console().log(std::move(line));
  });
});

// Fires `event` with `lobby` as caller, once per iteration.
void fireEach(benchmark::State& state, const std::string& event, std::uintptr_t lobby) {
  BenchHost& host = BenchHost::get();
  bench::LoopMeter meter(state);
  for (auto _ : state) {
    host.world().fire(event, lobby);
    meter.tick();
  }
  meter.report();
}

// A trade is watched from the first accept on, and later accepts return at once; so the accept
// is measured followed by the cancel that ends the watch, and the goal table subtracts the
// cancel's own figure.
void acceptThenCancel(benchmark::State& state, const std::string& accept, const std::string& cancel,
                      std::uintptr_t lobby) {
  BenchHost& host = BenchHost::get();
  std::int64_t calls = 0;
  bench::LoopMeter meter(state);
  for (auto _ : state) {
    host.world().fire(accept, lobby);
    host.world().fire(cancel, lobby);
    meter.tick();
    // Every accept logs a line: the console is emptied now and then, unmeasured.
    if (++calls % (16 * bench::LoopMeter::kCallsPerSample) == 0) {
      state.PauseTiming();
      host.world().clearConsole();
      state.ResumeTiming();
      meter.restart();
    }
  }
  meter.report();
  host.world().clearConsole();
}

void BM_TradeRecord_TradeUpdate(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const std::uintptr_t lobby = host.trade(24);
  host.plugin().tradeRecord.TradeGuid = GUIDWrapper{};
  host.world().fire(events::kProductUpdate, lobby);
  if (host.plugin().tradeRecord.TradeGuid.A == 0) {
    state.SkipWithError("the update did not reach the plugin's record");
    return;
  }
  fireEach(state, events::kProductUpdate, lobby);
  host.world().fire(events::kProfileRemoved, lobby);
}
BENCHMARK(BM_TradeRecord_TradeUpdate);

void BM_TradeRecord_TradeUpdateFloor(benchmark::State& state) {
  fireEach(state, kUpdateFloor, BenchHost::get().trade(24));
}
BENCHMARK(BM_TradeRecord_TradeUpdateFloor);

void BM_TradeRecord_TradeCancel(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const std::uintptr_t lobby = host.trade(24);
  host.world().fire(events::kAccept, lobby);
  host.world().fire(events::kProfileRemoved, lobby);
  if (host.plugin().tradeInProgress) {
    state.SkipWithError("the cancel did not end the watch");
    return;
  }
  fireEach(state, events::kProfileRemoved, lobby);
}
BENCHMARK(BM_TradeRecord_TradeCancel);

void BM_TradeRecord_TradeCancelFloor(benchmark::State& state) {
  fireEach(state, kCancelFloor, BenchHost::get().trade(24));
}
BENCHMARK(BM_TradeRecord_TradeCancelFloor);

void BM_TradeRecord_TradeAcceptThenCancel(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const std::uintptr_t lobby = host.trade(24);
  host.world().clearConsole();
  host.world().fire(events::kAccept, lobby);
  const std::string expected =
      std::string(kAcceptPrefix).append(bench::kPartnerIdString).append(kAcceptSuffix);
  if (!host.plugin().tradeInProgress || host.lastConsoleLine() != expected) {
    state.SkipWithError("the accept did not start watching the trade");
    return;
  }
  host.world().fire(events::kProfileRemoved, lobby);
  acceptThenCancel(state, events::kAccept, events::kProfileRemoved, lobby);
}
BENCHMARK(BM_TradeRecord_TradeAcceptThenCancel);

// While a trade is watched, the lobby keeps asking for the partner's name; the plugin returns
// at once, so the floor is the bare callback (BM_TradeRecord_TradeCancelFloor).
void BM_TradeRecord_TradeAcceptWhileWatching(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  const std::uintptr_t lobby = host.trade(24);
  host.world().clearConsole();
  host.world().fire(events::kAccept, lobby);
  host.world().fire(events::kAccept, lobby);
  if (!host.plugin().tradeInProgress || host.world().console().size() != 1) {
    state.SkipWithError("a second accept did more than return");
    return;
  }
  fireEach(state, events::kAccept, lobby);
  host.world().fire(events::kProfileRemoved, lobby);
  host.world().clearConsole();
}
BENCHMARK(BM_TradeRecord_TradeAcceptWhileWatching);

void BM_TradeRecord_TradeAcceptThenCancelFloor(benchmark::State& state) {
  acceptThenCancel(state, kAcceptFloor, kCancelFloor, BenchHost::get().trade(24));
}
BENCHMARK(BM_TradeRecord_TradeAcceptThenCancelFloor);

}  // namespace

namespace {

// Every handler and its floor sampled side by side; the goal table takes its handler ratios
// from here.
void BM_TradeRecord_SideBySide(benchmark::State& state) {
  BenchHost& host = BenchHost::get();
  simhost::World& world = host.world();
  const std::uintptr_t lobby = host.trade(24);
  const int calls = bench::LoopMeter::kCallsPerSample;
  auto fire = [&world, lobby](const std::string& event) {
    return [&world, lobby, &event] { world.fire(event, lobby); };
  };
  auto pair = [&world, lobby](const std::string& accept, const std::string& cancel) {
    return [&world, lobby, &accept, &cancel] {
      world.fire(accept, lobby);
      world.fire(cancel, lobby);
    };
  };
  const auto clear = [&world] { world.clearConsole(); };
  bench::RoundRobin contenders(
      state,
      {
          {"update", calls, fire(events::kProductUpdate)},
          {"update_floor", calls, fire(kUpdateFloor)},
          {"cancel", calls, fire(events::kProfileRemoved)},
          {"dispatch", calls, fire(kCancelFloor)},
          {"accept_cancel", calls, pair(events::kAccept, events::kProfileRemoved), [] {}, clear},
          {"accept_cancel_floor", calls, pair(kAcceptFloor, kCancelFloor), [] {}, clear},
          {"accept_watching", calls, fire(events::kAccept),
           [&world, lobby] { world.fire(events::kAccept, lobby); },
           [&world, lobby] {
             world.fire(events::kProfileRemoved, lobby);
             world.clearConsole();
           }},
      });
  contenders.run();
  contenders.report();
}
BENCHMARK(BM_TradeRecord_SideBySide)->UseManualTime();

}  // namespace
