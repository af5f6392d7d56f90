#!/usr/bin/env bash
# Builds ZOBRIN.exe (and only what it needs) and runs it under Wine in a
# run folder, with the embedded defaults on a first start. Ctrl-C ends it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
run=${ZOBRIN_RUN_DIR:-$build/run}
"$root/scripts/build.sh" --program

mkdir -p "$run"
cp "$build/windows/ZOBRIN.exe" "$run/ZOBRIN.exe"
# The developer web mode serves ./www: the repository's own page and links.
[ -e "$run/www" ] || ln -s "$root/www" "$run/www"
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
# shellcheck source=scripts/console-wait.sh
. "$root/scripts/console-wait.sh"
zobrin_wine_up "$build"
log="$run/stdout.log"
: >"$log"
cd "$run"
# The console's key goes to a file of the run folder, so that this script
# can show the address that opens the page with it.
keyfile="$run/console.key"
rm -f "$keyfile"
wine "$run/ZOBRIN.exe" --console-key-file "Z:${keyfile//\//\\}" "$@" >"$log" 2>/dev/null </dev/null &
pid=$!
cleanup() {
  set +e
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  zobrin_wine_down
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(zobrin_console_wait "$log" "$pid" "$keyfile") || exit 1
echo "ZOBRIN.exe runs in $run; its console is http://127.0.0.1:$port"
# The page opens only through an address that the program hands the
# browser itself, with a code good once (Wine's winebrowser passes it on to
# the desktop's xdg-open); scripts send the key in X-Zobrin-Key.
echo "administration page: opened in the desktop's browser at start, and by the tray's 관리페이지 열기"
echo "console key for scripts: $keyfile"
echo "Ctrl-C ends it."
tail -n +2 -f "$log" --pid "$pid" &
wait "$pid"
