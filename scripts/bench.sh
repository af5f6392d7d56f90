#!/usr/bin/env bash
# Builds and runs the benchmarks, printing their figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
# hyperfine times the catalogue tool's whole runs.
"$root/scripts/setup.sh" hyperfine

echo "== machine"
echo "$(nproc) cores: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo); kernel $(uname -r); $(wine --version 2>/dev/null | head -n 1)"
echo "== sizes"
for f in "$build/windows/ZOBRIN.exe" "$build/windows/ProcessEventDLL/ProcessEvent64.dll"; do
  printf '%-20s %9d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done

"$build/tests/zobrin_bench" --benchmark_counters_tabular=true

# A 1 MiB import of each shape, each in a process of its own.
for shape in numbers nested unnamed sites empty-records; do "$build/tests/zobrin-import-bench" "$shape"; done

# The catalogue codec as a whole process.
"$root/scripts/catalog-bench.sh" "$build"

# The launchers under Wine.
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
zobrin_wine_up "$build"
trap zobrin_wine_down EXIT
wine "$build/windows/tests/zobrin-launch-bench.exe" | tr -d '\r'

# The console under load.
"$root/scripts/console-bench.sh" "$build"

# The running program under Wine: start-up time, detection latency, and
# the idle CPU and memory.
ZOBRIN_EXE="$build/windows/ZOBRIN.exe" ZOBRIN_TEST_PLUGIN="$build/windows/tests/zobrin-test-plugin.exe" \
  ZOBRIN_TEST_BROWSER="$build/windows/tests/zobrin-test-browser.exe" \
  ZOBRIN_DETECT_BENCH="$build/windows/tests/zobrin-detect-bench.exe" node "$root/tests/bench/program-bench.mjs"
