#!/usr/bin/env bash
# Mutation leg: plants each fault of tests/mutants/ in a copy of the tree outside it and runs the
# tests that cover it (scripts/mutate.py); fails when one survives that is not marked equivalent.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 scripts/mutate.py "$@"
