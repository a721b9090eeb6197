// The simulated host's state, shared by the SDK operations and the control API.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pluginsdk/Wrappers.h"
#include "simhost/World.h"

namespace simhost::detail {

struct PlayerObject {
  PlayerId id;
};
struct ProductObject {
  Product product;
};
struct ArrayObject {
  std::vector<std::uintptr_t> products;
};
struct TradeObject {
  std::uintptr_t partner = 0;
  GUIDWrapper guid;
  std::uintptr_t sending = 0;
  std::uintptr_t receiving = 0;
  std::vector<Currency> sendingCurrency;
  std::vector<Currency> receivingCurrency;
};
struct ItemsObject {};
struct ActorObject {};

using Object =
    std::variant<PlayerObject, ProductObject, ArrayObject, TradeObject, ItemsObject, ActorObject>;

struct NamedFault {
  std::string operation;
  int nth = 0;
  int seen = 0;
  bool foreign = false;  // throws something that is not a std::exception
};

struct State {
  std::map<std::uintptr_t, Object> objects;
  std::uintptr_t nextAddress = 0x10000;
  std::uintptr_t itemsAddress = 0;
  std::uintptr_t localPlayerAddress = 0;
  std::uintptr_t openTrade = 0;
  std::filesystem::path hostFolder;

  std::vector<std::pair<std::string, GameWrapper::HookCallback<ActorWrapper>>> hooks;
  std::vector<std::string> hookCalls;

  std::vector<std::string> console;
  std::function<void(const std::string&)> consoleSink;

  HandleCounts live{};
  long overReleases = 0;

  std::vector<NamedFault> namedFaults;
  long failAt = 0;
  long faultsFired = 0;
  long calls = 0;
  bool recording = false;
  std::vector<std::string> callNames;
  int hostSideDepth = 0;

  std::uintptr_t add(Object object);

  template <typename T>
  const T* find(std::uintptr_t address) const {
    auto it = objects.find(address);
    return it == objects.end() ? nullptr : std::get_if<T>(&it->second);
  }
};

State& state();

// Counts one SDK operation and throws if the fault plan says so. Host-side work (inside
// another operation, or the host building a caller) is not counted.
void call(const char* operation);

// Marks work done by the host itself rather than asked for by the plugin.
class HostSide {
 public:
  HostSide() noexcept { ++state().hostSideDepth; }
  ~HostSide() { --state().hostSideDepth; }
  HostSide(const HostSide&) = delete;
  HostSide& operator=(const HostSide&) = delete;
};

}  // namespace simhost::detail
