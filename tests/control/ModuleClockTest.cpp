// The clock the host sets for the modules it loads: what the built module reads, on every path
// by which modules come and go. On Windows that is the import redirection of PluginModule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "simhost/ModuleClock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace events = testsupport::events;
namespace lines = testsupport::lines;
using testsupport::kShutdownTime;

fs::path scratchFolder(const std::string& name) {
  const char* scratch = std::getenv("TEST_SCRATCH");
  if (!scratch) throw std::runtime_error("TEST_SCRATCH is not set: run this test through CTest");
  const fs::path folder = fs::path(scratch) / name;
  fs::remove_all(folder);
  fs::create_directories(folder / "data");
  return folder;
}

// The built module under a second file name: the loader maps it as another module.
fs::path moduleCopy() {
  const fs::path built = BARTERQUILL_MODULE;
  const fs::path copy = scratchFolder("copy") / ("Copy-" + built.filename().string());
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  return copy;
}

// One module's turn: opened, clock frozen at `loadAt`, the plugin loaded, the example trade
// sent at `loadAt + 90`, everything released again. Returns the console lines and the trade
// files, which show the time the module read.
struct Outcome {
  std::vector<std::string> console;
  std::vector<std::string> files;
};

Outcome runTurn(const fs::path& module, std::int64_t loadAt, const std::string& folderName) {
  const fs::path host = scratchFolder(folderName);
  simhost::world().reset();
  simhost::world().setHostFolder(host);
  simhost::world().setLocalPlayer({"local-id-text", "local-str-text"});
  std::string error;
  auto opened = simhost::PluginModule::open(module, error);
  if (!opened) throw std::runtime_error(error);
  testsupport::setClock(loadAt);
  {
    simhost::PluginHost pluginHost(*opened);
    pluginHost.load();
    const std::uintptr_t lobby = simhost::world().addTrade(testsupport::exampleTrade());
    simhost::world().setOpenTrade(lobby);
    simhost::world().fire(events::kAccept, lobby);
    simhost::world().fire(events::kProductUpdate, lobby);
    testsupport::setClock(loadAt + 90);
    simhost::world().fire(events::kVerify, lobby);
  }
  Outcome outcome{simhost::world().console(), testsupport::filesIn(host / "data" / "Barterquill")};
  simhost::world().reset();
  return outcome;
}

Outcome traded(std::int64_t endTime) {
  return {{"(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!",
           "(LogTrade) Logged to file: TradeDate_" + std::to_string(endTime) + ".json"},
          {"TradeDate_" + std::to_string(endTime) + ".json"}};
}

Outcome refused() { return {{lines::kRefusal}, {}}; }

struct Turn {
  bool copy;  // the built module under another name, else the built module
  std::int64_t loadAt;
  Outcome expected;
};

struct Case {
  const char* name;
  std::vector<Turn> turns;
};

TEST(ModuleClock, EachModuleReadsTheClockTheHostSets) {
  const Case kCases[] = {
      {"one module", {{false, 1700000000, traded(1700000090)}}},
      {"the last second before the shutdown",
       {{false, kShutdownTime - 1, traded(kShutdownTime + 89)}}},
      {"at the shutdown", {{false, kShutdownTime, refused()}}},
      {"before 1970", {{false, -1000, refused()}}},
      {"unloaded and loaded again",
       {{false, 1700000000, traded(1700000090)},
        {false, kShutdownTime, refused()},
        {false, 1700000500, traded(1700000590)}}},
      {"two modules one after the other",
       {{false, 1700000000, traded(1700000090)}, {true, 1700001000, traded(1700001090)}}},
      {"the second module past the shutdown",
       {{true, 1700000000, traded(1700000090)}, {false, kShutdownTime + 1, refused()}}},
  };
  const fs::path copy = moduleCopy();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int index = 0;
    for (const Turn& turn : c.turns) {
      SCOPED_TRACE("turn " + std::to_string(++index));
      const Outcome outcome = runTurn(turn.copy ? copy : fs::path(BARTERQUILL_MODULE), turn.loadAt,
                                      "turn" + std::to_string(index));
      EXPECT_EQ(outcome.console, turn.expected.console);
      EXPECT_EQ(outcome.files, turn.expected.files);
    }
  }
}

TEST(ModuleClock, RealClockAgainAfterAFrozenOne) {
  testsupport::setClock(1700000000);
  simhost::setModuleClock(std::nullopt);
  const fs::path host = scratchFolder("real");
  simhost::world().reset();
  simhost::world().setHostFolder(host);
  std::string error;
  auto module = simhost::PluginModule::open(BARTERQUILL_MODULE, error);
  ASSERT_TRUE(module) << error;
  {
    simhost::PluginHost pluginHost(*module);
    pluginHost.load();
  }
  // Today lies past the shutdown time.
  EXPECT_EQ(simhost::world().console(), std::vector<std::string>{lines::kRefusal});
  simhost::world().reset();
}

#if defined(_WIN32)

// The clock functions this build's runtime calls, found by running it: the host must redirect
// each, and a runtime that starts calling another one shows up here first.
TEST(ModuleClock, RuntimeReadsTheClockOnlyThroughRedirectedFunctions) {
  simhost::clearClockCalls();
  runTurn(BARTERQUILL_MODULE, 1700000000, "calls");
  const std::vector<std::string> calls = simhost::clockCalls();
  std::string seen;
  for (const std::string& call : calls) seen += call + "; ";
  RecordProperty("clock_calls", seen);
  ASSERT_FALSE(calls.empty()) << "the module read its clock through none of the host's functions";
#if defined(__MINGW32__)
  // MinGW's runtime (winpthreads' clock_gettime) looks the precise clock up by name, then calls
  // what it got; the imported GetSystemTimeAsFileTime serves only its start-up.
  EXPECT_EQ(calls, (std::vector<std::string>{"GetSystemTimePreciseAsFileTime (looked up by name)",
                                             "GetSystemTimePreciseAsFileTime"}));
#else
  const auto& redirected = simhost::redirectedClockFunctions();
  for (const std::string& call : calls) {
    const std::string name = call.substr(0, call.find(' '));
    EXPECT_NE(std::find(redirected.begin(), redirected.end(), name), redirected.end()) << call;
  }
#endif
}

// The import address table entry of `function` in the loaded image `module`, or null.
void* importEntry(HMODULE module, const char* function) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    const auto* entries = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::string(reinterpret_cast<const char*>(byName->Name)) == function) {
        return reinterpret_cast<void*>(entries->u1.Function);
      }
    }
  }
  return nullptr;
}

TEST(ModuleClock, ImportsAreRestoredBeforeTheModuleIsUnloaded) {
  // Held by the test too, so the image stays mapped after the host lets it go.
  const HMODULE held = LoadLibraryW(fs::path(BARTERQUILL_MODULE).c_str());
  ASSERT_NE(held, nullptr);
  void* const real = reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimeAsFileTime"));
  ASSERT_EQ(importEntry(held, "GetSystemTimeAsFileTime"), real) << "redirected before the host";
  {
    std::string error;
    auto module = simhost::PluginModule::open(BARTERQUILL_MODULE, error);
    ASSERT_TRUE(module) << error;
    EXPECT_NE(importEntry(held, "GetSystemTimeAsFileTime"), real) << "not redirected";
    auto again = simhost::PluginModule::open(BARTERQUILL_MODULE, error);
    ASSERT_TRUE(again) << error;
    again.reset();
    EXPECT_NE(importEntry(held, "GetSystemTimeAsFileTime"), real)
        << "restored while the host still holds the module";
  }
  EXPECT_EQ(importEntry(held, "GetSystemTimeAsFileTime"), real);
  FreeLibrary(held);
}

TEST(ModuleClock, ModuleReadingTheNativeClockIsNamed) {
  std::string error;
  auto module = simhost::PluginModule::open(NATIVE_CLOCK_MODULE, error);
  ASSERT_TRUE(module) << error;
  simhost::setModuleClock(1700000000);
  EXPECT_EQ(simhost::moduleClockProblem(1700000000),
            "module NativeClockPlugin.dll can read the clock through NtQuerySystemTime from "
            "ntdll.dll, which the host does not redirect");
}

TEST(ModuleClock, WindowsClockStartsIn1601) {
  EXPECT_NO_THROW(simhost::setModuleClock(-11644473600));
  EXPECT_THROW(simhost::setModuleClock(-11644473601), std::runtime_error);
}

#endif

}  // namespace
