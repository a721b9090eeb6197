// barterquill-host: loads a plugin module as the mod host does and plays the game's side of a
// scenario. Standard output carries the plugin's console lines and nothing else.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "Replay.h"
#include "Scenario.h"
#include "Status.h"
#include "simhost/ClockText.h"
#include "simhost/HostedModule.h"
#include "toolcommon/BinaryStdout.h"
#include "toolcommon/Utf8Main.h"
#include "toolcommon/Utf8Path.h"

namespace fs = std::filesystem;
using toolcommon::pathFromUtf8;
using toolcommon::pathToUtf8;

namespace {

constexpr const char* kUsage =
    "usage: barterquill-host [--module PATH] [--host-dir DIR] SCENARIO.json\n"
    "  --module PATH   the plugin module to load (default: " BARTERQUILL_MODULE_NAME
    " beside this program)\n"
    "  --host-dir DIR  the host's folder; trade files land in DIR/data/Barterquill/\n"
    "                  (default: a new temporary folder, named on standard error)\n"
    "exit status: 0 ran to its end, 1 module unusable, 2 scenario invalid, 3 handles leaked,\n"
    "             4 the host could not set up its clock or folder, or the plugin threw\n";

struct Options {
  fs::path scenario;
  fs::path module;
  std::optional<fs::path> hostFolder;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void message(const std::string& text) {
  std::fprintf(stderr, "barterquill-host: %s\n", text.c_str());
}

// The arguments come as UTF-8 on every platform, so a folder named outside the ANSI code page
// reaches the host whole on Windows.
Options parseArguments(const std::vector<std::string>& args) {
  Options options;
  bool haveModule = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    // An empty value names no file: as a folder it would be the current one.
    auto value = [&](std::string_view option) -> std::optional<std::string> {
      std::string found;
      if (argument == option) {
        if (i + 1 >= args.size()) throw UsageError(std::string(option) + " needs a value");
        found = args[++i];
      } else if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
                 argument[option.size()] == '=') {
        found = argument.substr(option.size() + 1);
      } else {
        return std::nullopt;
      }
      if (found.empty()) throw UsageError(std::string(option) + " needs a value, found none");
      return found;
    };
    if (auto module = value("--module")) {
      options.module = pathFromUtf8(*module);
      haveModule = true;
    } else if (auto folder = value("--host-dir")) {
      options.hostFolder = pathFromUtf8(*folder);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option " + std::string(argument));
    } else if (!options.scenario.empty()) {
      throw UsageError("one scenario file only, found a second: " + std::string(argument));
    } else {
      options.scenario = pathFromUtf8(std::string(argument));
    }
  }
  if (options.scenario.empty()) throw UsageError("no scenario file given");
  if (!haveModule) {
    options.module = hostcli::platform::programPath().parent_path() / BARTERQUILL_MODULE_NAME;
  }
  return options;
}

fs::path makeTemporaryFolder() {
  std::random_device random;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) throw hostcli::HostError("no temporary folder: " + ec.message());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = base / ("barterquill-host-" + std::to_string(random()));
    if (fs::create_directory(folder, ec)) return folder;
  }
  throw hostcli::HostError("cannot make a temporary folder in " + pathToUtf8(base));
}

int run(const std::vector<std::string>& args) {
  const Options options = parseArguments(args);
  const hostcli::Scenario scenario = hostcli::readScenario(options.scenario);

  std::optional<hostcli::Clock> clock;
  if (scenario.setsClock()) {
    const std::string initial =
        scenario.start ? simhost::faketimeText(*scenario.start) : hostcli::Clock::realTimeText();
    clock.emplace(hostcli::platform::prepareClock(args, initial));
  } else {
    hostcli::platform::useRealClock(args);
  }

  std::string error;
  auto module = simhost::HostedModule::open(options.module, error);
  if (!module) {
    message(error);
    return hostcli::kModuleUnusable;
  }
  if (clock) {
    // Before any plugin code runs: a module whose clock cannot be set never gets to write a
    // trade under the wrong time. Without `start` the clock runs in real time until the first
    // `at`, but that one is tried here already.
    clock->freezeAt(scenario.start ? *scenario.start : scenario.firstClockTime());
    if (!scenario.start) clock->runReal();
  }

  fs::path hostFolder;
  if (options.hostFolder) {
    hostFolder = *options.hostFolder;
  } else {
    hostFolder = makeTemporaryFolder();
    message("host folder: " + pathToUtf8(hostFolder));
  }
  // The real host's folder always has its data folder; the plugin makes only its own below.
  std::error_code ec;
  fs::create_directories(hostFolder / "data", ec);
  if (ec) {
    throw hostcli::HostError("cannot make " + pathToUtf8(hostFolder / "data") + ": " +
                             ec.message());
  }
  return hostcli::replay(scenario, *module, fs::absolute(hostFolder), clock ? &*clock : nullptr);
}

int guardedRun(const std::vector<std::string>& args) {
  toolcommon::useBinaryStdout();
  try {
    return run(args);
  } catch (const UsageError& error) {
    message(error.what());
    std::fputs(kUsage, stderr);
    return hostcli::kScenarioInvalid;
  } catch (const hostcli::ScenarioError& error) {
    message(error.what());
    return hostcli::kScenarioInvalid;
  } catch (const std::exception& error) {
    message(error.what());
    return hostcli::kHostFailed;
  }
}

}  // namespace

TOOLCOMMON_UTF8_MAIN(guardedRun)
