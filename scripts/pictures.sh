#!/usr/bin/env bash
# Takes the user's guide's pictures anew (docs/page-*.png and
# docs/pictures.json): builds ZOBRIN.exe and the stand-in browser, and runs
# scripts/pictures.mjs under Wine with the program's first-start defaults.
# The native test `pictures` fails when the page has changed since.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" --program
cmake --build "$build/windows" -j "$(nproc)" --target zobrin-test-browser
build=$(cd "$build" && pwd)

# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
zobrin_wine_up "$build"
trap zobrin_wine_down EXIT
ZOBRIN_EXE="$build/windows/ZOBRIN.exe" \
  ZOBRIN_SOURCE_DIR="$root" \
  ZOBRIN_DEFAULT_CATALOGUE="$build/assets/zobrin.json" \
  ZOBRIN_TEST_BROWSER="$build/windows/tests/zobrin-test-browser.exe" \
  node "$root/scripts/pictures.mjs"
