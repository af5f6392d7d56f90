#!/usr/bin/env bash
# Builds and runs the benchmarks, printing their figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
"$build/tests/zobrin_bench" --benchmark_counters_tabular=true

# The launchers under Wine.
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
zobrin_wine_up "$build"
trap zobrin_wine_down EXIT
wine "$build/windows/tests/zobrin-launch-bench.exe" | tr -d '\r'

# The console under load.
"$root/scripts/console-bench.sh" "$build"

# The browser watch under Wine: detection latency and the loop's idle cost.
ZOBRIN_EXE="$build/windows/ZOBRIN.exe" ZOBRIN_TEST_PLUGIN="$build/windows/tests/zobrin-test-plugin.exe" \
  ZOBRIN_TEST_BROWSER="$build/windows/tests/zobrin-test-browser.exe" node "$root/tests/bench/watch-bench.mjs"
