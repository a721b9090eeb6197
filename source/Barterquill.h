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

  // Hooked game events, named as the console lines of their failures name them.
  // NOLINTBEGIN(readability-identifier-naming)
  void TradeAccept(ActorWrapper caller, void* params, const std::string& eventName);
  void TradeCancel(ActorWrapper caller, void* params, const std::string& eventName);
  void TradeUpdate(ActorWrapper caller, void* params, const std::string& eventName);
  void TradeVerify(ActorWrapper caller, void* params, const std::string& eventName);
  // NOLINTEND(readability-identifier-naming)

  // Read-only views for the tests that load the module: where trade files go (empty until
  // onLoad finds it, and when it refused to start), the trade being watched, and whether one is.
  const std::filesystem::path& dataFolderPath() const { return dataFolder; }
  const TradeRecord& watchedRecord() const { return tradeRecord; }
  bool isTradeInProgress() const { return tradeInProgress; }

 private:
  // The benchmarks move the data folder between disk and memory and clear the record between
  // runs; they alone write the plugin's state, through this type of their own.
  friend struct PluginBenchAccess;

  // The first second at which the plugin refuses to start: player trading ended then.
  static constexpr std::uint64_t kTradingShutdownEpoch = 1701860766;

  // Ends a completion the way a cancellation does, however the completion is left.
  class CancelOnExit;

  // Writes `record` to a new trade file in `dataFolder`, or adds it to the file of the same
  // second, and logs one line saying which, or why not: "(LogTrade) ...".
  void LogTrade(const TradeRecord& record);  // NOLINT(readability-identifier-naming)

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

  bool pastShutdown() const;
  void reportEscaped(std::string_view operation, const char* what) noexcept;

  // Where the writer builds a trade file's text. Kept from one trade to the next, so that a
  // trade of many items does not take fresh memory from the system, and fault it in, each time.
  std::string tradeFileText;

  std::filesystem::path dataFolder;
  TradeRecord tradeRecord;
  bool tradeInProgress = false;

  // How many rows of the hook table `onLoad` registered, so `onUnload` removes exactly those.
  std::size_t hooksRegistered = 0;
};
