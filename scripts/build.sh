#!/usr/bin/env bash
# Builds the native tree (core, tools, tests) and, inside it, the Windows
# tree (ZOBRIN.exe, ProcessEvent64.dll and their tests) in build/windows.
#   build.sh             everything
#   build.sh --program   only what running ZOBRIN.exe needs: the native
#                        catalogue tool and the default catalogue it encodes,
#                        then ZOBRIN.exe with what it carries (the event
#                        library, the guide); no tests, benchmarks or setup
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "${1:-}" != --program ]; then
  cmake --build "$build" -j "$(nproc)"
  exit 0
fi

cmake --build "$build" -j "$(nproc)" --target default_catalogue
build=$(cd "$build" && pwd)  # the Windows tree is handed paths inside it
# The native tree's `windows` project builds all of the Windows tree, so the
# tree is built here by target instead. Not configured yet, it is configured
# as that project does it (ExternalProject_Add in CMakeLists.txt: keep the
# two alike), so that a full build later takes it on as it is.
if [ ! -f "$build/windows/CMakeCache.txt" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
  cmake -S "$root" -B "$build/windows" -G "$generator" \
    "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake" \
    "-DZOBRIN_DEFAULT_CATALOGUE=$build/assets/zobrin.json" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build/windows" -j "$(nproc)" --target ZOBRIN
