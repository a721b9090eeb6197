#!/usr/bin/env bash
# The whole test run: installs what is missing (as root), then runs every leg in order and
# stops at the first that fails. P_LEGS="linux" runs only the legs named.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ci/install.sh
for leg in ${P_LEGS:-format linux bench-smoke asan fuzz mingw download}; do
  echo "=== leg: $leg" >&2
  "scripts/ci/$leg.sh"
done
echo "all legs passed" >&2
