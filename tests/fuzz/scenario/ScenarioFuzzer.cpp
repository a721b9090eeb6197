// The scenario reader of barterquill-host on any bytes: it must either refuse the text with a
// ScenarioError that names the file, or give a scenario that reads back the same once written
// out as a scenario file, with every rule of the format holding. Nothing else may escape, and
// nothing may crash, however deep or large the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "Scenario.h"
#include "simhost/ModuleClock.h"

namespace {

using hostcli::Scenario;
using hostcli::Step;
using nlohmann::json;

// Passed to the reader as the file's name; each refusal must begin with it, a colon and a space.
constexpr const char* kName = "fuzz.json";

// Ends the process, so a broken rule counts as a crash and callers need no path after it. The text
// shown stops at 400 bytes or at the first NUL, while the size given is the full one.
[[noreturn]] void violated(const std::string& what, const std::string& input) {
  std::fprintf(stderr, "scenario fuzzer: %s\ninput (%zu bytes): %.400s\n", what.c_str(),
               input.size(), input.c_str());
  std::abort();
}

// Keeps the products' order. The outer braces become a JSON object because each inner pair starts
// with a string key; the instance pair holds two plain strings and so stays an array, the lower
// half first: halves 5 and 0 give ["5","0"].
json productsJson(const std::vector<simhost::Product>& products) {
  json list = json::array();
  for (const simhost::Product& p : products) {
    list.push_back({{"valid", p.valid},
                    {"label", p.label},
                    {"instance", {std::to_string(p.lowerBits), std::to_string(p.upperBits)}}});
  }
  return list;
}

json currenciesJson(const std::vector<simhost::Currency>& currencies) {
  json list = json::array();
  for (const simhost::Currency& c : currencies)
    list.push_back({{"id", c.id}, {"amount", c.amount}});
  return list;
}

// The scenario written out as a scenario file, in the forms the format allows besides the
// ones a file usually takes: the partner as an object, instance halves as decimal texts.
json scenarioJson(const Scenario& scenario) {
  json root = {{"localPlayer", scenario.localPlayer}, {"steps", json::array()}};
  // An absent start is left out rather than written as null, so that it must read back as absent.
  // The same goes for a step's time below.
  if (scenario.start) root["start"] = *scenario.start;
  for (const Step& step : scenario.steps) {
    json out = json::object();
    if (step.at) out["at"] = *step.at;
    switch (step.action) {
      // Such a step carries its time alone; checkRules has already made sure that it has one.
      case Step::Action::kNone:
        break;
      case Step::Action::kLoad:
        out["load"] = json::object();
        break;
      case Step::Action::kUnload:
        out["unload"] = json::object();
        break;
      case Step::Action::kTrade:
        // A trade step without a trade is a case of its own, written as null, and must not read
        // back as a trade with empty lists.
        if (!step.trade) {
          out["trade"] = nullptr;
          break;
        }
        out["trade"] = {
            {"partner",
             {{"idString", step.trade->partner.idString}, {"str", step.trade->partner.str}}},
            {"guid", step.trade->guid},
            {"sending", productsJson(step.trade->sending)},
            {"receiving", productsJson(step.trade->receiving)},
            {"sendingCurrency", currenciesJson(step.trade->sendingCurrency)},
            {"receivingCurrency", currenciesJson(step.trade->receivingCurrency)}};
        break;
      case Step::Action::kEvent:
        out["event"] = step.event;
        if (step.callerNone) out["caller"] = "none";
        break;
    }
    root["steps"].push_back(out);
  }
  return root;
}

// Order counts: the same products in another order are a difference, as the reader must keep the
// lists as written.
bool sameProducts(const std::vector<simhost::Product>& a, const std::vector<simhost::Product>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].valid != b[i].valid || a[i].label != b[i].label || a[i].lowerBits != b[i].lowerBits ||
        a[i].upperBits != b[i].upperBits) {
      return false;
    }
  }
  return true;
}

bool sameCurrencies(const std::vector<simhost::Currency>& a,
                    const std::vector<simhost::Currency>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].amount != b[i].amount) return false;
  }
  return true;
}

bool sameTrade(const std::optional<simhost::Trade>& a, const std::optional<simhost::Trade>& b) {
  // Past these two checks both sides hold a trade, so the dereferences below are valid.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->partner.idString == b->partner.idString && a->partner.str == b->partner.str &&
         a->guid == b->guid && sameProducts(a->sending, b->sending) &&
         sameProducts(a->receiving, b->receiving) &&
         sameCurrencies(a->sendingCurrency, b->sendingCurrency) &&
         sameCurrencies(a->receivingCurrency, b->receivingCurrency);
}

// Step numbers and implicitLoad are compared although scenarioJson writes neither, so the second
// reading has to derive them again from the steps alone. The sizes are compared first, which keeps
// the loop's index valid for both lists.
bool sameScenario(const Scenario& a, const Scenario& b) {
  if (a.localPlayer != b.localPlayer || a.start != b.start || a.implicitLoad != b.implicitLoad ||
      a.steps.size() != b.steps.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.steps.size(); ++i) {
    const Step& x = a.steps[i];
    const Step& y = b.steps[i];
    if (x.index != y.index || x.at != y.at || x.action != y.action || x.event != y.event ||
        x.callerNone != y.callerNone || !sameTrade(x.trade, y.trade)) {
      return false;
    }
  }
  return true;
}

// Both ends of the range are allowed.
bool inClockRange(std::int64_t seconds) {
  return seconds >= simhost::kEarliestModuleClock && seconds <= simhost::kLatestModuleClock;
}

// The format's rules, on a scenario the reader gave.
void checkRules(const Scenario& scenario, const std::string& input) {
  if (scenario.start && !inClockRange(*scenario.start)) violated("start out of range", input);
  // Follows the module's state through the steps, starting loaded if the host loads it by itself.
  // For load, unload, load with no load by the host, it goes false, true, false, true and no rule
  // is broken.
  bool loaded = scenario.implicitLoad;
  // Stays true after an unload, unlike `loaded`, since the last check asks whether a load step
  // occurred at all.
  bool anyLoad = false;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    // Steps count from 1, so the one at position 0 must have index 1.
    if (step.index != static_cast<int>(i) + 1) violated("steps numbered otherwise", input);
    if (step.at && !inClockRange(*step.at)) violated("at out of range", input);
    if (step.action == Step::Action::kNone && !step.at) violated("an empty step", input);
    if (step.callerNone && step.action != Step::Action::kEvent) {
      violated("a caller on a step that is no event", input);
    }
    if (step.action == Step::Action::kEvent) {
      bool known = false;
      for (const std::string& event : hostcli::gameEvents()) known = known || event == step.event;
      if (!known) violated("an event that is not hooked: " + step.event, input);
    }
    if (step.action == Step::Action::kLoad) {
      if (loaded) violated("loaded twice", input);
      loaded = anyLoad = true;
    } else if (step.action == Step::Action::kUnload) {
      if (!loaded) violated("unloaded while not loaded", input);
      loaded = false;
    }
  }
  // Exactly one of the two must hold: either the host loads by itself and no step does, or at
  // least one step loads. A scenario with no load step and no load by the host is therefore also a
  // violation.
  if (scenario.implicitLoad == anyLoad) violated("the host's own load beside a load step", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built with its length, so NUL bytes inside the input reach the reader.
  const std::string input(reinterpret_cast<const char*>(data), size);
  Scenario scenario;
  try {
    scenario = hostcli::parseScenario(input, kName);
  } catch (const hostcli::ScenarioError& error) {
    const std::string message = error.what();
    // With a start position of 0, rfind tests for a prefix only.
    if (message.rfind(std::string(kName) + ": ", 0) != 0) {
      violated("a refusal that does not name the file: " + message, input);
    }
    // Bounds how far a refusal may grow with the text: 100 bytes of input allow 1824 bytes of
    // message, an empty input 1024.
    if (message.size() > 8 * size + 1024) violated("a refusal longer than its input", input);
    return 0;
  } catch (const std::exception& error) {
    violated(std::string("not a scenario error: ") + error.what(), input);
  }
  checkRules(scenario, input);

  const std::string written = scenarioJson(scenario).dump();
  Scenario again;
  try {
    // No refusal is acceptable here, not even a ScenarioError, because the text comes from a
    // scenario the reader has already accepted.
    again = hostcli::parseScenario(written, kName);
  } catch (const std::exception& error) {
    violated(std::string("the scenario written out is refused: ") + error.what() + "\n" + written,
             input);
  }
  if (!sameScenario(scenario, again))
    violated("the scenario reads back otherwise: " + written, input);
  return 0;
}
