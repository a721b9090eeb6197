// Accounting of the SDK's wrapper handles.
//
// Every wrapper handle that exists, empty or not, is counted by kind in the host, from its
// construction (or copy) to its destruction, so the host can tell which handles a plugin still
// holds. Plugins never call these functions themselves: each wrapper carries a `HandleTracker`.
#pragma once

#include <cstddef>

#include "pluginsdk/Api.h"

namespace pluginsdk {

enum class HandleKind : int {
  kActor,
  kTrade,
  kItems,
  kUniqueId,
  kOnlineProduct,
  kProductArray,
  kUnrealString,
};
// The number of kinds, so a kind (from 0) indexes a table of them.
inline constexpr std::size_t kHandleKindCount = 7;

// `noteHandleAcquired()` / `noteHandleReleased()`: record one handle of `kind` coming into or
// going out of existence. Never throw and never allocate.
PLUGINSDK_API void noteHandleAcquired(HandleKind kind) noexcept;
PLUGINSDK_API void noteHandleReleased(HandleKind kind) noexcept;

// `HandleTracker<K>`: a member that makes its owner count as one live handle of kind `K`.
// Assignment changes nothing: the number of handles stays the same.
template <HandleKind K>
class HandleTracker {
 public:
  HandleTracker() noexcept { noteHandleAcquired(K); }
  HandleTracker(const HandleTracker&) noexcept { noteHandleAcquired(K); }
  HandleTracker& operator=(const HandleTracker&) noexcept { return *this; }
  ~HandleTracker() { noteHandleReleased(K); }
};

}  // namespace pluginsdk
