// A plugin that lets an exception escape when the local player's id asks for it: "throws in
// onLoad" or "throws in onUnload". The host must stop and say where the plugin failed.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "pluginsdk/BakkesModPlugin.h"

#if defined(_WIN32)
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

class ThrowingPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
 public:
  void onLoad() override {
    localPlayer_ = gameWrapper->GetUniqueID().GetIdString();
    if (localPlayer_ == "throws in onLoad") throw std::runtime_error("thrown in onLoad");
  }
  void onUnload() override {
    if (localPlayer_ == "throws in onUnload") throw std::runtime_error("thrown in onUnload");
  }

 private:
  std::string localPlayer_;
};

std::shared_ptr<ThrowingPlugin> instance;

}  // namespace

extern "C" TEST_EXPORT std::uintptr_t getPlugin() {
  if (!instance) instance = std::make_shared<ThrowingPlugin>();
  return reinterpret_cast<std::uintptr_t>(&instance);
}

extern "C" TEST_EXPORT void deleteMe() { instance.reset(); }

extern "C" TEST_EXPORT const BakkesMod::Plugin::PluginInfo exports = {
    BakkesMod::Plugin::kPluginInterfaceVersion,
    0,
    __FILE__,
    "ThrowingPlugin",
    "Throwing test plugin",
    "1.0",
    BakkesMod::Plugin::kPluginTypeFreeplay,
    0,
    &getPlugin,
    &deleteMe,
};
