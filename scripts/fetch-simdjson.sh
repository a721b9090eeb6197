#!/usr/bin/env bash
# Fetches the simdjson amalgamation pinned in third_party/simdjson.pin into the cache outside the
# repository ($P_CACHE, default ~/.cache/barterquill), checking the source tarball's sha256 before
# it is unpacked and each file's after. Prints the folder. Nothing happens when the folder already
# holds the pinned files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pin() { sed -n "s/^$1=//p" "$root/third_party/simdjson.pin"; }
version=$(pin SIMDJSON_VERSION)
tarball_name=$(pin SIMDJSON_TARBALL)
cache=${P_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/barterquill}
target="$cache/simdjson-amalgamation-$version"

matches() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

if matches "$target/simdjson.h" "$(pin SIMDJSON_H_SHA256)" &&
  matches "$target/simdjson.cpp" "$(pin SIMDJSON_CPP_SHA256)"; then
  echo "$target"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball="$work/$tarball_name"
curl -fsSL -o "$tarball" "$(pin SIMDJSON_DEBIAN_POOL)/$tarball_name"
if ! matches "$tarball" "$(pin SIMDJSON_TARBALL_SHA256)"; then
  echo "fetch-simdjson: $tarball_name does not have the pinned sha256" >&2
  sha256sum "$tarball" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" "simdjson-$version/singleheader/simdjson.h" \
  "simdjson-$version/singleheader/simdjson.cpp" "simdjson-$version/LICENSE"
for file in simdjson.h simdjson.cpp; do
  key=$(echo "SIMDJSON_${file#simdjson.}_SHA256" | tr a-z A-Z)
  if ! matches "$work/simdjson-$version/singleheader/$file" "$(pin "$key")"; then
    echo "fetch-simdjson: $file in $tarball_name does not have the pinned sha256" >&2
    exit 1
  fi
done
mkdir -p "$target"
cp "$work/simdjson-$version/singleheader/simdjson.h" "$work/simdjson-$version/singleheader/simdjson.cpp" \
  "$work/simdjson-$version/LICENSE" "$target/"
echo "$target"
