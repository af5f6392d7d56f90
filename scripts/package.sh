#!/usr/bin/env bash
# Writes the release of the Windows build tree (build/windows) into OUT:
# the setup program, the portable zip (ZOBRIN.exe and the guide, rendered
# as the program carries it, as 사용법.html) and SHA256SUMS.
#   package.sh WINDOWS_BUILD OUT
# When ZOBRIN_SIGN_CERT names a certificate (and ZOBRIN_SIGN_PASSWORD its
# password, see scripts/sign.sh), ZOBRIN.exe is signed before it goes into
# the setup program and the zip, and so are the uninstaller and the setup
# program itself. Without one, nothing is signed and the same build gives
# the same bytes: the zip's dates are the commit's time, or SOURCE_DATE_EPOCH
# when set. OUT gets all three files or none of them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ne 2 ]; then
  echo "usage: package.sh WINDOWS_BUILD OUT" >&2
  exit 2
fi
windows=$1
out=$2

version=$(sed -n 's/^project(zobrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup="ZOBRIN-setup-$version.exe"
portable="ZOBRIN-$version-portable.zip"
exe=$windows/ZOBRIN.exe
guide=$windows/guide/guide.html
for made in "$exe" "$guide" "$windows/$setup"; do
  if [ ! -f "$made" ]; then
    echo "the build made no $made" >&2
    exit 1
  fi
done
quad=$(sed -n 's/^ *set(ZOBRIN_VERSION_QUAD "\([0-9.]*\)").*/\1/p' "$root/CMakeLists.txt")
signing=no
if [ -n "${ZOBRIN_SIGN_CERT:-}" ]; then
  signing=yes
elif [ -n "${ZOBRIN_SIGN_PASSWORD:-}${ZOBRIN_SIGN_TIMESTAMP_URL:-}" ]; then
  echo "ZOBRIN_SIGN_PASSWORD or ZOBRIN_SIGN_TIMESTAMP_URL is set, but ZOBRIN_SIGN_CERT names no certificate" >&2
  exit 1
fi
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}

mkdir -p "$out"
rm -f "$out/$setup" "$out/$portable" "$out/SHA256SUMS"
# Everything is made here first, so that a failure leaves nothing in OUT.
stage=$(mktemp -d "$out/.making.XXXXXX")
trap 'rm -rf "$stage"' EXIT
trap 'exit 130' INT TERM

if [ "$signing" = yes ]; then
  cp "$exe" "$stage/ZOBRIN.exe"
  exe=$stage/ZOBRIN.exe
  "$root/scripts/sign.sh" "$exe"
  "$root/scripts/make-setup.sh" --sign "$exe" "$version" "$quad" "$stage/$setup"
else
  echo "not signed: ZOBRIN_SIGN_CERT names no certificate (Windows will warn of an unknown publisher)"
  cp "$windows/$setup" "$stage/$setup"
fi
/usr/bin/python3 "$root/scripts/portable-zip.py" "$stage/$portable" "$epoch" \
  "ZOBRIN.exe=$exe" "사용법.html=$guide"
(cd "$stage" && sha256sum "$setup" "$portable" >SHA256SUMS)
mv "$stage/$setup" "$stage/$portable" "$stage/SHA256SUMS" "$out/"
