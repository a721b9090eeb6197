#!/usr/bin/env bash
# Mutation leg: one generated fault on each of the lines the newest commits wrote (newest first,
# at most P_MUTATION_FAULTS, for at most P_MUTATION_MINUTES), planted in the work tree and built
# in the linux leg's tree, each file put back after its fault; the tests of the fault's layer
# run. It fails on a fault that survives without a mark in the code saying why it cannot change
# an outcome, and on a mark that no longer stands above such a fault. `scripts/mutate.py --sweep`
# tries the whole code (docs/testing.md); `P_LEGS=mutation bash scripts/test.sh` runs this leg
# alone, after the linux leg has built its tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/linux/build.ninja ]; then
  echo "mutation: the linux leg's build (build/linux) is missing: run the leg linux first" >&2
  exit 1
fi
exec python3 scripts/mutate.py --recent "${P_MUTATION_FAULTS:-12}" \
  --budget "${P_MUTATION_MINUTES:-3}" --build build/linux "$@"
