#!/usr/bin/env bash
# Runs every end-to-end file, one at a time. The TAP stream goes to the
# standard output as it comes; a failing run then repeats its failures at
# the end, where a log cut in the middle still shows them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
summary=$(mktemp "${TMPDIR:-/tmp}/zobrin-e2e-summary.XXXXXX")
trap 'rm -f "$summary"' EXIT
node --test --test-concurrency=1 \
  --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter=spec --test-reporter-destination="$summary" \
  "$here/"
status=$?
if [ "$status" -ne 0 ]; then
  echo "# the failures again:"
  sed -n '/failing tests:/,$p' "$summary" | sed 's/^/# /'
fi
exit "$status"
