#!/usr/bin/env bash
# The quick loop: builds and runs only the tests that the changed files can break, in the linux
# preset's tree (configured on first use). The changes are the work tree's against REV (default
# HEAD), new files included; each file's layer names its tests, by the same table the mutation
# check uses (scripts/mutate.py). A file of no layer (the build, a script) runs every test.
#   scripts/quick.sh                  # what the work tree changed
#   scripts/quick.sh main             # everything since main
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-HEAD}

labels=$(
  {
    git diff --name-only "$rev" --
    git ls-files --others --exclude-standard
  } | python3 scripts/changed_labels.py
)
if [ -z "$labels" ]; then
  echo "quick: no test of the linux build sees what changed against $rev" >&2
  exit 0
fi
[ -f build/linux/build.ninja ] || cmake --preset linux >/dev/null
if [ "$labels" = all ]; then
  echo "quick: a change outside the layers: every test" >&2
  cmake --build --preset linux
  exec ctest --preset linux
fi
echo "quick: the tests labelled $labels" >&2
targets=()
for label in $labels; do targets+=("tests-$label"); done
cmake --build --preset linux --target "${targets[@]}"
exec ctest --preset linux -L "^($(tr ' ' '|' <<<"$labels"))\$"
