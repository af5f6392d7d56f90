# shellcheck shell=bash
# Sourced by the run and test commands: a private Wine prefix inside the
# build folder, a display (Xvfb when there is none) and a running wineserver.
#   zobrin_wine_up BUILD_DIR    zobrin_wine_down
# zobrin_wine_up fails, telling why, when Xvfb does not come up.

zobrin_wine_up() {
  export WINEPREFIX="$1/wineprefix"
  export WINEDEBUG=-all
  export WINEARCH=win64
  # No Mono or Gecko installers: the program needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  ZOBRIN_XVFB_PID=""
  if [ -z "${DISPLAY:-}" ]; then
    zobrin_xvfb_up || return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX ..."
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    # The set-up goes on in the background after wineboot returns and
    # rewrites the service database at its end; a service registered before
    # then is lost. Waiting for the server to end waits for all of it.
    wineserver -w >/dev/null 2>&1 </dev/null
  fi
  # Keeps one server up between the runs (it may already be up).
  wineserver -p >/dev/null 2>&1 </dev/null || true
  # Starts Wine's own services now, detached from our output: started later
  # by a test program, they would inherit its output pipe and hold it open.
  wineboot >/dev/null 2>&1 </dev/null || true
}

# Xvfb picks the display itself: it takes the first free number under its
# own lock, so runs that start together cannot pick the same one, and it
# writes the number to -displayfd once it accepts connections.
zobrin_xvfb_up() {
  local number="" file err end=$((SECONDS + 20))
  file=$(mktemp "${TMPDIR:-/tmp}/zobrin-xvfb-display.XXXXXX")
  err=$(mktemp "${TMPDIR:-/tmp}/zobrin-xvfb-log.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$file" >/dev/null 2>"$err" </dev/null &
  ZOBRIN_XVFB_PID=$!
  # A whole line: the number is written.
  until read -r number <"$file"; do
    number=""
    if ! kill -0 "$ZOBRIN_XVFB_PID" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; then break; fi
    sleep 0.1
  done
  if [ -n "$number" ] && [ -S "/tmp/.X11-unix/X$number" ] && kill -0 "$ZOBRIN_XVFB_PID" 2>/dev/null; then
    export DISPLAY=":$number"
    rm -f "$file" "$err"
    return 0
  fi
  if ! kill -0 "$ZOBRIN_XVFB_PID" 2>/dev/null; then
    echo "Xvfb ended without opening a display:" >&2
  elif [ -z "$number" ]; then
    echo "Xvfb opened no display in 20 s:" >&2
  else
    echo "Xvfb named the display :$number but /tmp/.X11-unix/X$number is no socket:" >&2
  fi
  tail -n 20 "$err" >&2
  kill "$ZOBRIN_XVFB_PID" 2>/dev/null || true
  wait "$ZOBRIN_XVFB_PID" 2>/dev/null || true
  ZOBRIN_XVFB_PID=""
  rm -f "$file" "$err"
  return 1
}

zobrin_wine_down() {
  local errexit=0
  case $- in *e*) errexit=1; set +e ;; esac
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 </dev/null
    wineserver -w >/dev/null 2>&1 </dev/null
  fi
  if [ -n "${ZOBRIN_XVFB_PID:-}" ]; then
    kill "$ZOBRIN_XVFB_PID" 2>/dev/null
    wait "$ZOBRIN_XVFB_PID" 2>/dev/null
    ZOBRIN_XVFB_PID=""
  fi
  [ "$errexit" -eq 0 ] || set -e
  return 0
}
