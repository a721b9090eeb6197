// Drives the module, linked in with a clock of our own, through the simulated host with an
// arbitrary sequence of actions decoded from the input: load and unload, trades with any texts,
// the seven game events with and without a caller, the clock, host faults and the disk. After
// every action it checks what must hold whatever happened, and aborts on the first violation.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Barterquill.h"
#include "Clock.h"
#include "Export.h"
#include "GameTexts.h"
#include "simhost/World.h"

#if defined(_WIN32)
#include <process.h>
#define FUZZ_PID _getpid()
#else
#include <unistd.h>
#define FUZZ_PID getpid()
#endif

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::int64_t fuzzClock = 1700000000;

}  // namespace

// The module's clock, set by the input instead of read from the system.
std::int64_t barterquill::currentUnixTime() { return fuzzClock; }

namespace {

constexpr std::int64_t kShutdownTime = 1701860766;
constexpr std::int64_t kRunningTime = 1700000000;

enum class Handler { kAccept, kUpdate, kCancel, kVerify };

struct HookedEvent {
  const char* name;
  Handler handler;
};

// In the order the plugin hooks them.
constexpr HookedEvent kEvents[] = {
    {"Function TAGame.GFxData_TradeLobby_TA.GetRemotePlayerName", Handler::kAccept},
    {"Function TAGame.GFxData_PartyMemberProfile_TA.OnRemoved", Handler::kCancel},
    {"Function TAGame.GFxData_TradeLobby_TA.HandleTradeProductUpdate", Handler::kUpdate},
    {"Function TAGame.GFxData_TradeLobby_TA.HandleTradeCurrencyUpdate", Handler::kUpdate},
    {"Function TAGame.GFxData_TradeLobby_TA.SetTransactionQuantity", Handler::kUpdate},
    {"Function TAGame.GFxData_TradeLobby_TA.HandleTradePlayerError", Handler::kCancel},
    {"Function TAGame.__OnlineGameParty_TA__SendTradeToBackEnd_0x1."
     "__OnlineGameParty_TA__SendTradeToBackEnd_0x1",
     Handler::kVerify},
};
constexpr std::size_t kEventCount = std::size(kEvents);

constexpr const char* kOperations[] = {
    "UnrealStringWrapper::ToString",
    "UniqueIDWrapper::GetIdString",
    "UniqueIDWrapper::str",
    "OnlineProductWrapper::operator bool",
    "OnlineProductWrapper::GetLongLabel",
    "OnlineProductWrapper::GetInstanceIDV2",
    "ArrayWrapper::Count",
    "ArrayWrapper::Get",
    "ActorWrapper::ActorWrapper",
    "ActorWrapper::operator bool",
    "TradeWrapper::TradeWrapper",
    "TradeWrapper::operator bool",
    "TradeWrapper::GetTradingPlayer",
    "TradeWrapper::GetSendingProducts",
    "TradeWrapper::GetReceivingProducts",
    "TradeWrapper::GetSendingCurrency",
    "TradeWrapper::GetReceivingCurrency",
    "TradeWrapper::GetTradeGuid",
    "ItemsWrapper::GetTradeWrapper",
    "CVarManagerWrapper::log",
    "GameWrapper::HookEventWithCaller",
    "GameWrapper::UnhookEvent",
    "GameWrapper::GetBakkesModPath",
    "GameWrapper::GetUniqueID",
    "GameWrapper::GetItemsWrapper",
};

using testsupport::lines::kInvalidGuid;
using testsupport::lines::kInvalidWrapper;
using testsupport::lines::kNoFolder;
using testsupport::lines::kRefusal;

// What the run has tried so far; printed when the process ends.
struct Totals {
  long inputs = 0;
  long actions = 0;
  long events = 0;
  long faults = 0;
  long badTexts = 0;
  long invalidProducts = 0;
  long oddCallers = 0;
  long oddClocks = 0;
  long tradesWritten = 0;
  long errorLines = 0;
};
Totals totals;

[[noreturn]] void violated(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  const auto& console = simhost::world().console();
  std::fprintf(stderr, "console (%zu lines):\n", console.size());
  for (const std::string& line : console) std::fprintf(stderr, "  %s\n", line.c_str());
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(condition, what)                                      \
  do {                                                                   \
    if (!(condition)) violated(std::string(#condition) + ": " + (what)); \
  } while (0)

// Reads the input front to back; past its end every read gives zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  std::uint64_t u64() { return std::uint64_t{u32()} << 32 | u32(); }
  // A length byte, then that many bytes as they are. Lengths from 200 on take a second byte,
  // for texts of up to 14 KiB.
  std::string text() {
    std::size_t length = byte();
    if (length >= 200) length = (length - 200) * 256 + byte();
    length = std::min(length, size_ - std::min(pos_, size_));
    std::string result(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return result;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      point = lead & 0x07u;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3Fu);
    }
    constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

void noteText(std::string_view text) {
  const bool odd =
      text.size() > 256 || !validUtf8(text) || std::any_of(text.begin(), text.end(), [](char ch) {
        return ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20;
      });
  if (odd) ++totals.badTexts;
}

// Each byte as the code point of the same value, so that any bytes read as valid UTF-8 and
// the JSON structure, which is all ASCII, stays as it is.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | byte >> 6));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// The inverse of latin1ToUtf8 on every string of `value`.
std::optional<std::string> utf8ToLatin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(text[i]);
    } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
      out.push_back(
          static_cast<char>((byte & 0x03) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      return std::nullopt;  // a code point above 0xFF came from a \u escape: not ours
    }
  }
  return out;
}

bool bytesFromLatin1(json& value) {
  if (value.is_string()) {
    auto bytes = utf8ToLatin1(value.get_ref<const std::string&>());
    if (!bytes) return false;
    value = *bytes;
    return true;
  }
  if (value.is_structured()) {
    for (auto& element : value) {
      if (!bytesFromLatin1(element)) return false;
    }
  }
  return true;
}

std::string show(const json& value) {
  return value.dump(1, '\t', false, json::error_handler_t::replace);
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string decimal(std::int64_t value) { return std::to_string(value); }
std::string udecimal(std::uint64_t value) { return std::to_string(value); }

std::string guidText(const std::array<std::uint32_t, 4>& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", guid[0], guid[1], guid[2], guid[3]);
  return text;
}

// Counts the elements of a list field: runs of a JSON string and ", ". -1 when malformed.
long countElements(std::string_view list) {
  long count = 0;
  std::size_t i = 0;
  while (i < list.size()) {
    if (list[i] != '"') return -1;
    ++i;
    while (i < list.size() && list[i] != '"') i += list[i] == '\\' ? 2 : 1;
    if (i + 3 > list.size() || list.compare(i, 3, "\", ") != 0) return -1;
    i += 3;
    ++count;
  }
  return count;
}

struct Run {
  fs::path host;
  fs::path dataFolder;
  std::shared_ptr<CVarManagerWrapper> console = std::make_shared<CVarManagerWrapper>();
  std::shared_ptr<GameWrapper> game = std::make_shared<GameWrapper>();
  Barterquill* plugin = nullptr;

  simhost::PlayerId localPlayer;
  std::map<std::uintptr_t, simhost::Trade> trades;  // every trade object the host holds

  // What the record must hold between events.
  bool watching = false;
  std::uint64_t start = 0;
  std::array<std::uint32_t, 4> guid{};

  // What the data folder must hold: our trade files, and what we put there ourselves.
  std::map<std::string, json> files;
  std::map<std::string, std::optional<std::string>> foreign;  // name → file content, or folder
  std::set<std::string> fullDisks;  // links to /dev/full where a trade file is built

  const simhost::Trade* trade(std::uintptr_t address) const {
    auto it = trades.find(address);
    return it == trades.end() ? nullptr : &it->second;
  }
};

fs::path scratchRoot() {
  static const fs::path root = [] {
    const char* dir = std::getenv("BARTERQUILL_FUZZ_DIR");
    fs::path base = dir ? fs::path(dir) : fs::temp_directory_path();
    return base / ("barterquill-fuzz-" + std::to_string(FUZZ_PID));
  }();
  return root;
}

void setUpHost(Run& run) {
  simhost::World& world = simhost::world();
  world.reset();
  world.setHostFolder(run.host);
  world.setLocalPlayer(run.localPlayer);
  world.recordCalls(true);
  run.trades.clear();
}

// ---- What must hold after every action. ----

void checkHandles(const Run& run) {
  simhost::World& world = simhost::world();
  FUZZ_CHECK(world.overReleases() == 0, "a handle was released twice");
  simhost::HandleCounts expected{};
  if (run.plugin) expected[static_cast<int>(pluginsdk::HandleKind::kUniqueId)] = 1;
  if (world.liveHandles() != expected) {
    std::string live;
    for (int kind = 0; kind < pluginsdk::kHandleKindCount; ++kind) {
      live += std::string(simhost::handleKindName(static_cast<pluginsdk::HandleKind>(kind))) + "=" +
              std::to_string(world.liveHandles()[kind]) + " ";
    }
    violated("handles alive beyond the record's: " + live);
  }
}

void checkRecord(const Run& run) {
  if (!run.plugin) return;
  const Barterquill& p = *run.plugin;
  const TradeRecord& r = p.tradeRecord;
  FUZZ_CHECK(p.tradeInProgress == run.watching, "tradeInProgress");
  FUZZ_CHECK(r.TradeStartEpoch == run.start,
             udecimal(r.TradeStartEpoch) + " vs " + udecimal(run.start));
  const std::array<std::uint32_t, 4> held = {
      static_cast<std::uint32_t>(r.TradeGuid.A), static_cast<std::uint32_t>(r.TradeGuid.B),
      static_cast<std::uint32_t>(r.TradeGuid.C), static_cast<std::uint32_t>(r.TradeGuid.D)};
  FUZZ_CHECK(held == run.guid, guidText(held) + " vs " + guidText(run.guid));
  // Outside a completion everything else keeps its reset value.
  FUZZ_CHECK(r.RemotePlayer.memoryAddress == 0, "RemotePlayer");
  FUZZ_CHECK(r.LocalProducts.empty() && r.LocalInstances.empty(), "local lists");
  FUZZ_CHECK(r.RemoteProducts.empty() && r.RemoteInstances.empty(), "remote lists");
  FUZZ_CHECK(r.LocalCurrencyId == -1 && r.LocalCurrencyAmount == 0, "local currency");
  FUZZ_CHECK(r.RemoteCurrencyId == -1 && r.RemoteCurrencyAmount == 0, "remote currency");
  FUZZ_CHECK(r.TradeGuidFormat == EGuidFormats::Digits, "TradeGuidFormat");
  FUZZ_CHECK(r.TradeEndEpoch == 0, "TradeEndEpoch");
}

// Every file of the data folder is one we expect, with exactly the trades we expect in it.
void checkFolder(const Run& run) {
  std::error_code ec;
  if (!fs::is_directory(run.dataFolder, ec)) {
    FUZZ_CHECK(run.files.empty(), "trade files expected in a folder that is gone");
    return;
  }
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(run.dataFolder, ec)) {
    present.push_back(entry.path().filename().string());
  }
  FUZZ_CHECK(!ec, "the data folder cannot be listed");
  for (const std::string& name : present) {
    const fs::path path = run.dataFolder / name;
    if (run.fullDisks.count(name) != 0) {
      FUZZ_CHECK(fs::is_symlink(path), "a link not ours was changed: " + name);
      continue;
    }
    if (auto it = run.foreign.find(name); it != run.foreign.end()) {
      if (it->second) {
        FUZZ_CHECK(fs::is_regular_file(path) && readBytes(path) == *it->second,
                   "a file not ours was changed: " + name);
      } else {
        FUZZ_CHECK(fs::is_directory(path), "a folder not ours was changed: " + name);
      }
      continue;
    }
    auto it = run.files.find(name);
    FUZZ_CHECK(it != run.files.end(), "unexpected file in the data folder: " + name);
    const std::string bytes = readBytes(path);
    json parsed = json::parse(latin1ToUtf8(bytes), nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded(), name + " is no JSON:\n" + bytes);
    FUZZ_CHECK(bytesFromLatin1(parsed), name + " holds a \\u escape above 0xFF");
    FUZZ_CHECK(parsed == it->second,
               name + " differs.\nexpected:\n" + show(it->second) + "\nfound:\n" + show(parsed));
    if (validUtf8(bytes)) {
      // With UTF-8 texts the file is JSON as a strict reader takes it.
      const json strict = json::parse(bytes, nullptr, false);
      FUZZ_CHECK(!strict.is_discarded() && strict == it->second, name + " fails a strict reader");
    }
  }
  for (const auto& [name, trades] : run.files) {
    FUZZ_CHECK(std::find(present.begin(), present.end(), name) != present.end(),
               "trade file lost: " + name);
  }
}

// ---- The trade as the file must show it. ----

void addSide(json& object, const char* side, const std::vector<simhost::Product>& products,
             const std::vector<simhost::Currency>& currency) {
  json labels = json::array();
  json instances = json::array();
  for (const simhost::Product& product : products) {
    if (!product.valid) continue;
    labels.push_back(product.label);
    instances.push_back(udecimal(product.lowerBits) + "-" + udecimal(product.upperBits));
  }
  if (labels.empty()) labels.push_back("");
  if (instances.empty()) instances.push_back("");
  const std::string name = side;
  object[name + "Products"] = labels;
  object[name + "Instances"] = instances;
  object[name + "CurrencyId"] = currency.empty() ? -1 : currency.front().id;
  object[name + "CurrencyAmount"] = currency.empty() ? 0 : currency.front().amount;
}

json expectedObject(const Run& run, const simhost::Trade& trade) {
  json object = json::object();
  object["LocalPlayer"] = run.localPlayer.idString;
  addSide(object, "Local", trade.sending, trade.sendingCurrency);
  object["RemotePlayer"] = trade.partner.str;
  addSide(object, "Remote", trade.receiving, trade.receivingCurrency);
  object["TradeGuid"] = guidText(run.guid);
  object["TradeGuidFormat"] = "EGuidFormats::UniqueObjectGuid";
  object["TradeStartEpoch"] = udecimal(run.start);
  object["TradeEndEpoch"] = udecimal(static_cast<std::uint64_t>(fuzzClock));
  return object;
}

long validCount(const std::vector<simhost::Product>& products) {
  return std::count_if(products.begin(), products.end(),
                       [](const simhost::Product& p) { return p.valid; });
}

// What one completion with a usable trade does to the console and the data folder.
struct Completion {
  std::string line;
  std::string fileName;
  std::optional<json> fileAfter;  // the file as it must be once written; none: nothing written
  bool fullDisk = false;          // the file is built on /dev/full
};

Completion predictCompletion(const Run& run, const simhost::Trade& trade) {
  Completion c;
  if (run.guid == std::array<std::uint32_t, 4>{}) {
    c.line = kInvalidGuid;
    return c;
  }
  std::error_code ec;
  const bool folderThere = fs::exists(run.dataFolder, ec);
  FUZZ_CHECK(!ec, "the fuzzer's own folder test failed");
  if (!folderThere && !fs::is_directory(run.host / "data")) {
    c.line = kNoFolder;
    return c;
  }
  c.fileName = "TradeDate_" + decimal(fuzzClock) + ".json";
  const std::string failed = "(LogTrade) Error: Failed to write trade file " + c.fileName + "!";
  const fs::path target = run.dataFolder / c.fileName;
  if (folderThere && !fs::is_directory(run.dataFolder)) {
    c.line = failed;
    return c;
  }
  auto it = run.files.find(c.fileName);
  if (fs::exists(target) && it == run.files.end()) {
    c.line = failed;  // not ours: left as it is
    return c;
  }
  if (run.fullDisks.count(c.fileName + ".partial") != 0) {
    c.line = failed;
    c.fullDisk = true;
    return c;
  }
  json file = it == run.files.end() ? json::array() : it->second;
  file.push_back(expectedObject(run, trade));
  c.fileAfter = std::move(file);
  c.line = "(LogTrade) Logged to file: " + c.fileName;
  return c;
}

// ---- Actions. ----

struct Step {
  std::size_t firstLine;
  std::size_t firstCall;
  long faultsBefore;
};

Step beginStep() {
  const simhost::World& world = simhost::world();
  return Step{world.console().size(), world.calls().size(), world.faultsFired()};
}

std::vector<std::string> linesSince(const Step& step) {
  const auto& console = simhost::world().console();
  return std::vector<std::string>(console.begin() + static_cast<std::ptrdiff_t>(step.firstLine),
                                  console.end());
}

std::vector<std::string> callsSince(const Step& step) {
  const auto& calls = simhost::world().calls();
  return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(step.firstCall),
                                  calls.end());
}

long faultsSince(const Step& step) {
  const long fired = simhost::world().faultsFired() - step.faultsBefore;
  totals.faults += fired;
  return fired;
}

bool isFailureOf(const std::string& line, std::string_view handler) {
  const std::string prefix = "(" + std::string(handler) + ") Error: simulated failure in ";
  return line.rfind(prefix, 0) == 0;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Fewer lines than log calls: the console itself failed, so a report could not get through.
bool consoleFailed(const std::vector<std::string>& calls, const std::vector<std::string>& lines) {
  return std::count(calls.begin(), calls.end(), "CVarManagerWrapper::log") >
         static_cast<long>(lines.size());
}

void load(Run& run) {
  if (run.plugin) return;
  const Step step = beginStep();
  auto* holder =
      reinterpret_cast<std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>*>(getPlugin());
  FUZZ_CHECK(holder && holder->get(), "getPlugin gave no object");
  run.plugin = static_cast<Barterquill*>(holder->get());
  run.plugin->cvarManager = run.console;
  run.plugin->gameWrapper = run.game;
  run.plugin->onLoad();
  run.watching = false;
  run.start = 0;
  run.guid = {};

  const auto lines = linesSince(step);
  const long faults = faultsSince(step);
  const auto hooked = simhost::world().hookedEvents();
  FUZZ_CHECK(hooked.size() <= kEventCount, "too many hooks");
  for (std::size_t i = 0; i < hooked.size(); ++i) {
    FUZZ_CHECK(hooked[i] == kEvents[i].name, "hooks out of order");
  }
  const bool refused = static_cast<std::uint64_t>(fuzzClock) >= kShutdownTime;
  if (faults == 0) {
    if (refused) {
      FUZZ_CHECK(lines == std::vector<std::string>{kRefusal}, "refusal line");
      FUZZ_CHECK(hooked.empty(), "a refused plugin hooked events");
      FUZZ_CHECK(run.plugin->dataFolder.empty(), "a refused plugin has a data folder");
    } else {
      FUZZ_CHECK(lines.empty(), "onLoad logged");
      FUZZ_CHECK(hooked.size() == kEventCount, "not every event hooked");
      FUZZ_CHECK(run.plugin->dataFolder == run.dataFolder, "data folder");
    }
  } else {
    FUZZ_CHECK(lines.size() <= 1, "more than one line for a failed start");
    FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "onLoad"), lines[0]);
    FUZZ_CHECK(!refused || hooked.empty(), "a refused plugin hooked events");
  }
}

void unload(Run& run) {
  if (!run.plugin) return;
  const Step step = beginStep();
  run.plugin->onUnload();
  deleteMe();
  run.plugin = nullptr;

  const auto lines = linesSince(step);
  const long faults = faultsSince(step);
  const auto left = simhost::world().hookedEvents();
  for (const std::string& line : lines) {
    FUZZ_CHECK(line == "(onUnload) Error: simulated failure in GameWrapper::UnhookEvent", line);
  }
  FUZZ_CHECK(static_cast<long>(left.size()) <= faults, "hooks left without a failed unhook");
  if (!left.empty()) {
    // The host drops a released plugin's hooks itself; a fresh host stands in for that.
    setUpHost(run);
  }
}

void fire(Run& run, std::size_t eventIndex, std::uintptr_t caller) {
  const HookedEvent& event = kEvents[eventIndex];
  const std::uintptr_t openTrade = simhost::world().openTrade();
  const simhost::Trade* callerTrade = run.trade(caller);
  const simhost::Trade* completed = run.trade(openTrade);
  std::optional<Completion> completion;
  if (run.plugin && event.handler == Handler::kVerify && completed) {
    completion = predictCompletion(run, *completed);
  }

  // The record while LogTrade reports: filled, with as many elements in each list of a side
  // as that side has usable items.
  bool recordSeen = false;
  simhost::world().setConsoleSink([&](const std::string& line) {
    if (line.rfind("(LogTrade)", 0) != 0 || !run.plugin || !completed) return;
    recordSeen = true;
    const TradeRecord& r = run.plugin->tradeRecord;
    const long localItems = validCount(completed->sending);
    const long remoteItems = validCount(completed->receiving);
    FUZZ_CHECK(countElements(r.LocalProducts) == localItems, r.LocalProducts);
    FUZZ_CHECK(countElements(r.LocalInstances) == localItems, r.LocalInstances);
    FUZZ_CHECK(countElements(r.RemoteProducts) == remoteItems, r.RemoteProducts);
    FUZZ_CHECK(countElements(r.RemoteInstances) == remoteItems, r.RemoteInstances);
  });
  const Step step = beginStep();
  const int ran = simhost::world().fire(event.name, caller);
  simhost::world().setConsoleSink(nullptr);
  ++totals.events;

  const auto lines = linesSince(step);
  const auto calls = callsSince(step);
  const long faults = faultsSince(step);
  const bool hooked = contains(simhost::world().hookedEvents(), event.name);
  FUZZ_CHECK(ran == (hooked ? 1 : 0), "the event ran " + std::to_string(ran) + " callbacks");
  if (ran == 0) {
    FUZZ_CHECK(lines.empty() && calls.empty(), "an unhooked event did something");
    return;
  }
  for (const std::string& line : lines) {
    if (line.find(") Error: ") != std::string::npos) ++totals.errorLines;
  }

  switch (event.handler) {
    case Handler::kAccept: {
      if (run.watching) {
        FUZZ_CHECK(lines.empty() && calls.empty(), "a second name request did something");
        break;
      }
      run.watching = true;
      run.start = static_cast<std::uint64_t>(fuzzClock);
      if (faults == 0) {
        const std::string partner = callerTrade ? callerTrade->partner.idString : "";
        FUZZ_CHECK(
            lines == std::vector<std::string>{"(TradeAccept) Monitoring trade with player \"" +
                                              partner + "\"!"},
            "monitoring line");
      } else {
        FUZZ_CHECK(lines.size() <= 1, "more than one line");
        FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "TradeAccept"), lines[0]);
      }
      break;
    }
    case Handler::kUpdate:
      if (faults == 0) {
        FUZZ_CHECK(lines.empty(), "an update logged");
        if (callerTrade) run.guid = callerTrade->guid;
      } else {
        FUZZ_CHECK(lines.size() <= 1, "more than one line");
        FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "TradeUpdate"), lines[0]);
      }
      break;
    case Handler::kCancel:
      FUZZ_CHECK(lines.empty() && calls.empty(), "a cancel did more than reset");
      run.watching = false;
      run.start = 0;
      run.guid = {};
      break;
    case Handler::kVerify: {
      if (!completed) {
        // No usable trade: one error line, and the record as it was.
        if (faults == 0) {
          FUZZ_CHECK(lines == std::vector<std::string>{kInvalidWrapper}, "invalid wrapper line");
        } else {
          FUZZ_CHECK(lines.size() <= 1, "more than one line");
          FUZZ_CHECK(lines.empty() || isFailureOf(lines[0], "TradeVerify"), lines[0]);
        }
        break;
      }
      FUZZ_CHECK(completion.has_value(), "no prediction for a completion");
      // Once the handler asked for the partner it had a usable trade: it ends reset, whatever
      // failed after that. A failure before that leaves the record as it was.
      const bool filling = contains(calls, "TradeWrapper::GetTradingPlayer");
      FUZZ_CHECK(faults > 0 || filling, "a usable trade was not completed");
      const bool reachedWriter = contains(calls, "UniqueIDWrapper::str");
      json writtenFile;
      bool written = false;
      if (completion->fileAfter) {
        const fs::path path = run.dataFolder / completion->fileName;
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
          json parsed = json::parse(latin1ToUtf8(readBytes(path)), nullptr, false);
          written =
              !parsed.is_discarded() && bytesFromLatin1(parsed) && parsed == *completion->fileAfter;
        }
      }
      const bool errorLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(") Error: ") != std::string::npos;
      });
      if (faults == 0) {
        FUZZ_CHECK(lines == std::vector<std::string>{completion->line},
                   "expected " + completion->line);
        FUZZ_CHECK(recordSeen, "LogTrade did not report");
        FUZZ_CHECK(written == completion->fileAfter.has_value(), "trade file");
      } else {
        for (const std::string& line : lines) {
          FUZZ_CHECK(line == completion->line || isFailureOf(line, "TradeVerify"), line);
        }
        FUZZ_CHECK(lines.size() <= 1, "more than one line");
        if (contains(lines, completion->line) && completion->fileAfter) {
          FUZZ_CHECK(written, "logged as written but not in the file");
        }
        if (completion->fileAfter && reachedWriter && !written) {
          FUZZ_CHECK(errorLine || consoleFailed(calls, lines), "trade lost without an error line");
        }
      }
      if (written) {
        run.files[completion->fileName] = *completion->fileAfter;
        ++totals.tradesWritten;
      }
      if (filling) {
        run.watching = false;
        run.start = 0;
        run.guid = {};
      }
      if (completion->fullDisk) {
        const std::string partial = completion->fileName + ".partial";
        std::error_code linkError;
        const bool linkThere = fs::exists(fs::symlink_status(run.dataFolder / partial, linkError));
        FUZZ_CHECK(!linkThere || !contains(lines, completion->line),
                   "a failed write left its partial file");
        if (!linkThere) run.fullDisks.erase(partial);
      }
      checkFolder(run);
      break;
    }
  }
}

simhost::Product product(Input& in) {
  simhost::Product p;
  p.valid = (in.byte() & 7) != 0;
  if (!p.valid) ++totals.invalidProducts;
  p.label = in.text();
  noteText(p.label);
  const std::uint8_t idShape = in.byte();
  p.lowerBits = idShape & 1 ? in.u64() : in.byte();
  p.upperBits = idShape & 2 ? in.u64() : in.byte();
  if (idShape & 4) p.lowerBits = ~std::uint64_t{0};
  return p;
}

std::vector<simhost::Currency> currencies(Input& in) {
  std::vector<simhost::Currency> list(in.byte() % 3);
  for (simhost::Currency& c : list) {
    c.id = static_cast<std::int32_t>(in.u32());
    c.amount = static_cast<std::int32_t>(in.u32());
  }
  return list;
}

void openTrade(Run& run, Input& in) {
  simhost::Trade trade;
  trade.partner.idString = in.text();
  trade.partner.str = in.text();
  noteText(trade.partner.idString);
  noteText(trade.partner.str);
  const std::uint8_t shape = in.byte();
  if (shape & 1) {
    for (std::uint32_t& part : trade.guid) part = in.u32();
  } else if (shape & 2) {
    trade.guid[shape >> 2 & 3] = in.byte();  // one nonzero part at most
  }
  trade.sending.resize(in.byte() % 5);
  for (simhost::Product& p : trade.sending) p = product(in);
  trade.receiving.resize(in.byte() % 5);
  for (simhost::Product& p : trade.receiving) p = product(in);
  trade.sendingCurrency = currencies(in);
  trade.receivingCurrency = currencies(in);
  const std::uintptr_t address = simhost::world().addTrade(trade);
  run.trades[address] = trade;
  if (shape & 0x80) simhost::world().setOpenTrade(address);
}

std::uintptr_t pickAddress(const Run& run, Input& in) {
  const std::uint8_t choice = in.byte();
  switch (choice % 4) {
    case 0:
      ++totals.oddCallers;
      return 0;
    case 1:
      return simhost::world().openTrade();
    case 2: {
      if (run.trades.empty()) return 0;
      auto it = run.trades.begin();
      std::advance(it, static_cast<std::ptrdiff_t>((choice >> 2) % run.trades.size()));
      return it->first;
    }
    default:
      ++totals.oddCallers;
      return static_cast<std::uintptr_t>(in.u64());  // most likely no object at all
  }
}

void setClock(Input& in) {
  const std::uint8_t choice = in.byte();
  switch (choice % 6) {
    case 0:
      fuzzClock = static_cast<std::int64_t>(in.u64());
      break;
    case 1:
      fuzzClock = kShutdownTime - 1;
      break;
    case 2:
      fuzzClock = kShutdownTime;
      break;
    case 3:
      fuzzClock = kShutdownTime + 1 + in.byte();
      break;
    case 4:
      fuzzClock = kRunningTime + (choice >> 3);
      break;
    default:
      fuzzClock = -1 - in.byte();
      break;
  }
  if (fuzzClock < 0 || fuzzClock >= kShutdownTime) ++totals.oddClocks;
}

void armFault(Input& in) {
  const std::uint8_t choice = in.byte();
  if (choice & 1) {
    simhost::world().failAtCall(1 + (choice >> 1) % 48);
  } else {
    simhost::world().failCall(kOperations[in.byte() % std::size(kOperations)],
                              1 + (choice >> 1) % 4);
  }
}

void changeDisk(Run& run, Input& in) {
  std::error_code ec;
  const std::string current = "TradeDate_" + decimal(fuzzClock) + ".json";
  switch (in.byte() % 7) {
    case 0:  // no data folder yet
      fs::remove_all(run.dataFolder, ec);
      run.files.clear();
      run.foreign.clear();
      run.fullDisks.clear();
      break;
    case 1:  // not even the host's data folder
      fs::remove_all(run.host / "data", ec);
      run.files.clear();
      run.foreign.clear();
      run.fullDisks.clear();
      break;
    case 2:  // a file where the data folder belongs
      fs::remove_all(run.dataFolder, ec);
      fs::create_directories(run.host / "data", ec);
      std::ofstream(run.dataFolder) << "not a folder";
      run.files.clear();
      run.foreign.clear();
      run.fullDisks.clear();
      break;
    case 3:  // a file not ours where this second's trade file goes
    case 4:  // a folder there
      if (!fs::is_directory(run.dataFolder) || fs::exists(run.dataFolder / current)) break;
      if (in.byte() & 1) {
        // Never shaped like a trade file, which the writer would take as its own and extend.
        const std::string content = "foreign " + in.text();
        std::ofstream(run.dataFolder / current, std::ios::binary) << content;
        run.foreign[current] = content;
      } else {
        fs::create_directory(run.dataFolder / current, ec);
        run.foreign[current] = std::nullopt;
      }
      break;
    case 5:  // a full disk where this second's trade file is built
#if !defined(_WIN32)
      if (fs::is_directory(run.dataFolder) &&
          !fs::exists(run.dataFolder / (current + ".partial"))) {
        fs::create_symlink("/dev/full", run.dataFolder / (current + ".partial"), ec);
        if (!ec) run.fullDisks.insert(current + ".partial");
      }
#endif
      break;
    default:  // the host's data folder back
      fs::create_directories(run.host / "data", ec);
      break;
  }
  checkFolder(run);
}

void runInput(const std::uint8_t* data, std::size_t size) {
  Run run;
  run.host = scratchRoot() / "host";
  run.dataFolder = run.host / "data" / "Barterquill";
  std::error_code ec;
  fs::remove_all(run.host, ec);
  fs::create_directories(run.host / "data", ec);
  FUZZ_CHECK(!ec, "cannot make the scratch folder " + run.host.string());
  fuzzClock = kRunningTime;

  Input in(data, size);
  run.localPlayer.idString = in.text();
  run.localPlayer.str = in.text();
  setUpHost(run);

  for (int action = 0; action < 64 && !in.done(); ++action) {
    ++totals.actions;
    switch (in.byte() % 10) {
      case 0:
        load(run);
        break;
      case 1:
        unload(run);
        break;
      case 2:
      case 3:
        openTrade(run, in);
        break;
      case 4:
        simhost::world().setOpenTrade(pickAddress(run, in));
        break;
      case 5:
      case 6: {
        const std::size_t event = in.byte() % kEventCount;
        fire(run, event, pickAddress(run, in));
        break;
      }
      case 7:
        setClock(in);
        break;
      case 8:
        armFault(in);
        break;
      default:
        changeDisk(run, in);
        break;
    }
    checkHandles(run);
    checkRecord(run);
  }
  unload(run);
  checkHandles(run);
  checkFolder(run);
  // Leave no callback or pending fault behind for the next input.
  simhost::world().reset();
  ++totals.inputs;
}

void printTotals() {
  std::fprintf(stderr,
               "fuzz totals: inputs %ld, actions %ld, events fired %ld, faults injected %ld, "
               "odd texts %ld, invalid products %ld, odd callers %ld, odd clocks %ld, trades "
               "written %ld, error lines %ld\n",
               totals.inputs, totals.actions, totals.events, totals.faults, totals.badTexts,
               totals.invalidProducts, totals.oddCallers, totals.oddClocks, totals.tradesWritten,
               totals.errorLines);
  std::error_code ec;
  fs::remove_all(scratchRoot(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    scratchRoot();  // made before the handler is registered, so it outlives it
    std::atexit(printTotals);
    return true;
  }();
  (void)registered;
  runInput(data, size);
  return 0;
}
