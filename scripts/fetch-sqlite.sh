#!/usr/bin/env bash
# Fetches the SQLite amalgamation pinned in third_party/sqlite3.pin into the cache outside the
# repository ($P_CACHE, default ~/.cache/barterquill), checking the package's sha256 before it
# is unpacked and each file's after. Prints the folder. Nothing happens when the folder already
# holds the pinned files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pin() { sed -n "s/^$1=//p" "$root/third_party/sqlite3.pin"; }
version=$(pin SQLITE_VERSION)
package=$(pin SQLITE_NPM_PACKAGE)
package_version=$(pin SQLITE_NPM_VERSION)
cache=${P_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/barterquill}
target="$cache/sqlite-amalgamation-$version"

matches() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

if matches "$target/sqlite3.c" "$(pin SQLITE_C_SHA256)" &&
  matches "$target/sqlite3.h" "$(pin SQLITE_H_SHA256)"; then
  echo "$target"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package@$package_version" >/dev/null)
tarball="$work/$package-$package_version.tgz"
if ! matches "$tarball" "$(pin SQLITE_NPM_SHA256)"; then
  echo "fetch-sqlite: $package@$package_version does not have the pinned sha256" >&2
  sha256sum "$tarball" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
for file in sqlite3.c sqlite3.h; do
  key=$(echo "SQLITE_${file#sqlite3.}_SHA256" | tr a-z A-Z)
  if ! matches "$work/package/deps/sqlite3/$file" "$(pin "$key")"; then
    echo "fetch-sqlite: $file in $package@$package_version does not have the pinned sha256" >&2
    exit 1
  fi
done
mkdir -p "$target"
cp "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$target/"
echo "$target"
