#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and the packages
# named as arguments, and nothing when it is all there already.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  cmake make g++ pkg-config
  mingw-w64 g++-mingw-w64-x86-64-posix
  wine wine64 xvfb
  libboost1.74-dev rapidjson-dev nlohmann-json3-dev
  libgtest-dev googletest libbenchmark-dev libxml2-dev
  curl wrk sqlite3
  chromium fonts-nanum
  nsis cmark python3
  osslsigncode openssl
)
# Callers with needs of their own (the fuzzers' clang) name them.
packages+=("$@")
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The web libraries, at the versions of the lock file.
stamp="$root/node_modules/.zobrin-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$root/package-lock.json" "$stamp"; then
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$root/package-lock.json" "$stamp"
fi
