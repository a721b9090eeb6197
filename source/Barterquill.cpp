#include "Barterquill.h"

#include <exception>
#include <memory>

#include "Clock.h"
#include "Export.h"

namespace {

std::shared_ptr<Barterquill> pluginInstance;

using Handler = void (Barterquill::*)(ActorWrapper, void*, const std::string&);

struct HookRow {
  const char* event;
  Handler handler;
  std::string_view handlerName;  // measured once, not on every call
};

constexpr HookRow kHookTable[] = {
    {"Function TAGame.GFxData_TradeLobby_TA.GetRemotePlayerName", &Barterquill::TradeAccept,
     "TradeAccept"},
    {"Function TAGame.GFxData_PartyMemberProfile_TA.OnRemoved", &Barterquill::TradeCancel,
     "TradeCancel"},
    {"Function TAGame.GFxData_TradeLobby_TA.HandleTradeProductUpdate", &Barterquill::TradeUpdate,
     "TradeUpdate"},
    {"Function TAGame.GFxData_TradeLobby_TA.HandleTradeCurrencyUpdate", &Barterquill::TradeUpdate,
     "TradeUpdate"},
    {"Function TAGame.GFxData_TradeLobby_TA.SetTransactionQuantity", &Barterquill::TradeUpdate,
     "TradeUpdate"},
    {"Function TAGame.GFxData_TradeLobby_TA.HandleTradePlayerError", &Barterquill::TradeCancel,
     "TradeCancel"},
    {"Function TAGame.__OnlineGameParty_TA__SendTradeToBackEnd_0x1."
     "__OnlineGameParty_TA__SendTradeToBackEnd_0x1",
     &Barterquill::TradeVerify, "TradeVerify"},
};

}  // namespace

extern "C" const BakkesMod::Plugin::PluginInfo exports = {
    BakkesMod::Plugin::kPluginInterfaceVersion,
    0,
    __FILE__,
    "Barterquill",
    "Quorvane's Barter Quill",
    BARTERQUILL_VERSION,
    BakkesMod::Plugin::kPluginTypeFreeplay,
    0,
    &getPlugin,
    &deleteMe,
};

extern "C" std::uintptr_t getPlugin() {
  try {
    if (!pluginInstance) pluginInstance = std::make_shared<Barterquill>();
  } catch (...) {
    // No console yet to report to; the host finds the pointer empty.
  }
  return reinterpret_cast<std::uintptr_t>(&pluginInstance);
}

extern "C" void deleteMe() {
  // Empty the module's pointer before the object goes, so nothing can reach a dying object.
  std::shared_ptr<Barterquill> released;
  released.swap(pluginInstance);
}

bool Barterquill::pastShutdown() const {
  // Before 1970 the count is negative, and as an unsigned value past any shutdown time.
  return static_cast<std::uint64_t>(barterquill::currentUnixTime()) >= kTradingShutdownEpoch;
}

void Barterquill::reportEscaped(std::string_view operation, const char* what) noexcept {
  try {
    if (cvarManager) {
      std::string line = "(";
      line.append(operation).append(") Error: ").append(what);
      cvarManager->log(std::move(line));
    }
  } catch (...) {
    // The console itself failed; there is nowhere left to report to.
  }
}

void Barterquill::onLoad() {
  guarded("onLoad", [this] {
    if (pastShutdown()) {
      cvarManager->log(
          "(onLoad) Error: This plugin is no longer functional due to Epic Games removing player "
          "to player trading!");
      return;
    }
    dataFolder = gameWrapper->GetBakkesModPath() / "data" / "Barterquill";
    for (const HookRow& row : kHookTable) {
      gameWrapper->HookEventWithCaller<ActorWrapper>(
          row.event, [this, &row](ActorWrapper caller, void* params, std::string eventName) {
            guarded(row.handlerName,
                    [&] { (this->*row.handler)(std::move(caller), params, eventName); });
          });
      ++hooksRegistered;
    }
  });
}

void Barterquill::onUnload() {
  // Unhook what we hooked, even if the clock passed the shutdown time meanwhile: a hook left
  // behind would call into a freed object. One failed unhook must not keep the others.
  for (std::size_t row = 0; row < hooksRegistered; ++row) {
    guarded("onUnload", [this, row] { gameWrapper->UnhookEvent(kHookTable[row].event); });
  }
  // mutate: equivalent remove: the host calls onLoad and onUnload once per plugin object (a reload
  //   makes a new one), so the count is never read again after onUnload
  // mutate: equivalent constant: as above: after onUnload the count is never read again
  hooksRegistered = 0;
}
