// A plugin that keeps two host handles after its object is deleted: the host must report them.
#include <cstdint>
#include <memory>
#include <optional>

#include "pluginsdk/BakkesModPlugin.h"

#if defined(_WIN32)
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Module-wide, so they outlive the plugin object; they go only when the module is unloaded.
std::optional<UniqueIDWrapper> keptPlayer;
std::optional<ItemsWrapper> keptItems;

class LeakyPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
 public:
  void onLoad() override {
    keptPlayer.emplace(gameWrapper->GetUniqueID());
    keptItems.emplace(gameWrapper->GetItemsWrapper());
    cvarManager->log("(onLoad) keeping two handles");
  }
};

std::shared_ptr<LeakyPlugin> instance;

}  // namespace

extern "C" TEST_EXPORT std::uintptr_t getPlugin() {
  if (!instance) instance = std::make_shared<LeakyPlugin>();
  return reinterpret_cast<std::uintptr_t>(&instance);
}

extern "C" TEST_EXPORT void deleteMe() { instance.reset(); }

extern "C" TEST_EXPORT const BakkesMod::Plugin::PluginInfo exports = {
    BakkesMod::Plugin::kPluginInterfaceVersion,
    0,
    __FILE__,
    "LeakyPlugin",
    "Leaky test plugin",
    "1.0",
    BakkesMod::Plugin::kPluginTypeFreeplay,
    0,
    &getPlugin,
    &deleteMe,
};
