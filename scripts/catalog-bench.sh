#!/usr/bin/env bash
# The catalogue tool as a whole process: `zobrin-catalog format` of the
# codec benchmark's hundred-times catalogue, from a file to a file, best of
# a few runs, with its rate and peak memory. catalog-bench.sh BUILD [TOOL]
set -euo pipefail
build=$1
tool=${2:-$build/zobrin-catalog}
runs=${ZOBRIN_CATALOG_RUNS:-10}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The default catalogue's entries a hundred times over, in the saved form
# (as tests/bench/codec_bench.cpp builds it).
node "$root/tests/bench/scaled-catalogue.mjs" "$build/assets/zobrin.json" 100 | "$tool" format >"$work/in.json"
bytes=$(stat -c %s "$work/in.json")

best="" cpu="" peak=""
for _ in $(seq "$runs"); do
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tool" format <"$work/in.json" >"$work/out.json"
  read -r real user sys rss <"$work/time"
  if [ -z "$best" ] || awk -v a="$real" -v b="$best" 'BEGIN { exit !(a < b) }'; then
    best=$real cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') peak=$rss
  fi
done
cmp -s "$work/in.json" "$work/out.json" || { echo "format changed the saved catalogue" >&2; exit 1; }

echo "== zobrin-catalog format, $(awk -v b="$bytes" 'BEGIN { printf "%.2f MB", b / 1e6 }') catalogue, best of $runs"
awk -v b="$bytes" -v t="$best" -v c="$cpu" -v m="$peak" \
  'BEGIN { printf "%.3f s (%.2f s CPU), %.1f MB/s, peak %.1f MiB\n", t, c, (t > 0 ? b / 1e6 / t : 0), m / 1024 }'
