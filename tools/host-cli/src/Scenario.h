// A scenario: the game's side of a session with the plugin, read from a JSON file and checked
// whole before anything runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/World.h"

namespace hostcli {

struct Step {
  enum class Action { kNone, kLoad, kUnload, kTrade, kEvent };

  int index = 0;                        // 1 for the first step
  std::optional<std::int64_t> at;       // freeze the clock here before the action
  Action action = Action::kNone;        // kNone: a step that only sets the clock
  std::optional<simhost::Trade> trade;  // kTrade: the trade now open; empty: none
  std::string event;                    // kEvent: the full name of the hooked game function
  bool callerNone = false;              // kEvent: call with a caller on address 0
};

struct Scenario {
  std::string localPlayer = "local-player";
  std::optional<std::int64_t> start;  // empty: the real clock until the first `at`
  std::vector<Step> steps;
  // No step loads the plugin: the host loads it before the first step.
  // mutate: equivalent constant: the scenario reader sets it to true before it reads the steps
  //   (Scenario.cpp)
  bool implicitLoad = true;

  bool setsClock() const;
  // The first time the scenario sets: `start`, else the first `at`. Only when `setsClock()`.
  std::int64_t firstClockTime() const;
};

// Why a scenario file cannot be run; `what()` names the file, the step and the field.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The seven hooked game functions a scenario can run, by full name.
const std::vector<std::string>& gameEvents();

// Reads and checks `file`. Throws `ScenarioError` for the first problem found.
Scenario readScenario(const std::filesystem::path& file);
// The same, for JSON text; `name` stands for the file in messages.
Scenario parseScenario(const std::string& text, const std::string& name);

}  // namespace hostcli
