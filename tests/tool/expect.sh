# shellcheck shell=bash
# Sourced by the shell tests: `expect NAME ACTUAL WANTED` counts a check
# into $passed or $failed and shows a failed one; `expect_summary` ends the
# test with the plain closing line and its status.
passed=0
failed=0

expect() {  # expect NAME ACTUAL WANTED
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  got:  %q\n  want: %q\n' "$1" "$2" "$3"
  fi
}

expect_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
