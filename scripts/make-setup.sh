#!/usr/bin/env bash
# Makes the setup program from installer/zobrin.nsi; the build and the
# release both make it here, so that they give it the same bytes.
#   make-setup.sh [--sign] ZOBRIN_EXE VERSION VERSION_QUAD OUT
# --sign has makensis sign the uninstaller before it goes inside, and the
# setup program once written, with scripts/sign.sh and the certificate that
# the environment names (see there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sign=()
if [ "${1:-}" = --sign ]; then
  sign=("-DZOBRIN_SIGN=$root/scripts/sign.sh")
  shift
fi
if [ $# -ne 4 ]; then
  echo "usage: make-setup.sh [--sign] ZOBRIN_EXE VERSION VERSION_QUAD OUT" >&2
  exit 2
fi
# makensis reads and writes from the script's folder.
exe=$(realpath -- "$1")
out=$(realpath -m -- "$4")
exec makensis -V2 -INPUTCHARSET UTF8 "-DZOBRIN_EXE=$exe" "-DZOBRIN_ICON=$root/assets/zobrin.ico" \
  "-DZOBRIN_PNG=$root/assets/zobrin.png" "-DZOBRIN_VERSION=$2" "-DZOBRIN_VERSION_QUAD=$3" \
  "-DOUTFILE=$out" "${sign[@]}" "$root/installer/zobrin.nsi"
