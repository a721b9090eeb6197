#!/usr/bin/env bash
# Fails when any C++ or CMake file differs from what clang-format or cmake-format makes of it,
# when a layer of barterquill-trades includes a system header it must not know, or when
# clang-tidy (.clang-tidy: names and the bug-prone checks) finds fault with a C++ file that the
# newest commit changed (P_TIDY_BASE=REV: every file changed since REV; P_TIDY_BASE=all: every
# file, about five minutes on two cores). Its compile commands come from configuring the linux
# preset, which the linux leg then finds done.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs cmake-format --check
# The build keeps the layers' own includes (trades.layers); this checks their system headers.
python3 scripts/ci/check_layers.py

cmake --preset linux >/dev/null
base=${P_TIDY_BASE:-HEAD~1}
project='^(source|tools|tests|bench)/.*\.cpp$'
if [ "$base" = all ]; then
  files=$(git ls-files '*.cpp' | grep -E "$project" || true)
else
  files=$({ git diff --name-only --diff-filter=AMR "$base" -- '*.cpp' &&
    git ls-files --others --exclude-standard '*.cpp'; } | grep -E "$project" || true)
fi
# Only what the linux build compiles has compile commands (the Windows halves are MinGW's).
compiled=$(python3 -c '
import json, os, sys
known = {os.path.relpath(e["file"]) for e in json.load(open("build/linux/compile_commands.json"))}
print("\n".join(f for f in sys.stdin.read().split() if f in known))' <<<"$files")
if [ -n "$compiled" ]; then
  echo "clang-tidy: $(wc -l <<<"$compiled") files changed since $base" >&2
  # shellcheck disable=SC2086
  run-clang-tidy -quiet -j 2 -p build/linux $compiled
else
  echo "clang-tidy: no C++ file of the build changed since $base" >&2
fi
echo "format: clean"
