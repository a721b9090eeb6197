#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "archive/ParallelWalk.h"
#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"
#include "ledger/Ledger.h"

namespace barterquill::trades {
namespace {

constexpr std::int64_t kNameTimeTolerance = 60;  // seconds between file name and end time

// A file as check names it: its name, or its path when several folders are read.
std::string fileText(Session& session, const TradeFileEntry& file) {
  return session.folders().size() > 1 ? session.shownPath(session.pathOf(file))
                                      : displayText(file.name());
}

// Every fault of one file: unreadable, damaged, a name far from a trade's end time, or a trade
// that differs from its copy in a folder given earlier. The trades that the other commands would
// read go on into the ledger. `recovered`: the file was read by the layout of an earlier version,
// which is no fault.
struct FileProblems {
  std::vector<std::string> problems;
  bool recovered = false;
};

FileProblems problemsOf(Session& session, const TradeFileEntry& file, FileOutcome& outcome,
                        const FolderUnion* folderUnion, Ledger& ledger) {
  if (!outcome.read) return {{outcome.reason}, false};
  if (!outcome.reading.ok()) return {outcome.reading.reasons(), false};
  const FileTrades& reading = *outcome.reading;
  FileProblems found{{}, reading.recovered};
  std::vector<std::string>& problems = found.problems;
  for (const Trade& trade : reading.trades) {
    const FolderUnion::Judgement judged =
        folderUnion ? folderUnion->judge(trade, file.folderIndex) : FolderUnion::Judgement{};
    if (judged.verdict == FolderUnion::Verdict::kKeep) ledger.add(trade);
    if (judged.verdict != FolderUnion::Verdict::kConflict) continue;
    problems.push_back("conflict: trade " + displayText(trade.guid) +
                       " differs from the same trade in " +
                       session.shownPath(session.pathOf(session.files()[judged.keptFile])) +
                       ", which is the one read");
  }
  for (const Trade& trade : reading.trades) {
    const auto end = static_cast<std::int64_t>(std::min<std::uint64_t>(trade.endEpoch, INT64_MAX));
    // Unsigned: a name can hold any signed time, and its distance from the end time can pass the
    // signed range.
    const auto [low, high] = std::minmax(end, *file.nameEpoch);
    const std::uint64_t gap = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    if (std::cmp_less_equal(gap, kNameTimeTolerance)) continue;
    std::string prefix =
        trade.countInFile > 1 ? "trade " + std::to_string(trade.indexInFile + 1) + ": " : "";
    problems.push_back(prefix + "ends at " + std::to_string(trade.endEpoch) + ", " +
                       std::to_string(gap) + " s from the time in its name");
  }
  return found;
}

std::string breakText(const ChainBreak& b, Zone zone) {
  const bool received = b.kind == ChainBreak::Kind::kReceivedTwice;
  const char* const from = received ? " from " : " to ";
  return "instance " + displayText(b.instanceId) + " (" + displayText(b.label) +
         "): " + (received ? "received" : "given") + " at " + formatTime(b.earlier.epoch, zone) +
         from + displayText(b.earlier.partner) + " and again at " +
         formatTime(b.later.epoch, zone) + from + displayText(b.later.partner) + " with no " +
         (received ? "give" : "receipt") + " between: a trade file is missing or was overwritten";
}

}  // namespace

int runCheck(Session& session) {
  if (!session.openFolder()) return 1;
  std::ostream& out = session.out();
  std::size_t damaged = 0;
  std::vector<std::string> breaks;
  const Zone zone = session.options().zone;
  Ledger ledger({{}, [&](const ChainBreak& b) { breaks.push_back(breakText(b, zone)); }});
  // Several folders: learn first which copy of each trade the other commands read.
  const FileBytesReader read = [&](const TradeFileEntry& file, std::string& bytes) {
    return session.readBytes(file, bytes);
  };
  std::optional<FolderUnion> folderUnion;
  if (spansFolders(session.files())) {
    folderUnion = FolderUnion::learn(session.files(), read, session.jobs());
  }
  readFilesInOrder(
      session.files(), read, session.jobs(), [&](std::size_t index, FileOutcome& outcome) {
        const TradeFileEntry& file = session.files()[index];
        const auto [problems, recovered] =
            problemsOf(session, file, outcome, folderUnion ? &*folderUnion : nullptr, ledger);
        if (recovered) {
          out << "recovered: " << fileText(session, file)
              << ": written by an earlier version (labels not escaped)\n";
        }
        if (problems.empty()) return true;
        ++damaged;
        for (const std::string& problem : problems) {
          out << fileText(session, file) << ": " << problem << '\n';
        }
        return true;
      });
  for (const std::string& line : breaks) out << line << '\n';
  const std::size_t files = session.files().size();
  out << "checked " << files << " trade file" << (files == 1 ? "" : "s") << ", " << damaged
      << " with problems, " << breaks.size() << " break" << (breaks.size() == 1 ? "" : "s")
      << " in item chains\n";
  return damaged == 0 && breaks.empty() ? 0 : 1;
}

}  // namespace barterquill::trades
