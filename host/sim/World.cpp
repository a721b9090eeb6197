// The simulated host's state and its control API.
#include "simhost/World.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "State.h"

namespace simhost {
namespace detail {

namespace {

// Owns the single state behind the SDK operations and lets a controlling program fill it, fire
// events and plan failures. Objects are stored under made-up addresses from State::add; addTrade
// returns such an address, which can then go to setOpenTrade or to fire as the caller. SDK
// operations report to call, which counts them, records their names on request and throws the
// failures planned through World. There is no locking, so use it from one thread at a time.
State freshState() {
  State s;
  // In a fresh state the item system gets 0x10000 and the local player 0x10100, so addresses
  // repeat after a reset.
  s.itemsAddress = s.add(ItemsObject{});
  s.localPlayerAddress = s.add(PlayerObject{});
  return s;
}

}  // namespace

State& state() {
  // Built on first use, so handles created during static initialization can already be counted.
  static State instance = freshState();
  return instance;
}

std::uintptr_t State::add(Object object) {
  const std::uintptr_t address = nextAddress;
  nextAddress += 0x100;
  objects.emplace(address, std::move(object));
  return address;
}

void call(const char* operation) {
  State& s = state();
  // Host-side work leaves before the counter, so it cannot shift which plugin call a planned
  // failure hits.
  if (s.hostSideDepth > 0) return;
  ++s.calls;
  if (s.recording) s.callNames.emplace_back(operation);
  bool fire = false;
  bool foreign = false;
  if (s.failAt != 0 && s.calls == s.failAt) {
    // Cleared so that the failure fires once.
    s.failAt = 0;
    fire = true;
  }
  // Skipped when failAt has just fired, so named faults do not count that call.
  for (auto it = s.namedFaults.begin(); !fire && it != s.namedFaults.end(); ++it) {
    // seen rises only on a matching name: with nth 2, the first matching call passes and the
    // second fails. An nth of 0 never fires, since seen is already 1 at the first comparison.
    if (it->operation == operation && ++it->seen == it->nth) {
      foreign = it->foreign;
      s.namedFaults.erase(it);
      fire = true;
    }
  }
  if (fire) {
    ++s.faultsFired;
    // A host written in another language or against another runtime may throw anything.
    if (foreign) throw ForeignFailure{};
    throw std::runtime_error(std::string("simulated failure in ") + operation);
  }
}

}  // namespace detail

const char* handleKindName(pluginsdk::HandleKind kind) {
  // Without a default case, compilers can warn when a new kind is not handled; the return below
  // covers values outside the enum.
  switch (kind) {
    case pluginsdk::HandleKind::kActor:
      return "ActorWrapper";
    case pluginsdk::HandleKind::kTrade:
      return "TradeWrapper";
    case pluginsdk::HandleKind::kItems:
      return "ItemsWrapper";
    case pluginsdk::HandleKind::kUniqueId:
      return "UniqueIDWrapper";
    case pluginsdk::HandleKind::kOnlineProduct:
      return "OnlineProductWrapper";
    case pluginsdk::HandleKind::kProductArray:
      return "ArrayWrapper";
    case pluginsdk::HandleKind::kUnrealString:
      return "UnrealStringWrapper";
  }
  return "unknown";
}

using detail::state;

void World::reset() {
  detail::State& s = state();
  // Handles still held across a reset will be released later. With the counts set to zero, those
  // releases would be taken for over-releases.
  const HandleCounts live = s.live;
  const long overReleases = s.overReleases;
  s = detail::freshState();
  s.live = live;
  s.overReleases = overReleases;
}

void World::setHostFolder(const std::filesystem::path& folder) { state().hostFolder = folder; }

std::filesystem::path World::hostFolder() const { return state().hostFolder; }

void World::setLocalPlayer(const PlayerId& player) {
  detail::State& s = state();
  // Replaced under the same address, so id handles given out earlier now read the new player.
  s.objects[s.localPlayerAddress] = detail::PlayerObject{player};
}

std::uintptr_t World::addTrade(const Trade& trade) {
  detail::State& s = state();
  auto addProducts = [&s](const std::vector<Product>& products) {
    detail::ArrayObject array;
    for (const Product& product : products)
      array.products.push_back(s.add(detail::ProductObject{product}));
    return s.add(std::move(array));
  };
  detail::TradeObject object;
  // The parts are added before the trade because it stores their addresses. In a fresh state, a
  // trade with one sent and no received product puts the partner at 0x10200, the product at
  // 0x10300, the two arrays at 0x10400 and 0x10500 and the trade at 0x10600.
  object.partner = s.add(detail::PlayerObject{trade.partner});
  object.guid = GUIDWrapper{static_cast<int>(trade.guid[0]), static_cast<int>(trade.guid[1]),
                            static_cast<int>(trade.guid[2]), static_cast<int>(trade.guid[3])};
  object.sending = addProducts(trade.sending);
  object.receiving = addProducts(trade.receiving);
  object.sendingCurrency = trade.sendingCurrency;
  object.receivingCurrency = trade.receivingCurrency;
  return s.add(std::move(object));
}

std::uintptr_t World::addActor() { return state().add(detail::ActorObject{}); }

// The address is stored unchecked; 0, or one that is not a trade, makes GetTradeWrapper return an
// unusable handle.
void World::setOpenTrade(std::uintptr_t tradeAddress) { state().openTrade = tradeAddress; }

std::uintptr_t World::openTrade() const { return state().openTrade; }

int World::fire(const std::string& eventName, std::uintptr_t callerAddress) {
  detail::State& s = state();
  // A callback may unhook while it runs; work on a copy of the ones registered now.
  std::vector<GameWrapper::HookCallback<ActorWrapper>> callbacks;
  for (const auto& [name, callback] : s.hooks) {
    if (name == eventName) callbacks.push_back(callback);
  }
  for (const auto& callback : callbacks) {
    std::unique_ptr<ActorWrapper> caller;
    {
      // Building the caller is host work and must not count. The marker ends with this block, so
      // operations inside the callback count again; the pointer lets the caller outlive the block.
      detail::HostSide hostSide;
      caller = std::make_unique<ActorWrapper>(callerAddress);
    }
    callback(*caller, nullptr, eventName);
  }
  return static_cast<int>(callbacks.size());
}

// The reference is to the live list, which grows with later hooks and is emptied by reset.
const std::vector<std::string>& World::hookCalls() const { return state().hookCalls; }

std::vector<std::string> World::hookedEvents() const {
  std::vector<std::string> names;
  for (const auto& hook : state().hooks) {
    if (std::find(names.begin(), names.end(), hook.first) == names.end())
      names.push_back(hook.first);
  }
  return names;
}

const std::vector<std::string>& World::console() const { return state().console; }

void World::clearConsole() { state().console.clear(); }

void World::setConsoleSink(std::function<void(const std::string&)> sink) {
  state().consoleSink = std::move(sink);
}

HandleCounts World::liveHandles() const { return state().live; }

long World::liveHandleTotal() const {
  long total = 0;
  for (long count : state().live) total += count;
  return total;
}

long World::overReleases() const { return state().overReleases; }

void World::failCall(const std::string& operation, int nth) {
  state().namedFaults.push_back(detail::NamedFault{operation, nth, 0});
}

void World::failCallForeign(const std::string& operation, int nth) {
  state().namedFaults.push_back(detail::NamedFault{operation, nth, 0, true});
}

// Counted from now: after 10 calls, n = 1 sets failAt to 11 and the next call fails. A second
// request replaces one still pending.
void World::failAtCall(long n) { state().failAt = state().calls + n; }

long World::faultsFired() const { return state().faultsFired; }

long World::callCount() const { return state().calls; }

// Turning recording off keeps the names gathered so far.
void World::recordCalls(bool on) { state().recording = on; }

const std::vector<std::string>& World::calls() const { return state().callNames; }

World& world() {
  static World instance;
  return instance;
}

}  // namespace simhost
