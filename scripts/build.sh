#!/usr/bin/env bash
# Builds the native tree (core, tools, tests) and, inside it, the Windows
# tree (ZOBRIN.exe, ProcessEvent64.dll and their tests) in build/windows.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
