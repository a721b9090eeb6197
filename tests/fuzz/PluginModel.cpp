/*
 * Predicts the console line and the file content of a completion without changing the model or the
 * disk. The first test that applies decides, so their order is part of the prediction: an all-zero
 * GUID wins over a negative clock, and both over a missing folder. The fuzzer calls this before it
 * fires the event, while the folder is still as the handler will find it.
 */
#include "PluginModel.h"

#include "GameTexts.h"
#include "Invariants.h"
#include "simhost/GameFacts.h"

namespace fuzz {

namespace fs = std::filesystem;

Completion predictCompletion(const PluginModel& model, const simhost::Trade& trade,
                             std::int64_t clock) {
  Completion c;
  if (model.guid == std::array<std::uint32_t, 4>{}) {
    c.line = testsupport::lines::kInvalidGuid;
    return c;
  }
  // The start is kept unsigned, so a clock of -5 is a huge number there; the cast makes it
  // negative again.
  if (clock < 0 || static_cast<std::int64_t>(model.start) < 0) {
    c.line = testsupport::lines::kClockBefore1970;
    return c;
  }
  std::error_code ec;
  const bool folderThere = fs::exists(model.dataFolder, ec);
  FUZZ_CHECK(!ec, "the fuzzer's own folder test failed");
  // A missing data folder is no failure while its parent exists: the prediction goes on to a
  // written file.
  if (!folderThere && !fs::is_directory(model.host / "data")) {
    c.line = testsupport::lines::kNoFolder;
    return c;
  }
  c.fileName = testsupport::tradeFileName(clock);
  const std::string failed = "(LogTrade) Error: Failed to write trade file " + c.fileName + "!";
  const fs::path target = model.dataFolder / c.fileName;
  if (folderThere && !fs::is_directory(model.dataFolder)) {
    c.line = failed;
    return c;
  }
  auto it = model.folder.tradeFiles.find(c.fileName);
  const std::string logged = "(LogTrade) Logged to file: " + c.fileName;
  if (fs::exists(target) && it == model.folder.tradeFiles.end()) {
    c.line = failed;  // not ours: left as it is
    if (model.planted.count(c.fileName) != 0) {
      c.planted = true;
      c.loggedLine = logged;
      std::optional<nlohmann::json> file = testsupport::readTradeFile(target);
      // Unless the planted file reads as trades, fileAfter stays empty and leaving the file alone
      // is the only outcome accepted.
      if (file && testsupport::tradeArrayProblem(*file).empty()) {
        file->push_back(testsupport::expectedTradeObject(model.localPlayer.idString, trade,
                                                         model.guid, model.start, clock));
        c.fileAfter = std::move(file);
      }
    }
    return c;
  }
  if (model.folder.fullDisks.count(c.fileName + ".partial") != 0) {
    c.line = failed;
    c.fullDisk = true;
    return c;
  }
  // A second trade under the same file name is appended to the earlier ones.
  nlohmann::json file = it == model.folder.tradeFiles.end() ? nlohmann::json::array() : it->second;
  file.push_back(testsupport::expectedTradeObject(model.localPlayer.idString, trade, model.guid,
                                                  model.start, clock));
  c.fileAfter = std::move(file);
  c.line = logged;
  return c;
}

}  // namespace fuzz
