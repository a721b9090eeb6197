// What must hold after every action of the fuzzer, whatever happened; the first violation
// aborts with the console so far.
#pragma once

#include <string>
#include <string_view>

#include "Barterquill.h"
#include "PluginModel.h"

namespace fuzz {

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
  long plantedTaken = 0;  // planted files a trade was added to
  long plantedLeft = 0;   // and left as they were
  long errorLines = 0;
};
extern Totals totals;

[[noreturn]] void violated(const std::string& what);

#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) ::fuzz::violated(std::string(#condition) + ": " + (what)); \
  } while (0)

// Only the record's id handle is alive while a plugin is loaded, none otherwise; nothing was
// released twice.
void checkHandles(bool pluginLoaded);
// The record holds what the model says, and outside a completion nothing more.
void checkRecord(const Barterquill& plugin, const PluginModel& model);
// Every file of the data folder is one the model expects, with exactly its trades in it.
void checkFolder(const PluginModel& model);

// Counts the elements of one of the record's list texts: runs of a JSON string and ", ".
// -1 when malformed.
long countElements(std::string_view list);
// "(<handler>) Error: simulated failure in ...".
bool isFailureOf(const std::string& line, std::string_view handler);

}  // namespace fuzz
