# Sourced by the run and test commands: a private Wine prefix inside the
# build folder, a display (Xvfb when there is none) and a running wineserver.
#   zobrin_wine_up BUILD_DIR    zobrin_wine_down

zobrin_wine_up() {
  export WINEPREFIX="$1/wineprefix"
  export WINEDEBUG=-all
  export WINEARCH=win64
  # No Mono or Gecko installers: the program needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  ZOBRIN_XVFB_PID=""
  if [ -z "${DISPLAY:-}" ]; then
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    ZOBRIN_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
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
