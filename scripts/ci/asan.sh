#!/usr/bin/env bash
# Sanitizer leg: clang with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, every
# Linux test but the benchmarks and the timed fuzzing runs (the leg `fuzz`, from this same tree;
# the fuzzers' seeds run here). Any report aborts its test, so the leg fails.
#
# Tests that set the clock preload libfaketime, so the test preset tells ASan not to insist on
# coming first (verify_asan_link_order=0) and not to read the clock from its allocator
# (allocator_release_to_os_interval_ms=-1): that read would reach libfaketime before it is
# initialised, and the process would hang.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
