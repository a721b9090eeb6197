#!/usr/bin/env bash
# Linux leg: GCC at -O2 with warnings as errors, every test; the benchmarks are built in the same
# tree for the leg bench-smoke. It runs where Debian's package query (dpkg-query) and
# documentation folder (/usr/share/doc) are hidden, so it shows the tests' preset configures,
# builds and passes on any Linux: only the downloads (leg `download`) need them.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${P_LINUX_HIDDEN:-}" != 1 ] && [ "$(id -u)" -eq 0 ]; then
  # A mount namespace of its own: an empty folder over /usr/share/doc, and dpkg-query replaced
  # by a file that cannot be run, which the build's search for programs passes over.
  exec unshare --mount --propagation private -- bash -c '
    set -euo pipefail
    mount -t tmpfs none /usr/share/doc
    blocked=$(mktemp)
    chmod 0 "$blocked"
    mount --bind "$blocked" "$(command -v dpkg-query)"
    if command -v dpkg-query >/dev/null && dpkg-query --version >/dev/null 2>&1; then
      echo "linux: dpkg-query could not be hidden" >&2
      exit 1
    fi
    P_LINUX_HIDDEN=1 exec "$0"' "$(realpath "$0")"
fi
if [ "${P_LINUX_HIDDEN:-}" = 1 ]; then
  echo "linux: /usr/share/doc empty, dpkg-query not runnable" >&2
else
  echo "linux: not root, so dpkg-query and /usr/share/doc stay as they are" >&2
fi
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
