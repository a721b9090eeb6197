/*
 * Compares what the host and the plugin show with the model, and ends the process at the first
 * difference. The checks change nothing: the fuzzer must bring the model up to date with an action
 * before calling them, or a correct plugin would fail. The last two functions parse the record's
 * list texts and the error lines for the fuzzer's own checks on events.
 */
#include "Invariants.h"

#include <cstdio>
#include <cstdlib>

#include "simhost/World.h"

namespace fuzz {

Totals totals;

void violated(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  const auto& console = simhost::world().console();
  std::fprintf(stderr, "console (%zu lines):\n", console.size());
  for (const std::string& line : console) std::fprintf(stderr, "  %s\n", line.c_str());
  std::fflush(stderr);
  // A fuzzing engine takes the abort as a crash and can keep the input; exit handlers do not run.
  std::abort();
}

void checkHandles(bool pluginLoaded) {
  simhost::World& world = simhost::world();
  FUZZ_CHECK(world.overReleases() == 0, "a handle was released twice");
  simhost::HandleCounts expected{};
  if (pluginLoaded) expected[static_cast<std::size_t>(pluginsdk::HandleKind::kUniqueId)] = 1;
  // Whole arrays are compared, so a missing id handle fails here as well as a leaked one.
  if (world.liveHandles() != expected) {
    std::string live;
    for (std::size_t kind = 0; kind < pluginsdk::kHandleKindCount; ++kind) {
      live += std::string(simhost::handleKindName(static_cast<pluginsdk::HandleKind>(kind))) + "=" +
              std::to_string(world.liveHandles()[kind]) + " ";
    }
    violated("handles alive beyond the record's: " + live);
  }
}

void checkRecord(const Barterquill& plugin, const PluginModel& model) {
  const TradeRecord& r = plugin.watchedRecord();
  FUZZ_CHECK(plugin.isTradeInProgress() == model.watching, "tradeInProgress");
  FUZZ_CHECK(r.TradeStartEpoch == model.start,
             std::to_string(r.TradeStartEpoch) + " vs " + std::to_string(model.start));
  const std::array<std::uint32_t, 4> held = {
      static_cast<std::uint32_t>(r.TradeGuid.A), static_cast<std::uint32_t>(r.TradeGuid.B),
      static_cast<std::uint32_t>(r.TradeGuid.C), static_cast<std::uint32_t>(r.TradeGuid.D)};
  FUZZ_CHECK(held == model.guid,
             testsupport::guidText(held) + " vs " + testsupport::guidText(model.guid));
  // Outside a completion everything else keeps its reset value.
  FUZZ_CHECK(r.RemotePlayer.memoryAddress == 0, "RemotePlayer");
  FUZZ_CHECK(r.LocalProducts.empty() && r.LocalInstances.empty(), "local lists");
  FUZZ_CHECK(r.RemoteProducts.empty() && r.RemoteInstances.empty(), "remote lists");
  FUZZ_CHECK(r.LocalCurrencyId == -1 && r.LocalCurrencyAmount == 0, "local currency");
  FUZZ_CHECK(r.RemoteCurrencyId == -1 && r.RemoteCurrencyAmount == 0, "remote currency");
  FUZZ_CHECK(r.TradeGuidFormat == EGuidFormats::Digits, "TradeGuidFormat");
  FUZZ_CHECK(r.TradeEndEpoch == 0, "TradeEndEpoch");
}

void checkFolder(const PluginModel& model) {
  const std::string problem = model.folder.problem(model.dataFolder);
  FUZZ_CHECK(problem.empty(), problem);
}

// An element carries its own trailing separator, the last one too: "A", "B", with a final space
// counts 2, while "A" alone gives -1 and an empty list 0.
long countElements(std::string_view list) {
  long count = 0;
  std::size_t i = 0;
  while (i < list.size()) {
    if (list[i] != '"') return -1;
    ++i;
    while (i < list.size() && list[i] != '"') i += list[i] == '\\' ? 2u : 1u;
    // A backslash as the last character makes the step of two overshoot the text; the size test
    // comes first because compare() throws for a start beyond the end.
    if (i + 3 > list.size() || list.compare(i, 3, "\", ") != 0) return -1;
    i += 3;
    ++count;
  }
  return count;
}

bool isFailureOf(const std::string& line, std::string_view handler) {
  const std::string prefix = "(" + std::string(handler) + ") Error: simulated failure in ";
  // Searching from position 0 can match only at the line's start; which operation failed is left
  // open.
  return line.rfind(prefix, 0) == 0;
}

}  // namespace fuzz
