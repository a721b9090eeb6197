// The trade watch handlers, each called as the host calls it: the hooked game function runs and
// the host calls the plugin's callback. Each has a floor: a hook of the benchmark's own that
// makes the same host calls and nothing else, fired the same way, so that the difference is
// what the plugin adds.
#include <chrono>
#include <functional>

#include "BenchHost.h"

namespace {

using bench::BenchHost;
namespace events = bench::events;

const std::string kUpdateFloor = "Bench.Floor.TradeUpdate";
const std::string kBareCallback = "Bench.Floor.BareCallback";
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
  // Discarding the watched trade, or ignoring a second accept, asks nothing of the host: the
  // floor is the host's dispatch of a callback that does nothing.
  host.hook(kBareCallback, [](ActorWrapper, void*, std::string) {});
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

// Fires `event` with the 24-item trade's lobby as caller, once per iteration. Before the loop,
// `prepare` puts the plugin in the state the case measures, or returns why it could not; after
// it, `tidy` leaves no trade watched. Neither is counted.
void fireEach(
    benchmark::State& state, const std::string& event,
    const std::function<std::string(BenchHost&)>& prepare = [](BenchHost&) { return ""; },
    const std::function<void(BenchHost&)>& tidy = [](BenchHost&) {}) {
  BenchHost& host = BenchHost::get();
  const std::uintptr_t lobby = host.trade(24);
  std::string error;
  bench::uncounted([&] { error = prepare(host); });
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) host.world().fire(event, lobby);
  bench::uncounted([&] { tidy(host); });
}

// A trade is watched from the first accept on, and later accepts return at once; so the accept
// is measured followed by the cancel that ends the watch, and the goal check subtracts the
// cancel's own figure.
void acceptThenCancel(benchmark::State& state, const std::string& accept,
                      const std::string& cancel) {
  BenchHost& host = BenchHost::get();
  const std::uintptr_t lobby = host.trade(24);
  std::int64_t calls = 0;
  for (auto _ : state) {
    host.world().fire(accept, lobby);
    host.world().fire(cancel, lobby);
    // Every accept logs a line: the console is emptied now and then.
    if (++calls % 4096 == 0) bench::unmeasured(state, [&] { host.world().clearConsole(); });
  }
  host.world().clearConsole();
}

void endWatch(BenchHost& host) {
  host.world().fire(events::kProfileRemoved, host.trade(24));
  host.world().clearConsole();
}

void BM_TradeUpdate(benchmark::State& state) {
  fireEach(
      state, events::kProductUpdate,
      [](BenchHost& host) -> std::string {
        PluginBenchAccess::clearGuid(host.plugin());
        host.world().fire(events::kProductUpdate, host.trade(24));
        if (host.plugin().watchedRecord().TradeGuid.A != 0) return "";
        return "the update did not reach the plugin's record";
      },
      endWatch);
}
BENCHMARK(BM_TradeUpdate)->Apply(bench::withMinimum);

void BM_TradeUpdateFloor(benchmark::State& state) { fireEach(state, kUpdateFloor); }
BENCHMARK(BM_TradeUpdateFloor)->Apply(bench::withMinimum);

void BM_TradeCancel(benchmark::State& state) {
  fireEach(state, events::kProfileRemoved, [](BenchHost& host) -> std::string {
    host.world().fire(events::kAccept, host.trade(24));
    endWatch(host);
    if (!host.plugin().isTradeInProgress()) return "";
    return "the cancel did not end the watch";
  });
}
BENCHMARK(BM_TradeCancel)->Apply(bench::withMinimum);

// The floor of the cancel and of an accept while watching; also the host's own dispatch cost.
void BM_BareCallback(benchmark::State& state) { fireEach(state, kBareCallback); }
BENCHMARK(BM_BareCallback)->Apply(bench::withMinimum);

void BM_TradeAcceptThenCancel(benchmark::State& state) {
  std::string error;
  bench::uncounted([&] {
    BenchHost& host = BenchHost::get();
    host.world().clearConsole();
    host.world().fire(events::kAccept, host.trade(24));
    const std::string expected =
        std::string(kAcceptPrefix).append(bench::kPartnerIdString).append(kAcceptSuffix);
    if (!host.plugin().isTradeInProgress() || host.lastConsoleLine() != expected) {
      error = "the accept did not start watching the trade";
    }
    endWatch(host);
  });
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  acceptThenCancel(state, events::kAccept, events::kProfileRemoved);
}
BENCHMARK(BM_TradeAcceptThenCancel)->Apply(bench::withMinimum);

void BM_TradeAcceptThenCancelFloor(benchmark::State& state) {
  acceptThenCancel(state, kAcceptFloor, kBareCallback);
}
BENCHMARK(BM_TradeAcceptThenCancelFloor)->Apply(bench::withMinimum);

// While a trade is watched, the lobby keeps asking for the partner's name; the plugin returns
// at once, so the floor is the bare callback.
void BM_TradeAcceptWhileWatching(benchmark::State& state) {
  fireEach(
      state, events::kAccept,
      [](BenchHost& host) -> std::string {
        host.world().clearConsole();
        host.world().fire(events::kAccept, host.trade(24));
        host.world().fire(events::kAccept, host.trade(24));
        if (host.plugin().isTradeInProgress() && host.world().console().size() == 1) return "";
        return "a second accept did more than return";
      },
      endWatch);
}
BENCHMARK(BM_TradeAcceptWhileWatching)->Apply(bench::withMinimum);

}  // namespace
