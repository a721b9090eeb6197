/*
 * Builds and keeps the one simulated host that the benchmarks share, with the plugin loaded into
 * it and the measured trades already added. The first `get` constructs it: the scratch folders are
 * emptied, the world is configured, the module is loaded and checked for its verify hook, the
 * trades are created, and then the registered setups run. Setups have to be added before that
 * call, since they run only when a host is built. Afterwards trades are found by item count, and
 * the data folder can be switched between memory and disk.
 */
#include "BenchHost.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bench {
namespace {

std::unique_ptr<BenchHost>& instance() {
  static std::unique_ptr<BenchHost> host;
  return host;
}

// Function-local, so that a registration made during another source file's static initialisation
// finds a constructed list, whatever the order of the files.
std::vector<BenchHost::Setup>& setups() {
  static std::vector<BenchHost::Setup> list;
  return list;
}

// The host folder on the real disk: the build's scratch folder.
std::filesystem::path diskScratchFolder() {
  if (const char* folder = std::getenv("P_BENCH_SCRATCH")) return folder;
  return P_BENCH_SCRATCH;
}

// The host folder in memory, one per run: runs of other builds may share the machine.
std::filesystem::path memoryScratchFolder() {
  // The override is used as it stands, with no process id added, and the constructor deletes its
  // contents: it has to name a folder that holds nothing worth keeping.
  if (const char* folder = std::getenv("P_BENCH_MEMORY_SCRATCH")) return folder;
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  if (!std::filesystem::is_directory(shm, ec)) {
    throw std::runtime_error("no /dev/shm to write in memory; set P_BENCH_MEMORY_SCRATCH");
  }
  return shm / ("barterquill-bench-" + std::to_string(::getpid()));
}

// Spreads the bits of a counter, so instance ids look like the game's.
std::uint64_t mix(std::uint64_t x) {
  // Each step can be inverted, so different counters give different 64-bit results.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr std::array<std::string_view, 8> kLabels = {
    "Octane: Titanium White", "Dieci: Black", "Zomba: Crimson",     "Alpha Boost",
    "Fennec: Sky Blue",       "Interstellar", "Apex: Burnt Sienna", "Standard: Forest Green",
};

std::vector<simhost::Product> products(int count, std::uint64_t seed) {
  std::vector<simhost::Product> list;
  list.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    const auto n = static_cast<std::uint64_t>(index);
    // Every product takes two consecutive counters, one per id half: with seed 1000, index 9 uses
    // 1018 and 1019 and the label at 9 % 8 = 1. The second half keeps only its top 24 bits.
    list.push_back(simhost::Product{true, std::string(kLabels[n % kLabels.size()]),
                                    mix(seed + 2 * n), mix(seed + 2 * n + 1) >> 40});
  }
  return list;
}

simhost::Trade makeTrade(int items, bool withGuid) {
  simhost::Trade trade;
  trade.partner = {std::string(kPartnerIdString), "5f3c2a9d81b04e6f9a7c0d12e4b8f3a6"};
  if (withGuid) trade.guid = {0x6D1A4F2Bu, 0x9C3E7A05u, 0xB84D2E61u, 0x17F0C9A3u};
  // The seeds lie far enough apart that the sides share no counter: at 1000 items one side uses
  // 1000 to 2999, the other 500000 to 501999.
  trade.sending = products(items, 1000);
  trade.receiving = products(items, 500000);
  trade.receivingCurrency = {{13, 250}};
  return trade;
}

}  // namespace

void withMinimum(benchmark::internal::Benchmark* benchmark) {
  benchmark->ComputeStatistics("min", [](const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
  });
}

void eachItemCount(benchmark::internal::Benchmark* benchmark) {
  for (const int items : kItemCounts) benchmark->Arg(items);
  withMinimum(benchmark);
}

BenchHost& BenchHost::get() {
  std::unique_ptr<BenchHost>& host = instance();
  if (!host) {
    host.reset(new BenchHost());
    // The host is already stored here, so a setup that calls `get` receives it instead of building
    // another.
    for (const Setup& setup : setups()) setup(*host);
  }
  return *host;
}

void BenchHost::shutdown() { instance().reset(); }

bool BenchHost::addSetup(Setup setup) {
  setups().push_back(std::move(setup));
  return true;
}

BenchHost::BenchHost() {
  const std::filesystem::path hostFolder = memoryScratchFolder();
  std::filesystem::remove_all(hostFolder);
  std::filesystem::create_directories(hostFolder / "data");
  memoryHost_ = hostFolder;
  memoryData_ = hostFolder / "data" / "Barterquill";
  dataFolder_ = memoryData_;
  const std::filesystem::path diskHost = diskScratchFolder();
  std::filesystem::remove_all(diskHost);
  diskData_ = diskHost / "data" / "Barterquill";
  std::filesystem::create_directories(diskData_);

  world().reset();
  world().setHostFolder(hostFolder);
  world().setLocalPlayer(
      {"Epic|0a8b7c6d5e4f40312a1b2c3d4e5f6071|0", "0a8b7c6d5e4f40312a1b2c3d4e5f6071"});

  std::string error;
  hosted_ = simhost::HostedModule::open(BARTERQUILL_MODULE, error);
  if (!hosted_) throw std::runtime_error(error);
  if (!hosted_->load()) throw std::runtime_error("the module gave no plugin object");
  // A plugin object alone does not prove a start; the verify hook does.
  const std::vector<std::string> hooked = world().hookedEvents();
  if (std::find(hooked.begin(), hooked.end(), events::kVerify) == hooked.end()) {
    const std::vector<std::string>& console = world().console();
    throw std::runtime_error(
        "the plugin did not start (" +
        (console.empty() ? std::string("no console line") : console.back()) +
        "); run the benchmarks with the clock before 2023-12-06, as scripts/bench.sh does");
  }

  // Every trade exists before the first benchmark runs, so all of them look up engine objects
  // in a host of the same size.
  for (const int items : kItemCounts) {
    // `trade` relies on this push order: with GUID first, then without.
    trades_.push_back(world().addTrade(makeTrade(items, true)));
    trades_.push_back(world().addTrade(makeTrade(items, false)));
  }
}

BenchHost::~BenchHost() {
  // The plugin goes before the folder it writes to. The error code keeps the removal from throwing
  // out of a destructor.
  hosted_.reset();
  std::error_code ec;
  std::filesystem::remove_all(memoryHost_, ec);
}

void BenchHost::writeOnDisk(bool onDisk) {
  // Both copies of the path change together, so the plugin and the floors keep writing to the same
  // place.
  dataFolder_ = onDisk ? diskData_ : memoryData_;
  PluginBenchAccess::setDataFolder(plugin(), dataFolder_);
}

std::uintptr_t BenchHost::trade(int items, bool withGuid) const {
  for (std::size_t index = 0; index < std::size(kItemCounts); ++index) {
    // For 24 items the index is 2, giving slot 4 with a GUID and slot 5 without.
    if (kItemCounts[index] == items) return trades_[2 * index + (withGuid ? 0 : 1)];
  }
  throw std::invalid_argument("no trade with " + std::to_string(items) + " items per side");
}

void BenchHost::hook(const std::string& event, GameWrapper::HookCallback<ActorWrapper> callback) {
  game_.HookEventWithCaller<ActorWrapper>(event, std::move(callback));
}

std::string BenchHost::lastConsoleLine() const {
  const std::vector<std::string>& console = simhost::world().console();
  return console.empty() ? std::string() : console.back();
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // The newline stays with its line, so the pieces joined give back the exact bytes: "a\nb"
    // becomes "a\n" and "b". An empty or unreadable file gives no lines.
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

}  // namespace bench
