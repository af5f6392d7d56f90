#!/bin/sh
# Stands in for the browser that Wine's winebrowser starts: notes the
# address in a log, or hands it to the desktop's opener. With two arguments
# the first names a file that holds the log's path: the program has Wine's
# explorer.exe open its pages, and winebrowser then has explorer's
# environment rather than the program's $ZOBRIN_BROWSER_LOG.
log=${ZOBRIN_BROWSER_LOG:-}
if [ $# -ge 2 ]; then
  [ -s "$1" ] && log=$(cat "$1")
  shift
fi
if [ -n "$log" ]; then
  printf '%s\n' "$*" >>"$log"
  # Beside it, when each was asked for, in milliseconds of the epoch.
  printf '%s %s\n' "$(date +%s%3N)" "$*" >>"$log.times"
else
  exec xdg-open "$@"
fi
