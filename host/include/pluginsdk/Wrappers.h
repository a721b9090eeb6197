// The host SDK's wrapper handles onto engine objects, and its value types.
//
// A wrapper is a small value handle: the first member is the address of the engine object it
// refers to, 0 for an empty handle. Every operation on an empty handle returns an empty value
// (0, empty text, empty handle) and never crashes. Operations may throw when the host fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pluginsdk/Api.h"
#include "pluginsdk/Handles.h"

// `GUIDWrapper`: a GUID as four 32-bit parts, in order. All four zero means no GUID.
struct GUIDWrapper {
  int A = 0;
  int B = 0;
  int C = 0;
  int D = 0;
};

// `ProductInstanceID`: an item's instance id, two unsigned 64-bit halves, lower first.
struct ProductInstanceID {
  std::uint64_t lowerBits = 0;
  std::uint64_t upperBits = 0;
};

// `UnrealStringWrapper`: an engine string.
class PLUGINSDK_API UnrealStringWrapper {
 public:
  explicit UnrealStringWrapper(std::uintptr_t address) noexcept;

  // `ToString()`: the text, as narrow bytes; empty for an empty handle.
  std::string ToString() const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kUnrealString> tracker_;
};

// `UniqueIDWrapper`: a player's id. Default construction gives "no player".
class PLUGINSDK_API UniqueIDWrapper {
 public:
  UniqueIDWrapper() noexcept = default;
  explicit UniqueIDWrapper(std::uintptr_t address) noexcept;

  // `GetIdString()` and `str()`: the id as text, in the host's two text forms, which need not
  // agree. Empty for "no player".
  std::string GetIdString() const;
  std::string str() const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kUniqueId> tracker_;
};

// `OnlineProductWrapper`: an item offered in a trade.
class PLUGINSDK_API OnlineProductWrapper {
 public:
  explicit OnlineProductWrapper(std::uintptr_t address) noexcept;

  // `operator bool`: refers to a usable item.
  explicit operator bool() const;
  // `GetLongLabel()`: the item's label.
  UnrealStringWrapper GetLongLabel() const;
  // `GetInstanceIDV2()`: the item's instance id; both halves 0 for an empty handle.
  ProductInstanceID GetInstanceIDV2() const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kOnlineProduct> tracker_;
};

template <typename T>
class ArrayWrapper;

// `ArrayWrapper<OnlineProductWrapper>`: an engine array of items.
template <>
class PLUGINSDK_API ArrayWrapper<OnlineProductWrapper> {
 public:
  explicit ArrayWrapper(std::uintptr_t address) noexcept;

  // `Count()`: the number of entries; 0 for an empty handle.
  int Count() const;
  // `Get(index)`: the entry at `index`; an empty handle when `index` is out of range.
  OnlineProductWrapper Get(int index) const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kProductArray> tracker_;
};

// `ActorWrapper`: any engine object; the caller type of hooked events.
class PLUGINSDK_API ActorWrapper {
 public:
  // Construction from an address; 0 gives an empty handle.
  explicit ActorWrapper(std::uintptr_t address);

  // `operator bool`: refers to an object.
  explicit operator bool() const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kActor> tracker_;
};

// `TradeWrapper`: a player-to-player trade.
class PLUGINSDK_API TradeWrapper {
 public:
  // `Currency`: one currency entry of a side.
  struct Currency {
    int CurrencyID = 0;
    int Quantity = 0;
  };

  // Construction from an address; the handle is usable only if a trade lives there.
  explicit TradeWrapper(std::uintptr_t address);

  // `operator bool`: refers to a usable trade.
  explicit operator bool() const;

  // `GetTradingPlayer()`: the partner's id.
  UniqueIDWrapper GetTradingPlayer() const;
  // `GetSendingProducts()` / `GetReceivingProducts()`: the items the local player gives /
  // receives.
  ArrayWrapper<OnlineProductWrapper> GetSendingProducts() const;
  ArrayWrapper<OnlineProductWrapper> GetReceivingProducts() const;
  // `GetSendingCurrency()` / `GetReceivingCurrency()`: the currencies the local player gives /
  // receives.
  std::vector<Currency> GetSendingCurrency() const;
  std::vector<Currency> GetReceivingCurrency() const;
  // `GetTradeGuid()`: the trade's GUID; all zero for an empty handle.
  GUIDWrapper GetTradeGuid() const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kTrade> tracker_;
};

// `ItemsWrapper`: the game's item system.
class PLUGINSDK_API ItemsWrapper {
 public:
  explicit ItemsWrapper(std::uintptr_t address) noexcept;

  // `GetTradeWrapper()`: the trade open now; an unusable handle when none is open.
  TradeWrapper GetTradeWrapper() const;

  std::uintptr_t memoryAddress = 0;

 private:
  pluginsdk::HandleTracker<pluginsdk::HandleKind::kItems> tracker_;
};

// `CVarManagerWrapper`: the host's console.
class PLUGINSDK_API CVarManagerWrapper {
 public:
  // `log(text)`: writes `text` as one console line.
  void log(std::string text);
};

// `GameWrapper`: the host's access to the game.
class PLUGINSDK_API GameWrapper {
 public:
  template <typename Caller>
  using HookCallback = std::function<void(Caller caller, void* params, std::string eventName)>;

  // `HookEventWithCaller<ActorWrapper>(eventName, callback)`: calls `callback` whenever the named
  // game function runs, with its caller, parameter block and name. The host keeps its own copy of
  // the callback until `UnhookEvent(eventName)`. Only `ActorWrapper` callers are offered.
  template <typename Caller>
  void HookEventWithCaller(std::string eventName, HookCallback<Caller> callback);

  // `UnhookEvent(eventName)`: no callback registered for that name is called again.
  void UnhookEvent(std::string eventName);

  // `GetBakkesModPath()`: the host's folder.
  std::filesystem::path GetBakkesModPath();

  // `GetUniqueID()`: the local player's id.
  UniqueIDWrapper GetUniqueID();

  // `GetItemsWrapper()`: the game's item system.
  ItemsWrapper GetItemsWrapper();

 private:
  void hookActorEvent(std::string eventName, HookCallback<ActorWrapper> callback);
};

template <>
inline void GameWrapper::HookEventWithCaller<ActorWrapper>(std::string eventName,
                                                           HookCallback<ActorWrapper> callback) {
  hookActorEvent(std::move(eventName), std::move(callback));
}
