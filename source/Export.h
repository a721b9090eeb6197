// The module's whole boundary with the host's loader: three C-linkage exports.
#pragma once

#include <cstdint>

#include "pluginsdk/BakkesModPlugin.h"

#if defined(_WIN32)
#define BARTERQUILL_EXPORT __declspec(dllexport)
#else
#define BARTERQUILL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Returns the address of the module's shared pointer to the one plugin object, creating the
// object first if there is none.
BARTERQUILL_EXPORT std::uintptr_t getPlugin();
// Releases the plugin object, if any.
BARTERQUILL_EXPORT void deleteMe();
// What the module is, for the host.
BARTERQUILL_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
}
