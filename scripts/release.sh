#!/usr/bin/env bash
# Builds through the README's build and writes build/release/: the setup
# program, the portable zip and SHA256SUMS (scripts/package.sh, which also
# tells how they are signed). The same commit gives the same bytes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_BUILD_DIR:-$root/build}
started=$SECONDS

"$root/scripts/build.sh"
"$root/scripts/package.sh" "$build/windows" "$build/release"

release=$build/release
echo "release in $release ($((SECONDS - started)) s):"
(cd "$release" && stat -c '  %n %s bytes' $(awk '{print $2}' SHA256SUMS) && sed 's/^/  /' SHA256SUMS)
