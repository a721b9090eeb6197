#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format cmake-format python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsqlite3-dev
  libsimdjson-dev curl
  faketime libfaketime libclang-rt-14-dev python3-clang
  g++-mingw-w64-x86-64-posix mingw-w64 wine64
  chromium fonts-dejavu-core
  diffoscope-minimal node-spdx-expression-parse
)

# npm fetches the SQLite source of the Windows build and axe-core (below); NodeSource's nodejs
# carries its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages and not root: run this as root" >&2
    exit 1
  fi
  apt-get update -qq
  # With recommended packages: Wine is run and tested with them.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The SQLite amalgamation that the MinGW build compiles in, pinned by version and sha256, into a
# cache outside the repository.
"$(dirname "$0")/../fetch-sqlite.sh" >/dev/null
# The same for simdjson, from Debian's source package.
"$(dirname "$0")/../fetch-simdjson.sh" >/dev/null
# axe-core, which the browser test runs over the report's pages, from npm, pinned the same way.
"$(dirname "$0")/../fetch-axe.sh" >/dev/null
