#!/usr/bin/env bash
# Builds everything and runs every test: the native tests, then the Windows
# build's own tests and the end-to-end tests of ZOBRIN.exe under Wine, in a
# Wine prefix and on a display of their own.
#   test.sh                    every test
#   test.sh --native FILTER    only the native unit tests that the GoogleTest
#                              filter names ('ShellTest.*', 'A.*:-A.B')
#   test.sh --e2e NAME         only the end-to-end file tests/e2e/NAME.test.mjs
# The two options may be given together; the build and the set-up are the
# same as for the whole run.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}

native_filter=""
e2e_file=""
while [ $# -gt 0 ]; do
  case $1 in
    --native) native_filter=${2:?--native takes a GoogleTest filter}; shift 2 ;;
    --e2e) e2e_file=${2:?--e2e takes the name of an end-to-end file}; shift 2 ;;
    *) echo "usage: test.sh [--native FILTER] [--e2e NAME]" >&2; exit 2 ;;
  esac
done
e2e_file=${e2e_file%.test.mjs}
if [ -n "$e2e_file" ] && [ ! -f "$root/tests/e2e/$e2e_file.test.mjs" ]; then
  echo "there is no tests/e2e/$e2e_file.test.mjs" >&2
  exit 2
fi

"$root/scripts/build.sh" || exit 1

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
passed=0
failed=0

# Runs the tests of one tree and adds them up from the JUnit file that
# ctest writes. A ctest that wrote no such file, or that failed with no
# failed test in it, could not run its tests and counts as one failure.
run_ctest() {  # NAME TEST_DIR [CTEST OPTIONS...]
  local xml="$results/$1.xml" dir=$2 status counts p f
  shift 2
  ctest --test-dir "$dir" --output-on-failure --no-tests=error --output-junit "$xml" "$@"
  status=$?
  if ! { [ -s "$xml" ] && counts=$(node "$root/scripts/junit-counts.mjs" "$xml"); }; then
    echo "ctest in $dir ended with status $status and wrote no results" >&2
    failed=$((failed + 1))
    return
  fi
  read -r p f <<<"$counts"
  passed=$((passed + p))
  failed=$((failed + f))
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
    echo "ctest in $dir ended with status $status although none of its tests failed" >&2
    failed=$((failed + 1))
  fi
}

if [ -n "$native_filter" ]; then
  # GoogleTest reads its filter from the environment; ctest hands it on.
  GTEST_FILTER=$native_filter run_ctest native "$build" -R '^native$'
elif [ -z "$e2e_file" ]; then
  run_ctest native "$build"
fi
if [ -n "$native_filter" ] && [ -z "$e2e_file" ]; then
  echo
  echo "ctest: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
trap 'zobrin_wine_down; rm -rf "$results"' EXIT
if zobrin_wine_up "$build"; then
  if [ -n "$e2e_file" ]; then
    ZOBRIN_E2E_FILE=$e2e_file run_ctest windows "$build/windows" -R '^windows_e2e$'
  else
    run_ctest windows "$build/windows"
  fi
else
  echo "Wine did not come up: the Windows tests did not run" >&2
  failed=$((failed + 1))
fi

echo
echo "ctest: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
