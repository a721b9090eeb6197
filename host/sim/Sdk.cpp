// The SDK operations of the simulated host.
#include <stdexcept>

#include "State.h"
#include "pluginsdk/BakkesModPlugin.h"
#include "pluginsdk/Wrappers.h"

using simhost::detail::call;
using simhost::detail::HostSide;
using simhost::detail::state;
namespace detail = simhost::detail;

namespace pluginsdk {

// Carries out the SDK operations on the simulated host's shared state. A wrapper stores an
// address, and an operation first goes through call, which counts it and may throw a planned
// failure, then looks the address up as the object type it expects. An unknown address or an
// object of another type gives an empty result. Handles lead from one to the next: the item system
// to the open trade, the trade to its arrays, an array to its products. Live handles are counted
// apart from this, on a path that cannot throw.
void noteHandleAcquired(HandleKind kind) noexcept {
  ++state().live[static_cast<std::size_t>(kind)];
}

void noteHandleReleased(HandleKind kind) noexcept {
  long& live = state().live[static_cast<std::size_t>(kind)];
  // The count never drops below zero. One acquire followed by two releases leaves live at 0 and
  // overReleases at 1.
  if (live > 0) {
    --live;
  } else {
    ++state().overReleases;
  }
}

}  // namespace pluginsdk

namespace BakkesMod::Plugin {

void BakkesModPlugin::onLoad() {}
void BakkesModPlugin::onUnload() {}

}  // namespace BakkesMod::Plugin

namespace {

// This lookup and the two below return null both for an unknown address and for an object of
// another type. Address 0 is never handed out, so empty handles need no check of their own. The
// pointer stays good while objects are added, because a std::map does not move its elements, but
// not across a reset.
const detail::PlayerObject* player(std::uintptr_t address) {
  return state().find<detail::PlayerObject>(address);
}
const detail::ProductObject* product(std::uintptr_t address) {
  return state().find<detail::ProductObject>(address);
}
const detail::TradeObject* trade(std::uintptr_t address) {
  return state().find<detail::TradeObject>(address);
}

std::vector<TradeWrapper::Currency> toCurrencies(const std::vector<simhost::Currency>& list) {
  std::vector<TradeWrapper::Currency> result;
  result.reserve(list.size());
  for (const simhost::Currency& c : list) result.push_back(TradeWrapper::Currency{c.id, c.amount});
  return result;
}

}  // namespace

// The noexcept constructors do not go through call: an exception thrown there would end the
// program.
UnrealStringWrapper::UnrealStringWrapper(std::uintptr_t address) noexcept
    : memoryAddress(address) {}

std::string UnrealStringWrapper::ToString() const {
  call("UnrealStringWrapper::ToString");
  // A string handle carries the address of the product whose label it stands for, as GetLongLabel
  // passes it; there is no separate string object.
  const detail::ProductObject* object = product(memoryAddress);
  return object ? object->product.label : std::string();
}

UniqueIDWrapper::UniqueIDWrapper(std::uintptr_t address) noexcept : memoryAddress(address) {}

std::string UniqueIDWrapper::GetIdString() const {
  call("UniqueIDWrapper::GetIdString");
  const detail::PlayerObject* object = player(memoryAddress);
  return object ? object->id.idString : std::string();
}

std::string UniqueIDWrapper::str() const {
  call("UniqueIDWrapper::str");
  const detail::PlayerObject* object = player(memoryAddress);
  return object ? object->id.str : std::string();
}

OnlineProductWrapper::OnlineProductWrapper(std::uintptr_t address) noexcept
    : memoryAddress(address) {}

OnlineProductWrapper::operator bool() const {
  call("OnlineProductWrapper::operator bool");
  const detail::ProductObject* object = product(memoryAddress);
  // A product marked not valid tests false here, yet its label and instance id can still be read.
  return object != nullptr && object->product.valid;
}

UnrealStringWrapper OnlineProductWrapper::GetLongLabel() const {
  call("OnlineProductWrapper::GetLongLabel");
  return UnrealStringWrapper(product(memoryAddress) ? memoryAddress : 0);
}

ProductInstanceID OnlineProductWrapper::GetInstanceIDV2() const {
  call("OnlineProductWrapper::GetInstanceIDV2");
  const detail::ProductObject* object = product(memoryAddress);
  if (!object) return ProductInstanceID{};
  return ProductInstanceID{object->product.lowerBits, object->product.upperBits};
}

ArrayWrapper<OnlineProductWrapper>::ArrayWrapper(std::uintptr_t address) noexcept
    : memoryAddress(address) {}

int ArrayWrapper<OnlineProductWrapper>::Count() const {
  call("ArrayWrapper::Count");
  const auto* array = state().find<detail::ArrayObject>(memoryAddress);
  return array ? static_cast<int>(array->products.size()) : 0;
}

OnlineProductWrapper ArrayWrapper<OnlineProductWrapper>::Get(int index) const {
  call("ArrayWrapper::Get");
  const auto* array = state().find<detail::ArrayObject>(memoryAddress);
  // With 3 products, indexes 0 to 2 pass, while 3 and -1 give an empty handle. The sign is tested
  // before the cast, which would turn -1 into a huge unsigned number.
  if (!array || index < 0 || static_cast<std::size_t>(index) >= array->products.size()) {
    return OnlineProductWrapper(0);
  }
  return OnlineProductWrapper(array->products[static_cast<std::size_t>(index)]);
}

ActorWrapper::ActorWrapper(std::uintptr_t address) : memoryAddress(address) {
  // Unlike the noexcept constructors, this one counts as an operation and may throw. The tracker
  // member is already built by then, so its destructor runs and the live count stays balanced.
  call("ActorWrapper::ActorWrapper");
}

ActorWrapper::operator bool() const {
  call("ActorWrapper::operator bool");
  // Any kind of object in the table will do, so the address of a trade also makes a usable actor.
  return memoryAddress != 0 && state().objects.count(memoryAddress) != 0;
}

TradeWrapper::TradeWrapper(std::uintptr_t address) : memoryAddress(address) {
  call("TradeWrapper::TradeWrapper");
}

TradeWrapper::operator bool() const {
  call("TradeWrapper::operator bool");
  return trade(memoryAddress) != nullptr;
}

UniqueIDWrapper TradeWrapper::GetTradingPlayer() const {
  call("TradeWrapper::GetTradingPlayer");
  const detail::TradeObject* object = trade(memoryAddress);
  return object ? UniqueIDWrapper(object->partner) : UniqueIDWrapper();
}

ArrayWrapper<OnlineProductWrapper> TradeWrapper::GetSendingProducts() const {
  call("TradeWrapper::GetSendingProducts");
  const detail::TradeObject* object = trade(memoryAddress);
  return ArrayWrapper<OnlineProductWrapper>(object ? object->sending : 0);
}

ArrayWrapper<OnlineProductWrapper> TradeWrapper::GetReceivingProducts() const {
  call("TradeWrapper::GetReceivingProducts");
  const detail::TradeObject* object = trade(memoryAddress);
  return ArrayWrapper<OnlineProductWrapper>(object ? object->receiving : 0);
}

std::vector<TradeWrapper::Currency> TradeWrapper::GetSendingCurrency() const {
  call("TradeWrapper::GetSendingCurrency");
  const detail::TradeObject* object = trade(memoryAddress);
  return object ? toCurrencies(object->sendingCurrency) : std::vector<Currency>();
}

std::vector<TradeWrapper::Currency> TradeWrapper::GetReceivingCurrency() const {
  call("TradeWrapper::GetReceivingCurrency");
  const detail::TradeObject* object = trade(memoryAddress);
  return object ? toCurrencies(object->receivingCurrency) : std::vector<Currency>();
}

GUIDWrapper TradeWrapper::GetTradeGuid() const {
  call("TradeWrapper::GetTradeGuid");
  const detail::TradeObject* object = trade(memoryAddress);
  return object ? object->guid : GUIDWrapper{};
}

ItemsWrapper::ItemsWrapper(std::uintptr_t address) noexcept : memoryAddress(address) {}

TradeWrapper ItemsWrapper::GetTradeWrapper() const {
  call("ItemsWrapper::GetTradeWrapper");
  const bool items = state().find<detail::ItemsObject>(memoryAddress) != nullptr;
  // The TradeWrapper constructor goes through call as well. This marker lasts until the returned
  // handle is built, so one GetTradeWrapper counts as one operation, not two.
  HostSide hostSide;
  return TradeWrapper(items ? state().openTrade : 0);
}

void CVarManagerWrapper::log(std::string text) {
  // A planned failure throws here, before the line is stored, so a failed log leaves no trace in
  // the console.
  call("CVarManagerWrapper::log");
  detail::State& s = state();
  // Stored before the sink runs, so a sink that reads the console already finds this line there.
  s.console.push_back(text);
  if (s.consoleSink) s.consoleSink(text);
}

void GameWrapper::hookActorEvent(std::string eventName, HookCallback<ActorWrapper> callback) {
  call("GameWrapper::HookEventWithCaller");
  detail::State& s = state();
  // Must come before the next line, which moves eventName away.
  s.hookCalls.push_back("hook " + eventName);
  // Hooking the same name again adds a second entry instead of replacing the first, and both
  // callbacks then run.
  s.hooks.emplace_back(std::move(eventName), std::move(callback));
}

void GameWrapper::UnhookEvent(std::string eventName) {
  call("GameWrapper::UnhookEvent");
  detail::State& s = state();
  s.hookCalls.push_back("unhook " + eventName);
  // Removes all entries with this name. A name that was not hooked removes nothing but is still
  // noted in hookCalls.
  std::erase_if(s.hooks, [&eventName](const auto& hook) { return hook.first == eventName; });
}

std::filesystem::path GameWrapper::GetBakkesModPath() {
  call("GameWrapper::GetBakkesModPath");
  return state().hostFolder;
}

UniqueIDWrapper GameWrapper::GetUniqueID() {
  call("GameWrapper::GetUniqueID");
  return UniqueIDWrapper(state().localPlayerAddress);
}

ItemsWrapper GameWrapper::GetItemsWrapper() {
  call("GameWrapper::GetItemsWrapper");
  return ItemsWrapper(state().itemsAddress);
}
