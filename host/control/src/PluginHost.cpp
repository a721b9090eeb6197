// Module loading is the one platform-specific piece of the simulated host.
#include "simhost/PluginHost.h"

#include <exception>

#include "simhost/ModuleClock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace simhost {
namespace {

#if defined(_WIN32)
// Loads a plugin module, either from a shared library or from functions already linked in, and
// runs a plugin's lifetime on it. Small per-platform functions wrap the system loader, and
// PluginModule::open uses them to get a handle, redirect the module's clock and find its exports.
// PluginHost::load then takes the plugin object from getPlugin and starts it, and unload stops it
// and ends with deleteMe. PluginHost's destructor may still call into the module, so the module
// must stay open until then.
void* loadLibrary(const std::filesystem::path& path, std::string& error) {
  HMODULE handle = LoadLibraryW(path.c_str());
  if (!handle)
    error =
        "cannot load module " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(handle);
}
void* findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void unloadLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* loadLibrary(const std::filesystem::path& path, std::string& error) {
  // RTLD_NOW resolves every symbol here, so an unresolved function fails the load instead of a
  // later call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded after it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message once read and can return null, so it is read once and checked
    // before it becomes a string.
    const char* reason = dlerror();
    error = "cannot load module " + path.string() + (reason ? std::string(": ") + reason : "");
  }
  return handle;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void unloadLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::unique_ptr<PluginModule> PluginModule::open(const std::filesystem::path& path,
                                                 std::string& error) {
  void* handle = loadLibrary(path, error);
  if (!handle) return nullptr;
  std::unique_ptr<PluginModule> module(new PluginModule());
  // From here the destructor owns the handle: each early return below restores the clock and
  // unloads the library.
  module->handle_ = handle;
  // Before any of the module's code runs past its loader: from its first call on, it reads the
  // host's clock.
  try {
    detail::redirectModuleClock(handle);
  } catch (const std::exception& failure) {
    error = "cannot redirect the clock of module " + path.string() + ": " + failure.what();
    return nullptr;
  }
  void* getPlugin = findSymbol(handle, "getPlugin");
  void* deleteMe = findSymbol(handle, "deleteMe");
  void* exports = findSymbol(handle, "exports");
  const char* missing = !getPlugin  ? "getPlugin"
                        : !deleteMe ? "deleteMe"
                        : !exports  ? "exports"
                                    : nullptr;
  if (missing) {
    error = "module " + path.string() + " lacks the export " + missing;
    return nullptr;
  }
  module->getPlugin_ = reinterpret_cast<GetPluginFn>(getPlugin);
  module->deleteMe_ = reinterpret_cast<DeleteMeFn>(deleteMe);
  module->exports_ = static_cast<const BakkesMod::Plugin::PluginInfo*>(exports);
  return module;
}

std::unique_ptr<PluginModule> PluginModule::linked(GetPluginFn getPlugin, DeleteMeFn deleteMe,
                                                   const BakkesMod::Plugin::PluginInfo& exports) {
  std::unique_ptr<PluginModule> module(new PluginModule());
  module->getPlugin_ = getPlugin;
  module->deleteMe_ = deleteMe;
  // Only the address is kept, so the caller's descriptor must outlive this module.
  module->exports_ = &exports;
  return module;
}

PluginModule::~PluginModule() {
  if (!handle_) return;
  // The clock is restored first because the handle is no longer valid after the unload.
  detail::restoreModuleClock(handle_);
  unloadLibrary(handle_);
}

PluginHost::PluginHost(PluginModule& module) : module_(module) {}

PluginHost::~PluginHost() {
  if (loaded()) unload();
}

BakkesMod::Plugin::BakkesModPlugin* PluginHost::load() {
  // The address is that of the module's shared pointer; its first word is the object pointer,
  // whose base part starts the object.
  auto* instance =
      reinterpret_cast<std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>*>(module_.getPlugin()());
  plugin_ = instance->get();
  if (!plugin_) return nullptr;
  plugin_->cvarManager = console_;
  plugin_->gameWrapper = game_;
  plugin_->onLoad();
  return plugin_;
}

void PluginHost::unload() {
  if (plugin_) plugin_->onUnload();
  // Cleared before deleteMe, after which the module may no longer keep the object this raw pointer
  // refers to.
  plugin_ = nullptr;
  module_.deleteMe()();
}

}  // namespace simhost
