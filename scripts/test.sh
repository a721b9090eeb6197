#!/usr/bin/env bash
# The whole test run: installs what is missing (as root), then runs every leg in order, prints
# each leg's time, and stops at the first that fails. P_LEGS="linux" runs only the legs named.
# The legs share their builds: bench-smoke and mutation use linux's, fuzz uses asan's, download
# packs mingw's and makes its own second build to compare (docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ci/install.sh
started=$SECONDS
for leg in ${P_LEGS:-format linux bench-smoke mutation asan fuzz mingw download}; do
  echo "=== leg: $leg" >&2
  leg_started=$SECONDS
  "scripts/ci/$leg.sh"
  echo "=== leg $leg passed in $((SECONDS - leg_started)) s" >&2
done
echo "all legs passed in $((SECONDS - started)) s" >&2
