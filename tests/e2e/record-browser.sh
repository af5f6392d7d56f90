#!/bin/sh
# Stands in for the browser that Wine's winebrowser starts: notes the
# address in $ZOBRIN_BROWSER_LOG, or hands it to the desktop's opener.
if [ -n "${ZOBRIN_BROWSER_LOG:-}" ]; then
  printf '%s\n' "$*" >>"$ZOBRIN_BROWSER_LOG"
else
  exec xdg-open "$@"
fi
