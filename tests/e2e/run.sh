#!/usr/bin/env bash
# Runs every end-to-end file, one at a time (or the one ZOBRIN_E2E_FILE names). The TAP stream goes to the
# standard output as it comes; a failing run then repeats its failures
# (each "not ok" line with the lines that explain it) at the end, where a
# log cut in the middle still shows them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
stream=$(mktemp "${TMPDIR:-/tmp}/zobrin-e2e-tap.XXXXXX")
trap 'rm -f "$stream"' EXIT
# ZOBRIN_E2E_FILE names one file to run alone (scripts/test.sh --e2e NAME).
files=("$here/")
if [ -n "${ZOBRIN_E2E_FILE:-}" ]; then
  files=("$here/${ZOBRIN_E2E_FILE%.test.mjs}.test.mjs")
  [ -f "${files[0]}" ] || { echo "there is no ${files[0]}" >&2; exit 2; }
fi
node --test --test-concurrency=1 --test-reporter=tap "${files[@]}" | tee "$stream"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "# the failures again:"
  # A failure's explanation is the indented block after its line.
  awk '/^ *not ok /{keep=1; print; next} keep && /^ *(ok|not ok|# Subtest) /{keep=0} keep && /^ +/{print}' "$stream"
fi
exit "$status"
