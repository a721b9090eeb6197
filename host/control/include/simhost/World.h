// Test-only control of the simulated host: the engine objects the SDK hands out, the hooks a
// plugin registered, the console, the handle ledger and the fault plan.
//
// The state lives in the `pluginsdk` library, as the real host's does; plugins never see this
// header. Not thread-safe: like the real host, everything runs on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pluginsdk/Api.h"
#include "pluginsdk/Handles.h"

namespace simhost {

struct PlayerId {
  std::string idString;  // what `GetIdString()` gives
  std::string str;       // what `str()` gives
};

struct Product {
  bool valid = true;  // false: fails its validity test
  std::string label;
  std::uint64_t lowerBits = 0;
  std::uint64_t upperBits = 0;
};

struct Currency {
  std::int32_t id = 0;
  std::int32_t amount = 0;
};

struct Trade {
  PlayerId partner;
  std::array<std::uint32_t, 4> guid{};
  std::vector<Product> sending;
  std::vector<Product> receiving;
  std::vector<Currency> sendingCurrency;
  std::vector<Currency> receivingCurrency;
};

using HandleCounts = std::array<long, pluginsdk::kHandleKindCount>;

// Name of a handle kind, e.g. "TradeWrapper".
PLUGINSDK_API const char* handleKindName(pluginsdk::HandleKind kind);

// What failCallForeign throws: not derived from std::exception.
struct ForeignFailure {};

class PLUGINSDK_API World {
 public:
  // Forgets every object, hook, console line, fault and recorded call, and sets the host folder
  // and the local player back to empty. Live handle counts are kept: handles still alive
  // outlive a reset.
  void reset();

  void setHostFolder(const std::filesystem::path& folder);
  std::filesystem::path hostFolder() const;
  void setLocalPlayer(const PlayerId& player);

  // Creates a trade object and returns its address; the address also serves as the trade
  // lobby's caller object for that trade.
  std::uintptr_t addTrade(const Trade& trade);
  // Creates an engine object that is no trade (a lobby with nothing open, say).
  std::uintptr_t addActor();
  // The trade open in the game (what the item system reports), or 0 for none.
  void setOpenTrade(std::uintptr_t tradeAddress);
  std::uintptr_t openTrade() const;

  // Runs the hooked game function `eventName`: calls every callback registered for it, in
  // registration order, with an `ActorWrapper` on `callerAddress`. Returns how many ran.
  int fire(const std::string& eventName, std::uintptr_t callerAddress);
  // Every `HookEventWithCaller` and `UnhookEvent` call, in order: "hook NAME" / "unhook NAME".
  const std::vector<std::string>& hookCalls() const;
  // Names with at least one callback registered now.
  std::vector<std::string> hookedEvents() const;

  // Every console line, in order.
  const std::vector<std::string>& console() const;
  // Forgets the console lines logged so far and nothing else, so a long run keeps its memory flat.
  void clearConsole();
  // Also passes each console line to `sink` as it is logged (empty: none).
  void setConsoleSink(std::function<void(const std::string&)> sink);

  HandleCounts liveHandles() const;
  long liveHandleTotal() const;
  // Releases that found no live handle of their kind (a double release).
  long overReleases() const;

  // Fault plan. `failCall("TradeWrapper::GetSendingProducts", 2)`: the second call of that
  // operation throws. `failAtCall(n)`: the n-th SDK operation call from now (1-based) throws.
  // Each fault fires once.
  void failCall(const std::string& operation, int nth);
  // As failCall, but what is thrown is a ForeignFailure, no std::exception.
  void failCallForeign(const std::string& operation, int nth);
  void failAtCall(long n);
  long faultsFired() const;
  // Counted SDK operation calls since the last reset.
  long callCount() const;
  // When on, the names of the operations called since the last reset are kept in order.
  void recordCalls(bool on);
  const std::vector<std::string>& calls() const;
};

// The one simulated host of this process.
PLUGINSDK_API World& world();

}  // namespace simhost
