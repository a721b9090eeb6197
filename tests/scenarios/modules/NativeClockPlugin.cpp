// A Windows plugin that reads the time through the native API (`NtQuerySystemTime`), which the
// host does not redirect: a host that sets the clock must refuse it before it runs.
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pluginsdk/BakkesModPlugin.h"

namespace {

std::int64_t nativeUnixTime() {
  LARGE_INTEGER ticks{};
  NtQuerySystemTime(&ticks);
  return (ticks.QuadPart - 116444736000000000) / 10000000;
}

class NativeClockPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
 public:
  void onLoad() override {
    cvarManager->log("(onLoad) the time is " + std::to_string(nativeUnixTime()));
  }
};

std::shared_ptr<NativeClockPlugin> instance;

}  // namespace

extern "C" __declspec(dllexport) std::uintptr_t getPlugin() {
  if (!instance) instance = std::make_shared<NativeClockPlugin>();
  return reinterpret_cast<std::uintptr_t>(&instance);
}

extern "C" __declspec(dllexport) void deleteMe() { instance.reset(); }

extern "C" __declspec(dllexport) const BakkesMod::Plugin::PluginInfo exports = {
    BakkesMod::Plugin::kPluginInterfaceVersion,
    0,
    __FILE__,
    "NativeClockPlugin",
    "Plugin that reads the native clock",
    "1.0",
    BakkesMod::Plugin::kPluginTypeFreeplay,
    0,
    &getPlugin,
    &deleteMe,
};
