// Preloaded by a test of barterquill-host: each process it is loaded into adds one line to the
// file that BARTERQUILL_PROBE_FILE names, so the test counts the processes that kept it.
#include <cstdio>
#include <cstdlib>

namespace {

struct Probe {
  Probe() {
    const char* path = std::getenv("BARTERQUILL_PROBE_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "a")) {
      std::fputs("loaded\n", file);
      std::fclose(file);
    }
  }
};

const Probe probe;

}  // namespace
