// The plugin: follows player-to-player trades and writes each completed one to a trade file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "TradeRecord.h"
#include "pluginsdk/BakkesModPlugin.h"

class Barterquill final : public BakkesMod::Plugin::BakkesModPlugin {
 public:
  void onLoad() override;
  void onUnload() override;

  // Hooked game events.
  void TradeAccept(ActorWrapper caller, void* params, const std::string& eventName);
  void TradeCancel(ActorWrapper caller, void* params, const std::string& eventName);
  void TradeUpdate(ActorWrapper caller, void* params, const std::string& eventName);
  void TradeVerify(ActorWrapper caller, void* params, const std::string& eventName);

  // Writes `record` to a new trade file in `dataFolder`, or adds it to the file of the same
  // second, and logs one line saying which, or why not.
  void LogTrade(const TradeRecord& record);

  std::filesystem::path dataFolder;
  TradeRecord tradeRecord;
  bool tradeInProgress = false;
  std::uint64_t TradingShutdownEpoch = 1701860766;

  // How many rows of the hook table `onLoad` registered, so `onUnload` removes exactly those.
  std::size_t hooksRegistered = 0;

  // Runs `body`, turning an exception that escapes it into one console line, so that nothing
  // is thrown into the host.
  template <typename Body>
  void guarded(std::string_view operation, Body&& body) noexcept {
    try {
      body();
    } catch (const std::exception& e) {
      reportEscaped(operation, e.what());
    } catch (...) {
      reportEscaped(operation, "unknown exception");
    }
  }

 private:
  bool pastShutdown() const;
  void reportEscaped(std::string_view operation, const char* what) noexcept;

  // Where the writer builds a trade file's text. Kept from one trade to the next, so that a
  // trade of many items does not take fresh memory from the system, and fault it in, each time.
  std::string tradeFileText;
};
