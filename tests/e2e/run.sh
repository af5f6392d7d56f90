#!/usr/bin/env bash
# Runs every end-to-end file, one at a time. The TAP stream goes to the
# standard output as it comes; a failing run then repeats its failures
# (each "not ok" line with the lines that explain it) at the end, where a
# log cut in the middle still shows them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
stream=$(mktemp "${TMPDIR:-/tmp}/zobrin-e2e-tap.XXXXXX")
trap 'rm -f "$stream"' EXIT
node --test --test-concurrency=1 --test-reporter=tap "$here/" | tee "$stream"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "# the failures again:"
  # A failure's explanation is the indented block after its line.
  awk '/^ *not ok /{keep=1; print; next} keep && /^ *(ok|not ok|# Subtest) /{keep=0} keep && /^ +/{print}' "$stream"
fi
exit "$status"
