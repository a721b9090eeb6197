/*
 * Reads a scenario file and turns its JSON into a checked Scenario, stopping at the first fault
 * with a ScenarioError that names the file, the step and the field. The raw text is screened for
 * NUL bytes and deep nesting before the JSON reader sees it. The read functions then take the
 * values apart from the root down, sharing one Checker whose step number places their messages,
 * and each passes down the dotted path of its field. The order of loads and unloads is checked
 * last, once the steps are all known.
 */
#include "Scenario.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "DecimalText.h"
#include "simhost/ClockText.h"
#include "simhost/GameFacts.h"
#include "simhost/ModuleClock.h"
#include "toolcommon/JsonError.h"
#include "toolcommon/Utf8Path.h"

namespace hostcli {

using simhost::isoText;
using simhost::kEarliestModuleClock;
using simhost::kLatestModuleClock;
using simhost::parseIsoTime;
namespace {

using nlohmann::json;

// Raises the error for one field of the file, or of one step when `step` is set.
class Checker {
 public:
  explicit Checker(std::string name) : name_(std::move(name)) {}

  // The parts depend on what is known: in step 3 the field "at" gives `name: step 3, field "at":
  // ...`, an empty field gives `name: step 3: ...`, and outside the steps the step part is left
  // out.
  [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
    std::string message = name_ + ": ";
    if (step > 0) message += "step " + std::to_string(step) + (field.empty() ? ": " : ", ");
    if (!field.empty()) message += "field \"" + field + "\": ";
    throw ScenarioError(message + problem);
  }

  [[noreturn]] void wrongType(const std::string& field, const json& value,
                              std::string_view expected) const {
    fail(field, "wrong type: expected " + std::string(expected) + ", found " +
                    std::string(value.type_name()));
  }

  // Steps count from 1, so 0 means that the value being read belongs to no step. Whoever walks the
  // steps must set this before reading or judging one, or the message points to the wrong place.
  int step = 0;

 private:
  std::string name_;
};

// Builds the path shown in messages: "trade" and "guid" give "trade.guid", while a key at the top,
// with an empty prefix, stands alone.
std::string join(const std::string& prefix, std::string_view key) {
  return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

std::string indexed(const std::string& field, std::size_t index) {
  return field + "[" + std::to_string(index) + "]";
}

// Refuses keys outside `keys`, so a misspelt optional key is reported instead of silently ignored.
// An empty list accepts only {}, which is how load and unload are checked. Missing keys are not
// noticed here; that is the work of `required`.
void expectObject(const Checker& c, const json& value, const std::string& field,
                  std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) c.wrongType(field, value, "an object");
  for (const auto& [key, unused] : value.items()) {
    bool known = false;
    for (std::string_view allowed : keys) known = known || key == allowed;
    if (known) continue;
    std::string expected;
    for (std::string_view allowed : keys) {
      expected += (expected.empty() ? "" : ", ") + std::string(allowed);
    }
    c.fail(join(field, key), "unknown key" + (expected.empty() ? std::string(": expected no key")
                                                               : "; expected one of " + expected));
  }
}

// Gives null for an absent key, while a key present with the JSON value null gives a pointer to
// that value. The trade step relies on the difference. The pointer refers into `object` and lives
// no longer than it.
const json* member(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json& required(const Checker& c, const json& object, const std::string& field,
                     std::string_view key) {
  const json* value = member(object, key);
  if (!value) c.fail(join(field, key), "missing");
  return *value;
}

std::string readText(const Checker& c, const json& value, const std::string& field) {
  if (!value.is_string()) c.wrongType(field, value, "a string");
  return value.get<std::string>();
}

// A float that holds a whole number did not fit the integer types of the JSON reader.
bool isWholeFloat(const json& value) {
  const double number = value.get<double>();
  return std::isfinite(number) && std::trunc(number) == number;
}

// Accepts 0 to `max`, and with `decimalText` also the same range written as a string of digits.
// Numbers of the wrong size and values of the wrong kind get different messages, so the tests run
// from the most exact type to the loosest.
std::uint64_t readUnsigned(const Checker& c, const json& value, const std::string& field,
                           std::uint64_t max, bool decimalText) {
  const std::string range = "out of range: expected 0 to " + std::to_string(max);
  const std::string_view expected =
      decimalText ? "a whole number or a decimal string" : "a whole number";
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > max) c.fail(field, range + ", found " + std::to_string(number));
    return number;
  }
  // The JSON reader stores integers without a minus sign as unsigned, so one that gets here was
  // written with a minus: -1 is reported as out of range, not as a wrong type.
  if (value.is_number_integer()) c.fail(field, range + ", found " + value.dump());
  if (value.is_number_float()) {
    if (isWholeFloat(value)) c.fail(field, range + ", found " + value.dump());
    c.wrongType(field, value, expected);
  }
  if (decimalText && value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::uint64_t number = 0;
    // Whichever fault comes first in the text is the one reported.
    const barterquill::DecimalPrefix read = barterquill::readDecimalPrefix(text, max, number);
    if (read.tooLarge) c.fail(field, range + ", found " + text);
    // The digits read must make up the whole text: "12x" yields two digits out of three characters
    // and is refused. An empty text would match its own length of 0, so it is tested separately.
    if (text.empty() || read.digits != text.size()) {
      c.fail(field, "invalid value: expected decimal digits, found \"" + text + "\"");
    }
    return number;
  }
  c.wrongType(field, value, expected);
}

// Returns a value only when it fits 32 bits signed; nothing is wrapped or clamped. outOfRange
// always throws, so the casts after the tests see only values that fit.
std::int32_t readSigned32(const Checker& c, const json& value, const std::string& field) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Built only for a number, whose text is short: any other value may be nested deep.
  const auto outOfRange = [&] {
    c.fail(field, "out of range: expected " + std::to_string(kMin) + " to " + std::to_string(kMax) +
                      ", found " + value.dump());
  };
  if (value.is_number_unsigned()) {
    // Compared as unsigned 64-bit before any cast: 2147483648 is one above the maximum and fails
    // here, where a cast first would have turned it negative.
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)) outOfRange();
    return static_cast<std::int32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kMin || number > kMax) outOfRange();
    return static_cast<std::int32_t>(number);
  }
  if (value.is_number_float() && isWholeFloat(value)) outOfRange();
  c.wrongType(field, value, "a whole number");
}

// Takes Unix seconds or a UTC time text and returns seconds either way. The limits are those of
// the module's clock, so a time it cannot be set to is refused while reading, before the plugin is
// loaded.
std::int64_t readTime(const Checker& c, const json& value, const std::string& field) {
  // Built only for a number or a text: any other value may be nested deep.
  const auto outOfRange = [&] {
    c.fail(field, "out of range: the clock can be set from " +
                      std::to_string(kEarliestModuleClock) + " (" + isoText(kEarliestModuleClock) +
                      ") to " + std::to_string(kLatestModuleClock) + " (" +
                      isoText(kLatestModuleClock) + "), found " + value.dump());
  };
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kLatestModuleClock)) {
      outOfRange();
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kEarliestModuleClock || number > kLatestModuleClock) outOfRange();
    return number;
  }
  if (value.is_number_float() && isWholeFloat(value)) outOfRange();
  if (value.is_string()) {
    const auto seconds = parseIsoTime(value.get_ref<const std::string&>());
    if (!seconds) {
      c.fail(field,
             "invalid value: expected a UTC time like 2023-11-01T12:00:00Z, found " + value.dump());
    }
    // A well-formed text can still name a time the clock cannot take, so it meets the same limits
    // as a number.
    if (*seconds < kEarliestModuleClock || *seconds > kLatestModuleClock) outOfRange();
    return *seconds;
  }
  c.wrongType(field, value, "Unix seconds or a UTC time text like \"2023-11-01T12:00:00Z\"");
}

const json& readArray(const Checker& c, const json& value, const std::string& field) {
  if (!value.is_array()) c.wrongType(field, value, "an array");
  return value;
}

simhost::PlayerId readPlayer(const Checker& c, const json& value, const std::string& field) {
  // A plain string serves as both idString and str; the object form is needed only when the two
  // differ.
  if (value.is_string()) return {value.get<std::string>(), value.get<std::string>()};
  if (!value.is_object()) c.wrongType(field, value, "a string or an object");
  expectObject(c, value, field, {"idString", "str"});
  return {readText(c, required(c, value, field, "idString"), join(field, "idString")),
          readText(c, required(c, value, field, "str"), join(field, "str"))};
}

std::vector<simhost::Product> readProducts(const Checker& c, const json& value,
                                           const std::string& field) {
  std::vector<simhost::Product> products;
  // readArray runs in the loop condition, so a value that is not an array is refused before
  // value[i] is touched. An empty array passes and gives no products.
  for (std::size_t i = 0; i < readArray(c, value, field).size(); ++i) {
    const json& entry = value[i];
    const std::string at = indexed(field, i);
    expectObject(c, entry, at, {"label", "instance", "valid"});
    simhost::Product product;
    // Read before the other keys because it decides whether they are required.
    if (const json* valid = member(entry, "valid")) {
      if (!valid->is_boolean()) c.wrongType(join(at, "valid"), *valid, "a boolean");
      product.valid = valid->get<bool>();
    }
    // An item that fails its validity test needs neither label nor id.
    const json* label = product.valid ? &required(c, entry, at, "label") : member(entry, "label");
    const json* instance =
        product.valid ? &required(c, entry, at, "instance") : member(entry, "instance");
    if (label) product.label = readText(c, *label, join(at, "label"));
    if (instance) {
      const std::string id = join(at, "instance");
      if (!instance->is_array()) c.wrongType(id, *instance, "an array of two numbers");
      if (instance->size() != 2) {
        c.fail(id,
               "invalid value: expected two numbers, found " + std::to_string(instance->size()));
      }
      constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
      // Both halves span the full 64 bits and may be given as decimal text, so an id need not pass
      // through a tool that keeps numbers as doubles and loses exactness above 2^53.
      product.lowerBits = readUnsigned(c, (*instance)[0], indexed(id, 0), kMax, true);
      product.upperBits = readUnsigned(c, (*instance)[1], indexed(id, 1), kMax, true);
    }
    products.push_back(std::move(product));
  }
  return products;
}

std::vector<simhost::Currency> readCurrencies(const Checker& c, const json& value,
                                              const std::string& field) {
  std::vector<simhost::Currency> currencies;
  for (std::size_t i = 0; i < readArray(c, value, field).size(); ++i) {
    const json& entry = value[i];
    const std::string at = indexed(field, i);
    expectObject(c, entry, at, {"id", "amount"});
    // The braces evaluate from left to right, so with both fields at fault the id is the one
    // reported.
    currencies.push_back({readSigned32(c, required(c, entry, at, "id"), join(at, "id")),
                          readSigned32(c, required(c, entry, at, "amount"), join(at, "amount"))});
  }
  return currencies;
}

// Every key is optional, and one left out keeps the value a new Trade starts with. A key that is
// present must be right in full.
simhost::Trade readTrade(const Checker& c, const json& value, const std::string& field) {
  expectObject(c, value, field,
               {"partner", "guid", "sending", "receiving", "sendingCurrency", "receivingCurrency"});
  simhost::Trade trade;
  if (const json* partner = member(value, "partner")) {
    trade.partner = readPlayer(c, *partner, join(field, "partner"));
  }
  if (const json* guid = member(value, "guid")) {
    const std::string at = join(field, "guid");
    if (!guid->is_array()) c.wrongType(at, *guid, "an array of four numbers");
    // The count is compared before the loop, which indexes the JSON array by the size of
    // trade.guid.
    if (guid->size() != trade.guid.size()) {
      c.fail(at, "invalid value: expected four numbers, found " + std::to_string(guid->size()));
    }
    for (std::size_t i = 0; i < trade.guid.size(); ++i) {
      // The limit 0xFFFFFFFF makes the cast lossless: 4294967295 passes and 4294967296 is refused.
      // Decimal text is not taken here, unlike in a product's instance.
      trade.guid[i] = static_cast<std::uint32_t>(
          readUnsigned(c, (*guid)[i], indexed(at, i), 0xFFFFFFFFu, false));
    }
  }
  if (const json* list = member(value, "sending")) {
    trade.sending = readProducts(c, *list, join(field, "sending"));
  }
  if (const json* list = member(value, "receiving")) {
    trade.receiving = readProducts(c, *list, join(field, "receiving"));
  }
  if (const json* list = member(value, "sendingCurrency")) {
    trade.sendingCurrency = readCurrencies(c, *list, join(field, "sendingCurrency"));
  }
  if (const json* list = member(value, "receivingCurrency")) {
    trade.receivingCurrency = readCurrencies(c, *list, join(field, "receivingCurrency"));
  }
  return trade;
}

// Accepts the full event name or the part after its last dot, so "C" finds "A.B.C", and returns
// the full name in both cases. A name without a dot is compared whole, since npos + 1 is 0. If two
// events shared a last part, the first in the list would be taken.
std::string readEvent(const Checker& c, const json& value) {
  const std::string name = readText(c, value, "event");
  for (const std::string& full : gameEvents()) {
    if (name == full || name == full.substr(full.rfind('.') + 1)) return full;
  }
  std::string known;
  for (const std::string& full : gameEvents()) {
    known += (known.empty() ? "" : ", ") + full.substr(full.rfind('.') + 1);
  }
  c.fail("event",
         "unknown event \"" + name + "\"; expected one of " + known + " (or the full name)");
}

// Reads one step, using the number already set in `c`. A step holds at most one action, with or
// without `at`, and `caller` only beside an event. These combinations are settled before the
// action's own value is read.
Step readStep(Checker& c, const json& value) {
  if (!value.is_object()) c.wrongType("", value, "an object");
  expectObject(c, value, "", {"at", "load", "unload", "trade", "event", "caller"});
  Step step;
  step.index = c.step;
  const char* action = nullptr;
  for (const char* key : {"load", "unload", "trade", "event"}) {
    if (!member(value, key)) continue;
    // Keys are tried in the order of this list, not of the file, so a step with both trade and
    // load names trade as the fault and load as the action already there.
    if (action) {
      c.fail(key,
             std::string("a step has one action, and this one has \"") + action + "\" already");
    }
    action = key;
  }
  // A lone `at` is a valid step that only moves the clock. A lone `caller` ends here too, since it
  // is neither an action nor a time.
  if (!action && !member(value, "at")) {
    c.fail("", "empty step: expected one of load, unload, trade, event, or at");
  }
  if (const json* at = member(value, "at")) step.at = readTime(c, *at, "at");
  if (const json* caller = member(value, "caller")) {
    if (!member(value, "event")) c.fail("caller", "only an event step takes a caller");
    if (readText(c, *caller, "caller") != "none") {
      c.fail("caller", "invalid value: expected \"none\", found " + caller->dump());
    }
    step.callerNone = true;
  }
  if (const json* load = member(value, "load")) {
    expectObject(c, *load, "load", {});
    step.action = Step::Action::kLoad;
  } else if (const json* unload = member(value, "unload")) {
    expectObject(c, *unload, "unload", {});
    step.action = Step::Action::kUnload;
  } else if (const json* trade = member(value, "trade")) {
    // A null trade is allowed and leaves step.trade empty, which the replay turns into no open
    // trade. An empty object is different: it opens a trade with nothing filled in.
    if (!trade->is_null()) step.trade = readTrade(c, *trade, "trade");
    step.action = Step::Action::kTrade;
  } else if (const json* event = member(value, "event")) {
    step.event = readEvent(c, *event);
    step.action = Step::Action::kEvent;
  }
  return step;
}

// Far deeper than a scenario goes (six levels), and shallow enough for anything that walks a
// value by recursion: printing it in a message, comparing or copying it.
constexpr int kDeepestNesting = 64;

// Where `text` nests arrays and objects deeper than kDeepestNesting, as "line L, column C", or
// empty. Texts are passed over; the JSON reader judges everything else.
std::string tooDeep(const std::string& text) {
  int depth = 0;
  bool inText = false;
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\n') {
      ++line;
      lineStart = i + 1;
    } else if (inText) {
      // The character after a backslash is skipped, so an escaped quote does not end the text. A
      // line break is left for the next round, or the line count would fall behind.
      if (ch == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        ++i;
      } else if (ch == '"') {
        inText = false;
      }
    } else if (ch == '"') {
      inText = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > kDeepestNesting) {
        return "line " + std::to_string(line) + ", column " + std::to_string(i - lineStart + 1);
      }
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
  // mutate: equivalent return: both make the same empty string
  return "";
}

// Loads and unloads must alternate, starting with a load (or the host's own load).
void checkLoadOrder(Checker& c, Scenario& scenario) {
  // mutate: equivalent remove: the one caller passes a scenario just made, whose implicitLoad
  //   starts true (Scenario.h)
  scenario.implicitLoad = true;
  // One load step anywhere turns the host's own load off. Steps of trade and unload run with it,
  // while unload followed by load starts unloaded and fails at step 1.
  for (const Step& step : scenario.steps) {
    scenario.implicitLoad = scenario.implicitLoad && step.action != Step::Action::kLoad;
  }
  bool loaded = scenario.implicitLoad;
  for (const Step& step : scenario.steps) {
    // The reading loop left the number of the last step here, so it is set again for each step
    // judged.
    c.step = step.index;
    if (step.action == Step::Action::kLoad) {
      if (loaded) c.fail("load", "the plugin is loaded already");
      loaded = true;
    } else if (step.action == Step::Action::kUnload) {
      if (!loaded) c.fail("unload", "the plugin is not loaded");
      loaded = false;
    }
  }
}

}  // namespace

// Decides whether the program prepares a clock at all. A step's `at` counts as much as `start`,
// because the replay uses the clock without a null check wherever a step has one.
bool Scenario::setsClock() const {
  if (start) return true;
  for (const Step& step : steps) {
    if (step.at) return true;
  }
  return false;
}

// Gives the first time in step order, not the earliest one. The program freezes the clock at it
// once before the plugin loads, to find out early whether setting it works.
std::int64_t Scenario::firstClockTime() const {
  if (start) return *start;
  for (const Step& step : steps) {
    if (step.at) return *step.at;
  }
  // mutate: equivalent constant: firstClockTime is read only for a scenario that sets the clock
  //   without start, so some step has `at` and the loop returns first
  return 0;
}

// Built once on first use and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<std::string>& gameEvents() {
  static const std::vector<std::string> kEvents = [] {
    std::vector<std::string> names;
    for (const simhost::facts::GameEvent& event : simhost::facts::kEvents) {
      names.emplace_back(event.name);
    }
    return names;
  }();
  return kEvents;
}

// Checks run from the raw text to the meaning of the steps, and each relies on the one before.
// `name` is used only in messages, so the text need not come from a file.
Scenario parseScenario(const std::string& text, const std::string& name) {
  Checker c(name);
  // The JSON reader takes a NUL byte for the end of the text and would ignore what follows.
  if (const auto nul = text.find('\0'); nul != std::string::npos) {
    const auto lineStart = text.rfind('\n', nul);
    const auto line =
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
    // Counted from 1: a NUL at offset 2 of the first line is column 3, and one at offset 7 after a
    // line break at offset 4 is column 3 as well.
    const auto column = lineStart == std::string::npos ? nul + 1 : nul - lineStart;
    throw ScenarioError(name + ": not valid JSON: a NUL byte at line " + std::to_string(line) +
                        ", column " + std::to_string(column));
  }
  // Must come before parsing, since messages print values with dump, which recurses once per
  // level.
  if (const std::string where = tooDeep(text); !where.empty()) {
    throw ScenarioError(name + ": arrays and objects nested deeper than " +
                        std::to_string(kDeepestNesting) + " levels, at " + where);
  }
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& error) {
    // A syntax error, or a number too large for any type (out_of_range.406).
    throw ScenarioError(name + ": not valid JSON: " + toolcommon::jsonErrorText(error.what()));
  }
  if (!root.is_object()) c.wrongType("", root, "an object");
  expectObject(c, root, "", {"localPlayer", "start", "steps"});
  Scenario scenario;
  if (const json* player = member(root, "localPlayer")) {
    scenario.localPlayer = readText(c, *player, "localPlayer");
  }
  if (const json* start = member(root, "start")) scenario.start = readTime(c, *start, "start");
  // Refers into `root`, which has to stay alive and unchanged until the steps are read.
  const json& steps = readArray(c, required(c, root, "", "steps"), "steps");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Set before readStep, which copies it into the step; the replay later uses the same number to
    // say where a plugin failed.
    c.step = static_cast<int>(i) + 1;
    scenario.steps.push_back(readStep(c, steps[i]));
  }
  checkLoadOrder(c, scenario);
  return scenario;
}

Scenario readScenario(const std::filesystem::path& file) {
  const std::string name = toolcommon::pathToUtf8(file);
  std::error_code ec;
  // Linux opens a folder as a file, and only reading it fails.
  if (std::filesystem::is_directory(file, ec)) throw ScenarioError(name + ": a folder, not a file");
  // Binary mode keeps the bytes as they are on Windows, where text mode would convert line ends
  // and could stop at a Ctrl-Z.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(name + ": cannot read the file");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception& error) {
    throw ScenarioError(name + ": cannot read the file: " + error.what());
  }
  // Reaching the end sets eofbit and not badbit, so an empty file passes here and is refused by
  // the JSON reader instead.
  if (in.bad()) throw ScenarioError(name + ": cannot read the file");
  return parseScenario(text, name);
}

}  // namespace hostcli
