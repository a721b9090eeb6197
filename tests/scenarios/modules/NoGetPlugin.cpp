// A module that exports `deleteMe` and `exports` but no `getPlugin`: the host must refuse it.
#include <cstdint>

#include "pluginsdk/BakkesModPlugin.h"

#if defined(_WIN32)
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TEST_EXPORT void deleteMe() {}

extern "C" TEST_EXPORT const BakkesMod::Plugin::PluginInfo exports = {
    BakkesMod::Plugin::kPluginInterfaceVersion,
    0,
    __FILE__,
    "NoGetPlugin",
    "Module without a factory",
    "1.0",
    BakkesMod::Plugin::kPluginTypeFreeplay,
    0,
    nullptr,
    &deleteMe,
};
