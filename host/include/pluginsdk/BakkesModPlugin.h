// The plugin base class and the module descriptor that a host reads from a plugin module.
#pragma once

#include <cstdint>
#include <memory>

#include "pluginsdk/Api.h"
#include "pluginsdk/Wrappers.h"

namespace BakkesMod::Plugin {

// Interface version of this SDK, written into every module's descriptor.
inline constexpr std::uint32_t kPluginInterfaceVersion = 95;

// Plugin type flags of the descriptor.
inline constexpr std::uint32_t kPluginTypeFreeplay = 1;

// `BakkesModPlugin`: base class of every plugin. The host sets `cvarManager` and `gameWrapper`
// before it calls `onLoad()`, and calls `onUnload()` before it releases the plugin.
class PLUGINSDK_API BakkesModPlugin {
 public:
  std::shared_ptr<CVarManagerWrapper> cvarManager;
  std::shared_ptr<GameWrapper> gameWrapper;

  virtual void onLoad();
  virtual void onUnload();
};

// `PluginInfo`: the 64-byte descriptor a module exports as `exports`. Integers take the low
// half of their 8-byte slot; the padding must be zero.
struct PluginInfo {
  std::uint32_t apiVersion;
  std::uint32_t apiVersionPadding;
  const char* fileName;
  const char* className;
  const char* pluginName;
  const char* pluginVersion;
  std::uint32_t pluginType;
  std::uint32_t pluginTypePadding;
  std::uintptr_t (*getPlugin)();
  void (*deleteMe)();
};
static_assert(sizeof(PluginInfo) == 64, "the host reads eight 8-byte slots");

}  // namespace BakkesMod::Plugin
