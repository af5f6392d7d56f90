#!/usr/bin/env bash
# Builds everything and runs every test: the native tests, then the Windows
# build's own tests and the end-to-end tests of ZOBRIN.exe under Wine, in a
# Wine prefix and on a display of their own.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" || exit 1

passed=0
failed=0
count() {  # adds up ctest's "N% tests passed, F tests failed out of T"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || { failed=$((failed + 1)); return; }
  local f t
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --test-dir "$build" --output-on-failure | tee "$log"
count "$log"

# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
zobrin_wine_up "$build"
trap 'zobrin_wine_down; rm -f "$log"' EXIT
ctest --test-dir "$build/windows" --output-on-failure | tee "$log"
count "$log"

echo
echo "ctest: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
