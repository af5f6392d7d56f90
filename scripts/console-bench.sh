#!/usr/bin/env bash
# The console's request rate and latency under wrk: 16 connections kept
# alive, for /getVersion and /getConfig, against the native server over
# fakes and against ZOBRIN.exe under Wine. Needs a build and, for the Wine
# part, zobrin_wine_up already done by the caller.
set -euo pipefail
build=$1
seconds=${ZOBRIN_WRK_SECONDS:-10}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/console-wait.sh
. "$root/scripts/console-wait.sh"

measure() {  # name port keyfile
  local name=$1 port=$2 key route
  key=$(cat "$3")
  for route in /getVersion /getConfig; do
    echo "== $name $route: wrk -t2 -c16 -d${seconds}s"
    wrk -t2 -c16 -d"${seconds}s" --latency -H 'X-Requested-With: XMLHttpRequest' -H "X-Zobrin-Key: $key" "http://127.0.0.1:$port$route" |
      grep -E 'Requests/sec|Latency|50%|90%|99%|requests in|Non-2xx|Socket errors'
  done
}

work=$(mktemp -d)
cleanup() {
  set +e
  [ -n "${native:-}" ] && kill "$native" 2>/dev/null && wait "$native" 2>/dev/null
  [ -n "${wine_pid:-}" ] && kill "$wine_pid" 2>/dev/null && wait "$wine_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tests/zobrin-console-bench" --console-key-file "$work/native.key" >"$work/native.log" 2>&1 &
native=$!
port=$(zobrin_console_wait "$work/native.log" "$native" "$work/native.key")
measure native "$port" "$work/native.key"
kill "$native"
wait "$native" 2>/dev/null || true
native=""

mkdir -p "$work/run"
cp "$build/windows/ZOBRIN.exe" "$work/run/"
printf '%s' '{"DetectWeb":false,"BootOpenWeb":false,"RunAllStop":false,"UseWinNoti":false}' >"$work/run/config.json"
(cd "$work/run" && exec wine ./ZOBRIN.exe --console-key-file "Z:${work//\//\\}\\wine.key" >"$work/wine.log" 2>/dev/null </dev/null) &
wine_pid=$!
port=$(zobrin_console_wait "$work/wine.log" "$wine_pid" "$work/wine.key")
measure "ZOBRIN.exe under Wine" "$port" "$work/wine.key"
