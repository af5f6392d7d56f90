#!/usr/bin/env bash
# Builds through the README's build and writes build/release/: the setup
# program (made by the build), the portable zip (ZOBRIN.exe and the Korean
# guide) and SHA256SUMS. The same commit gives the same bytes: the zip's dates
# are the commit's time, or SOURCE_DATE_EPOCH when set.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
release=$build/release
started=$SECONDS

"$root/scripts/build.sh"

version=$(sed -n 's/^project(zobrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup="ZOBRIN-setup-$version.exe"
portable="ZOBRIN-$version-portable.zip"
if [ ! -f "$release/$setup" ]; then
  echo "the build made no $release/$setup" >&2
  exit 1
fi
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}

rm -f "$release/$portable" "$release/SHA256SUMS"
/usr/bin/python3 "$root/scripts/portable-zip.py" "$release/$portable" "$epoch" \
  "ZOBRIN.exe=$build/windows/ZOBRIN.exe" "사용법.txt=$root/docs/사용법.md"
(cd "$release" && sha256sum "$setup" "$portable" >SHA256SUMS)

echo "release in $release ($((SECONDS - started)) s):"
(cd "$release" && stat -c '  %n %s bytes' "$setup" "$portable" && sed 's/^/  /' SHA256SUMS)
