#!/usr/bin/env bash
# Fetches axe-core's axe.min.js, pinned in third_party/axe-core.pin, into the cache outside the
# repository ($P_CACHE, default ~/.cache/barterquill), checking the package's sha256 before it is
# unpacked and the file's after. Prints the file's path. Nothing happens when the file is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pin() { sed -n "s/^$1=//p" "$root/third_party/axe-core.pin"; }
version=$(pin AXE_CORE_VERSION)
cache=${P_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/barterquill}
target="$cache/axe-core-$version/axe.min.js"

matches() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

if matches "$target" "$(pin AXE_MIN_JS_SHA256)"; then
  echo "$target"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "axe-core@$version" >/dev/null)
tarball="$work/axe-core-$version.tgz"
if ! matches "$tarball" "$(pin AXE_CORE_NPM_SHA256)"; then
  echo "fetch-axe: axe-core@$version does not have the pinned sha256" >&2
  sha256sum "$tarball" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/axe.min.js package/LICENSE
if ! matches "$work/package/axe.min.js" "$(pin AXE_MIN_JS_SHA256)"; then
  echo "fetch-axe: axe.min.js in axe-core@$version does not have the pinned sha256" >&2
  exit 1
fi
mkdir -p "$(dirname "$target")"
cp "$work/package/axe.min.js" "$work/package/LICENSE" "$(dirname "$target")/"
echo "$target"
