#!/usr/bin/env bash
# Builds everything and runs every test: the native tests, then the Windows
# build's own tests and the end-to-end tests of ZOBRIN.exe under Wine, in a
# Wine prefix and on a display of their own.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" || exit 1

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
passed=0
failed=0

# Runs the tests of one tree and adds them up from the JUnit file that
# ctest writes. A ctest that wrote no such file, or that failed with no
# failed test in it, could not run its tests and counts as one failure.
run_ctest() {  # NAME TEST_DIR
  local xml="$results/$1.xml" status counts p f
  ctest --test-dir "$2" --output-on-failure --no-tests=error --output-junit "$xml"
  status=$?
  if ! { [ -s "$xml" ] && counts=$(node "$root/scripts/junit-counts.mjs" "$xml"); }; then
    echo "ctest in $2 ended with status $status and wrote no results" >&2
    failed=$((failed + 1))
    return
  fi
  read -r p f <<<"$counts"
  passed=$((passed + p))
  failed=$((failed + f))
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
    echo "ctest in $2 ended with status $status although none of its tests failed" >&2
    failed=$((failed + 1))
  fi
}

run_ctest native "$build"

# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
trap 'zobrin_wine_down; rm -rf "$results"' EXIT
if zobrin_wine_up "$build"; then
  run_ctest windows "$build/windows"
else
  echo "Wine did not come up: the Windows tests did not run" >&2
  failed=$((failed + 1))
fi

echo
echo "ctest: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
