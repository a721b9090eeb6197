// The modules' clock on Windows: the host redirects each module's imports of the calendar-time
// functions, and its run-time lookups of them, to a clock of its own.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "ModuleClockShared.h"
#include "simhost/ClockText.h"
#include "simhost/ModuleClock.h"

namespace simhost {

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01T00:00:00Z.
constexpr std::int64_t kTicksPerSecond = 10000000;
// 1970-01-01 in those ticks: 11644473600 seconds after 1601, times 10000000.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
constexpr std::int64_t kEarliestFileTime = -11644473600;  // 1601-01-01T00:00:00Z

using FileTimeFn = void(WINAPI*)(LPFILETIME);
using SystemTimeFn = void(WINAPI*)(LPSYSTEMTIME);
using LookupFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// Two separate atomics, read by the replacement functions without a lock. The flag is read first
// and the seconds second, so `setModuleClock` has to store them the other way round.
std::atomic<bool> frozen{false};
std::atomic<std::int64_t> frozenSeconds{0};

// Guards the call record, the lookups of unredirected clock functions and the redirected
// modules. Never held while module code runs.
std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& callRecord() {
  static std::vector<std::string> calls;
  return calls;
}
std::vector<std::string>& foreignLookups() {
  static std::vector<std::string> names;
  return names;
}
// The host's own reads through a module's imports are not the module's calls.
thread_local bool checking = false;

// Keeps the first call of a name and drops repeats, so a module that polls the clock does not grow
// the list. It takes `stateMutex`, which is not recursive: a caller must not hold it already.
void record(const std::string& name) {
  if (checking) return;
  std::lock_guard<std::mutex> lock(stateMutex());
  auto& calls = callRecord();
  if (std::find(calls.begin(), calls.end(), name) == calls.end()) calls.push_back(name);
}

// The lower limit in `setModuleClock` keeps the sum from going negative before the unsigned cast:
// kEarliestFileTime gives exactly 0 ticks, and 0 seconds gives kUnixEpochTicks.
FILETIME toFileTime(std::int64_t unixSeconds) {
  const auto ticks = static_cast<ULONGLONG>(unixSeconds * kTicksPerSecond + kUnixEpochTicks);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// Whole seconds toward zero, as std::chrono::duration_cast gives them.
std::int64_t toUnixSeconds(const FILETIME& time) {
  // The high half is widened before the shift; shifting a 32-bit DWORD by 32 would be undefined.
  const auto ticks = static_cast<std::int64_t>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                               time.dwLowDateTime);
  // Half a second before 1970 is -5000000 ticks, which gives 0 and not -1.
  return (ticks - kUnixEpochTicks) / kTicksPerSecond;
}

FileTimeFn realPreciseFileTime() {
  // Looked up, not imported: Windows before 8 lacks it.
  static const FileTimeFn precise = [] {
    // kernel32 is loaded in every Windows process, so the handle needs no reference of its own.
    // The static keeps the answer, so the lookup runs once.
    const FARPROC found =
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime");
    return found ? reinterpret_cast<FileTimeFn>(reinterpret_cast<void*>(found))
                 : &::GetSystemTimeAsFileTime;
  }();
  return precise;
}

// The pattern of all four clock replacements: note the call, then answer from the frozen second or
// pass on to the real function. The real one is reached through the host's own imports, which
// `redirect` does not touch when it is given a plugin module, so the call does not come back here.
void WINAPI hostSystemTimeAsFileTime(LPFILETIME out) {
  record("GetSystemTimeAsFileTime");
  if (frozen) {
    *out = toFileTime(frozenSeconds);
  } else {
    ::GetSystemTimeAsFileTime(out);
  }
}

void WINAPI hostSystemTimePreciseAsFileTime(LPFILETIME out) {
  record("GetSystemTimePreciseAsFileTime");
  if (frozen) {
    *out = toFileTime(frozenSeconds);
  } else {
    realPreciseFileTime()(out);
  }
}

void WINAPI hostSystemTime(LPSYSTEMTIME out) {
  record("GetSystemTime");
  if (frozen) {
    // Going through FILETIME lets Windows work out the calendar fields, the day of the week
    // included. Milliseconds come out as 0, since the frozen time is a whole second.
    const FILETIME time = toFileTime(frozenSeconds);
    ::FileTimeToSystemTime(&time, out);
  } else {
    ::GetSystemTime(out);
  }
}

void WINAPI hostLocalTime(LPSYSTEMTIME out) {
  record("GetLocalTime");
  if (frozen) {
    // The null zone below means the zone Windows is set to now. `readThrough` converts back with
    // the same null, so the check sees the second that was set.
    const FILETIME time = toFileTime(frozenSeconds);
    SYSTEMTIME utc;
    ::FileTimeToSystemTime(&time, &utc);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, out);
  } else {
    ::GetLocalTime(out);
  }
}

struct Replacement {
  const char* name;
  void* function;
};

// Declared ahead because the table below holds its address, while its body searches that same
// table.
FARPROC WINAPI hostLookup(HMODULE module, LPCSTR name);

// Import redirection, run-time lookups, the messages and `redirectedClockFunctions` all work from
// this table. A clock function added here also needs a branch in `readThrough`; without one its
// reads come back as nothing and are not checked.
const Replacement kReplacements[] = {
    {"GetSystemTimeAsFileTime", reinterpret_cast<void*>(&hostSystemTimeAsFileTime)},
    {"GetSystemTimePreciseAsFileTime", reinterpret_cast<void*>(&hostSystemTimePreciseAsFileTime)},
    {"GetSystemTime", reinterpret_cast<void*>(&hostSystemTime)},
    {"GetLocalTime", reinterpret_cast<void*>(&hostLocalTime)},
    {"GetProcAddress", reinterpret_cast<void*>(&hostLookup)},
};

// Clock functions a module may read the time through that the host does not redirect: the
// native API, and the time functions of a C or C++ runtime used as a DLL (a module linked
// with its runtime statically imports only the calendar functions above).
const char* const kForeignClocks[] = {
    "NtQuerySystemTime",
    "ZwQuerySystemTime",
    "RtlGetSystemTimePrecise",
    "time",
    "_time32",
    "_time64",
    "_ftime",
    "_ftime32",
    "_ftime64",
    "_ftime32_s",
    "_ftime64_s",
    "_Xtime_get_ticks",
    "xtime_get",
    "_Xtime_get",
    "timespec_get",
    "_timespec32_get",
    "_timespec64_get",
    "clock_gettime",
    "gettimeofday",
    "_gettimeofday",
};

const Replacement* replacementFor(const char* name) {
  for (const Replacement& replacement : kReplacements) {
    if (std::strcmp(replacement.name, name) == 0) return &replacement;
  }
  return nullptr;
}

bool isForeignClock(const char* name) {
  for (const char* foreign : kForeignClocks) {
    if (std::strcmp(foreign, name) == 0) return true;
  }
  return false;
}

// Stands in for the module's GetProcAddress. The real lookup runs first, so a name the DLL does
// not export stays null, and a module on a Windows without the precise clock still takes its
// fallback. The ordinal test must precede the name comparisons: an ordinal is a small number in
// the pointer's place, and reading it as text would crash.
FARPROC WINAPI hostLookup(HMODULE module, LPCSTR name) {
  const FARPROC real = ::GetProcAddress(module, name);
  // Lookups by ordinal name no clock the host knows.
  if (!real || IS_INTRESOURCE(name)) return real;
  if (const Replacement* replacement = replacementFor(name)) {
    // GetProcAddress looked up by name is the host's too, so lookups through it stay redirected.
    if (std::strcmp(name, "GetProcAddress") != 0) {
      record(std::string(name) + " (looked up by name)");
    }
    // The match is by name alone, whichever DLL the module asked.
    return reinterpret_cast<FARPROC>(replacement->function);
  }
  // The module still gets the real function, but the name is kept, and `moduleClockProblem`
  // reports it until `clearClockCalls` empties the list. The lookup itself counts, whether or not
  // the function is then called.
  if (isForeignClock(name) && !checking) {
    std::lock_guard<std::mutex> lock(stateMutex());
    auto& names = foreignLookups();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  return real;
}

// One import table entry that was changed. `entry` points into the module's own image, so it is
// valid only while the module stays loaded; `original` is the address the loader had put there.
struct Slot {
  ULONG_PTR* entry;
  ULONG_PTR original;
  std::string name;
};

// `opens` counts the opens of one image that are not yet matched by a restore; the entries are put
// back when it reaches 0.
struct RedirectedModule {
  HMODULE handle;
  int opens;
  std::string file;
  std::vector<Slot> slots;
  std::vector<std::string> unredirected;  // "<function> from <dll>"
};

std::vector<RedirectedModule>& redirectedModules() {
  static std::vector<RedirectedModule> modules;
  return modules;
}

// Import tables are commonly read-only once loaded, so the page is opened for the write and its
// former protection put back. A refusal throws before anything is written, leaving the entry as it
// was.
void writeEntry(ULONG_PTR* entry, ULONG_PTR value) {
  DWORD protection = 0;
  if (!::VirtualProtect(entry, sizeof(*entry), PAGE_READWRITE, &protection)) {
    throw std::runtime_error("cannot make an import table entry writable (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  *entry = value;
  ::VirtualProtect(entry, sizeof(*entry), protection, &protection);
}

std::string moduleFileName(HMODULE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  const DWORD length =
      ::GetModuleFileNameW(handle, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::filesystem::path(buffer.substr(0, length)).filename().string();
}

// Walks the import table of the loaded image at `handle` and points every clock import at the
// host's own function.
RedirectedModule redirect(HMODULE handle) {
  RedirectedModule module{handle, 1, moduleFileName(handle), {}, {}};
  auto* base = reinterpret_cast<BYTE*>(handle);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // In a loaded image the header's addresses are offsets from its base, so adding `base` is all it
  // takes to follow them.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // No import table: the module is still listed, with no slots, and `problemWith` then reports
  // that its clock cannot be set.
  if (imports.VirtualAddress == 0) return module;
  for (auto* library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    const std::string dll = reinterpret_cast<const char*>(base + library->Name);
    if (library->OriginalFirstThunk == 0) {
      // Bound without a name table: what it imports cannot be told.
      module.unredirected.push_back("the imports of " + dll + " (no name table)");
      continue;
    }
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    // Two arrays run in step: `names` still says which function was imported, while the loader has
    // overwritten `entries` with addresses. Both pointers must advance together, or a replacement
    // would land on another function's entry.
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      // An import by ordinal holds a number where the others hold the offset of a name, so it has
      // to be skipped before that offset is followed.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(byName->Name);
      if (const Replacement* replacement = replacementFor(name)) {
        auto* entry = reinterpret_cast<ULONG_PTR*>(&entries->u1.Function);
        const ULONG_PTR original = *entry;
        try {
          writeEntry(entry, reinterpret_cast<ULONG_PTR>(replacement->function));
        } catch (...) {
          // All or nothing: a module half on the host's clock would read two times.
          for (const Slot& slot : module.slots) writeEntry(slot.entry, slot.original);
          throw;
        }
        // Added only after the write succeeded, so the rollback above touches just the entries
        // that were changed.
        module.slots.push_back({entry, original, name});
      } else if (isForeignClock(name)) {
        module.unredirected.push_back(std::string(name) + " from " + dll);
      }
    }
  }
  return module;
}

// What the module reads through the import `slot`, or nothing for an import that is no clock.
std::optional<std::int64_t> readThrough(const Slot& slot) {
  // Calls whatever the entry holds now, not the host's function directly, so the check takes the
  // same path as the module's own code.
  void* function = reinterpret_cast<void*>(*slot.entry);
  FILETIME time{};
  if (slot.name == "GetSystemTimeAsFileTime" || slot.name == "GetSystemTimePreciseAsFileTime") {
    reinterpret_cast<FileTimeFn>(function)(&time);
  } else if (slot.name == "GetSystemTime") {
    SYSTEMTIME utc{};
    reinterpret_cast<SystemTimeFn>(function)(&utc);
    ::SystemTimeToFileTime(&utc, &time);
  } else if (slot.name == "GetLocalTime") {
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    reinterpret_cast<SystemTimeFn>(function)(&local);
    ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc);
    ::SystemTimeToFileTime(&utc, &time);
  } else {
    return std::nullopt;
  }
  return toUnixSeconds(time);
}

// The problem with one module, or empty.
std::string problemWith(const RedirectedModule& module, std::int64_t unixSeconds) {
  // Sources that are not redirected come first: matching reads elsewhere would prove nothing while
  // the module has another way to the real time.
  const std::string name = "module " + module.file;
  if (!module.unredirected.empty()) {
    std::string list;
    for (const std::string& what : module.unredirected) list += (list.empty() ? "" : ", ") + what;
    return name + " can read the clock through " + list + ", which the host does not redirect";
  }
  // Tells a module whose reads all match from one that gave no read at all; both leave the loop
  // without a mismatch.
  bool readsClock = false;
  for (const Slot& slot : module.slots) {
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> reads;
    if (slot.name == "GetProcAddress") {
      // What a lookup by name gives the module, as its runtime does it.
      const auto lookup = reinterpret_cast<LookupFn>(*slot.entry);
      const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
      for (const char* function : {"GetSystemTimePreciseAsFileTime", "GetSystemTimeAsFileTime"}) {
        const FARPROC found = lookup(kernel, function);
        // The precise function is missing before Windows 8; the older one is still tried.
        if (!found) continue;
        FILETIME time{};
        reinterpret_cast<FileTimeFn>(reinterpret_cast<void*>(found))(&time);
        reads.emplace_back(std::string(function) + " looked up by name", toUnixSeconds(time));
      }
    } else {
      reads.emplace_back(slot.name, readThrough(slot));
    }
    for (const auto& [through, seconds] : reads) {
      if (!seconds) continue;
      readsClock = true;
      // Compared to the exact second, so the answer is steady only while the clock is frozen.
      if (*seconds != unixSeconds) {
        return detail::clockDidNotFollow(
            unixSeconds, name + " reads " + std::to_string(*seconds) + " through " + through);
      }
    }
  }
  if (!readsClock) {
    std::string list;
    for (const Replacement& replacement : kReplacements) {
      // Left out of the message because it is a way to reach a clock, not a clock.
      if (std::strcmp(replacement.name, "GetProcAddress") == 0) continue;
      list += (list.empty() ? "" : ", ") + std::string(replacement.name);
    }
    return name + " imports none of the clock functions the host redirects (" + list +
           "), so its clock cannot be set";
  }
  return "";
}

}  // namespace

void setModuleClock(std::optional<std::int64_t> unixSeconds) {
  if (!unixSeconds) {
    frozen = false;
    return;
  }
  // Checked before either atomic is stored, so a refused time leaves the clock as it was.
  if (*unixSeconds < kEarliestFileTime) {
    throw std::runtime_error("cannot set the clock to " + isoText(*unixSeconds) +
                             ": a Windows clock starts at 1601-01-01T00:00:00Z");
  }
  // Seconds before the flag: in the other order, a module reading between the two stores would get
  // the second of an earlier freeze.
  frozenSeconds = *unixSeconds;
  frozen = true;
}

// Works on copies taken under the lock, so the clock reads below run with it released. The result
// is the first problem found, and is empty when no module is loaded.
std::string moduleClockProblem(std::int64_t unixSeconds) {
  std::vector<RedirectedModule> modules;
  std::vector<std::string> lookups;
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    modules = redirectedModules();
    lookups = foreignLookups();
  }
  if (!lookups.empty()) {
    std::string list;
    for (const std::string& name : lookups) list += (list.empty() ? "" : ", ") + name;
    return "module code looked up " + list + " by name, which the host does not redirect";
  }
  // Keeps this thread's reads and lookups out of the records, so checking the clock does not
  // change what `clockCalls` returns.
  checking = true;
  std::string problem;
  for (const RedirectedModule& module : modules) {
    problem = problemWith(module, unixSeconds);
    if (!problem.empty()) break;
  }
  checking = false;
  return problem;
}

std::vector<std::string> clockCalls() {
  std::lock_guard<std::mutex> lock(stateMutex());
  return callRecord();
}

// Also forgets the lookups of clocks the host does not redirect, so `moduleClockProblem` stops
// reporting those made before this call.
void clearClockCalls() {
  std::lock_guard<std::mutex> lock(stateMutex());
  callRecord().clear();
  foreignLookups().clear();
}

namespace detail {

void redirectModuleClock(void* handle) {
  const auto module = static_cast<HMODULE>(handle);
  std::lock_guard<std::mutex> lock(stateMutex());
  auto& modules = redirectedModules();
  // The loader hands out one image per file: a second open of it is already redirected.
  for (RedirectedModule& loaded : modules) {
    if (loaded.handle == module) {
      ++loaded.opens;
      return;
    }
  }
  // `redirect` runs no module code, so the lock may be held across it. If it throws, nothing is
  // added to the list.
  modules.push_back(redirect(module));
}

void restoreModuleClock(void* handle) {
  const auto module = static_cast<HMODULE>(handle);
  std::lock_guard<std::mutex> lock(stateMutex());
  auto& modules = redirectedModules();
  for (auto it = modules.begin(); it != modules.end(); ++it) {
    if (it->handle != module) continue;
    // With two opens, the first restore brings the count to 1 and leaves the host's clock in
    // place; the second brings it to 0 and goes on to write the originals back, which needs the
    // image still mapped.
    if (--it->opens > 0) return;
    for (const Slot& slot : it->slots) writeEntry(slot.entry, slot.original);
    // Erasing invalidates the iterator, hence the return straight after. A handle that is not in
    // the list falls out of the loop with nothing changed.
    modules.erase(it);
    return;
  }
}

}  // namespace detail

// Built once from the table, so GetProcAddress is in the list beside the clock functions.
const std::vector<std::string>& redirectedClockFunctions() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Replacement& replacement : kReplacements) list.emplace_back(replacement.name);
    return list;
  }();
  return names;
}

}  // namespace simhost
