#!/usr/bin/env bash
# zobrin-catalog from the outside: zobrin_catalog_test.sh TOOL DEFAULT_CATALOGUE
set -u
tool=$1
catalogue=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/tool/expect.sh
. "$(dirname "$0")/expect.sh"

"$tool" format <"$catalogue" >"$work/formatted"
expect "format gives the default catalogue back" "$(cmp -s "$catalogue" "$work/formatted" && echo same)" same
"$tool" format <"$catalogue" | cat >"$work/piped"
expect "format gives it back through a pipe too" "$(cmp -s "$catalogue" "$work/piped" && echo same)" same

# Into a file the entries are written as they are read; where the text turns
# out otherwise (a later list, a syntax error after the list), the file is
# cut back to where the writing began and written from a whole reading.
entry='{"SiteName":"a","Process":[{"ProcessId":1,"Name":"p.exe"}]}'
later='{"SiteName":"b","SiteUrl":"","Process":null,"Service":null,"NsService":null}'
printf '{"Targets":[%s],"Targets":[{"SiteName":"b"}]}' "$entry" >"$work/twice"
printf '{"Targets":[%s]} x' "$entry" >"$work/broken"
for case in twice broken; do
  want=$([ $case = twice ] && echo "{\"Targets\":[$later]}" || echo '{"Targets":null}')
  "$tool" format <"$work/$case" >"$work/out"; rc=$?
  expect "format of $case into a file" "$rc:$(cat "$work/out")" "0:$want"
  out=$("$tool" format <"$work/$case" | cat)
  expect "format of $case through a pipe" "$out" "$want"
  printf 'kept\n' >"$work/appended"
  "$tool" format <"$work/$case" >>"$work/appended"
  expect "format of $case after what the file held" "$(cat "$work/appended")" "kept
$want"
done

out=$("$tool" check "$catalogue"); rc=$?
expect "check of the default catalogue" "$rc:$out" \
  "0:$catalogue: 43 entries, 193 processes, 97 services, 40 services that refuse to stop"

printf '%s' '{"Targets":[{"SiteName":"a"},{"Process":[{"ProcessId":-1,"Name":"x"}],"Service":{}}]}' >"$work/partly"
out=$("$tool" check "$work/partly"); rc=$?
expect "check lists each wrong-typed value with its place" "$rc:$out" \
"1:$work/partly: Targets[1].Process[0].ProcessId: expected a whole number from 0 to 4294967295, found a negative number
$work/partly: Targets[1].Service: expected an array, found an object"

# A wrong type stays reported when the same key comes again in other letter case.
printf '%s' '{"Targets":[{"SiteName":"a","Process":[{"Name":1,"name":"a.exe"}]}]}' >"$work/replaced"
out=$("$tool" check "$work/replaced"); rc=$?
expect "check reports a wrong type that a later key replaced" "$rc:$out" \
  "1:$work/replaced: Targets[0].Process[0].Name: expected a string, found a number"

printf '{"Targets":[]} ,' >"$work/trailing"
out=$("$tool" check "$work/trailing"); rc=$?
expect "check of trailing text names the byte" "$rc:$out" \
  "1:$work/trailing: not JSON at byte 15: The document root must not be followed by other values."

out=$("$tool" check "$work/none"); rc=$?
expect "check of a missing file" "$rc:$out" "1:$work/none: cannot be read"

out=$(printf '{"SiteName":"","siteName":"A&B","NsService":[]}' | "$tool" entry); rc=$?
expect "entry as a request posts it" "$rc:$out" \
  '0:{"SiteName":"A\u0026B","SiteUrl":"","Process":null,"Service":null,"NsService":[]}'

out=$(printf '{"siteurl":"https://www.gov.kr/","SiteName":"정부24"}' | "$tool" entry); rc=$?
expect "entry with its address, written after the name" "$rc:$out" \
  '0:{"SiteName":"정부24","SiteUrl":"https://www.gov.kr/","Process":null,"Service":null,"NsService":null}'

out=$(printf '{"Process":[{"ProcessId":1.5}]}' | "$tool" entry 2>"$work/err"); rc=$?
expect "entry with a fractional id is rejected" "$rc:$out:$(cat "$work/err")" \
  "1::Process[0].ProcessId: expected a whole number from 0 to 4294967295, found a number that is not a whole number of 64 bits"

out=$(printf '{"bootrun":true}' | "$tool" settings); rc=$?
expect "settings from all off" "$rc:$out" \
  '0:{"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":true,"UseWinNoti":false,"MuteWinNoti":false,"ProbeIE":false,"ProbeChrome":false,"ProbeFirefox":false,"ProbeOldEdge":false,"ProbeWhale":false,"ReleaseAfterMinutes":10,"FavoriteSites":[]}'

out=$(printf '{"BootRun":"yes"}' | "$tool" settings 2>/dev/null); rc=$?
expect "settings with a wrong type are rejected" "$rc:$out" "1:"

out=$(printf '{"BootRun":"yes","UseWinNoti":true}' | "$tool" load-settings); rc=$?
expect "load-settings onto the built-in defaults" "$rc:$out" \
  '0:{"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"RemoveNSSvc":false,"BootRun":false,"UseWinNoti":true,"MuteWinNoti":false,"ProbeIE":true,"ProbeChrome":true,"ProbeFirefox":true,"ProbeOldEdge":true,"ProbeWhale":true,"ReleaseAfterMinutes":10,"FavoriteSites":[]}'

out=$(printf '{"ReleaseAfterMinutes":1441}' | "$tool" settings 2>"$work/err"); rc=$?
expect "settings with a release time past a day are rejected" "$rc:$out:$(cat "$work/err")" \
  "1::ReleaseAfterMinutes: expected a whole number from 0 to 1440, found a number"

out=$(printf '{"ReleaseAfterMinutes":-1}' | "$tool" load-settings); rc=$?
expect "load-settings reads a release time out of range as 10" "$rc:${out: -44}" '0:"ReleaseAfterMinutes":10,"FavoriteSites":[]}'

out=$(printf '{"FavoriteSites":["A",1,"B","A"]}' | "$tool" load-settings); rc=$?
expect "load-settings keeps each favourite once and leaves out what is no name" "$rc:${out: -26}" '0:"FavoriteSites":["A","B"]}'

"$tool" bogus >/dev/null 2>&1; rc=$?
expect "an unknown command" "$rc" 2

expect_summary
