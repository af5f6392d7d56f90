#!/usr/bin/env bash
# zobrin-catalog from the outside: zobrin_catalog_test.sh TOOL DEFAULT_CATALOGUE
set -u
tool=$1
catalogue=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

"$tool" format <"$catalogue" >"$work/formatted"
expect "format gives the default catalogue back" "$(cmp -s "$catalogue" "$work/formatted" && echo same)" same

out=$("$tool" check "$catalogue"); rc=$?
expect "check of the default catalogue" "$rc:$out" \
  "0:$catalogue: 43 entries, 193 processes, 97 services, 40 services that refuse to stop"

printf '%s' '{"Targets":[{"SiteName":"a"},{"Process":[{"ProcessId":-1,"Name":"x"}],"Service":{}}]}' >"$work/partly"
out=$("$tool" check "$work/partly"); rc=$?
expect "check lists each wrong-typed value with its place" "$rc:$out" \
"1:$work/partly: Targets[1].Process[0].ProcessId: expected a whole number from 0 to 4294967295, found a negative number
$work/partly: Targets[1].Service: expected an array, found an object"

printf '{"Targets":[]} ,' >"$work/trailing"
out=$("$tool" check "$work/trailing"); rc=$?
expect "check of trailing text names the byte" "$rc:$out" \
  "1:$work/trailing: not JSON at byte 15: The document root must not be followed by other values."

out=$("$tool" check "$work/none"); rc=$?
expect "check of a missing file" "$rc:$out" "1:$work/none: cannot be read"

out=$(printf '{"SiteName":"","siteName":"A&B","NsService":[]}' | "$tool" entry); rc=$?
expect "entry as a request posts it" "$rc:$out" \
  '0:{"SiteName":"A\u0026B","Process":null,"Service":null,"NsService":[]}'

out=$(printf '{"Process":[{"ProcessId":1.5}]}' | "$tool" entry 2>"$work/err"); rc=$?
expect "entry with a fractional id is rejected" "$rc:$out:$(cat "$work/err")" \
  "1::Process[0].ProcessId: expected a whole number from 0 to 4294967295, found a number that is not a whole number of 64 bits"

out=$(printf '{"bootrun":true}' | "$tool" settings); rc=$?
expect "settings from all off" "$rc:$out" \
  '0:{"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":true,"UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":false,"ProbeChrome":false,"ProbeFirefox":false,"ProbeOldEdge":false,"ProbeWhale":false}'

out=$(printf '{"BootRun":"yes"}' | "$tool" settings 2>/dev/null); rc=$?
expect "settings with a wrong type are rejected" "$rc:$out" "1:"

out=$(printf '{"BootRun":"yes","UseWinNoti":true}' | "$tool" load-settings); rc=$?
expect "load-settings onto the built-in defaults" "$rc:$out" \
  '0:{"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,"UseWinNoti":true,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,"ProbeOldEdge":true,"ProbeWhale":true}'

"$tool" bogus >/dev/null 2>&1; rc=$?
expect "an unknown command" "$rc" 2

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
