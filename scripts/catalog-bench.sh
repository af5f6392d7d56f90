#!/usr/bin/env bash
# The catalogue tool as a whole process: `zobrin-catalog format` of the
# codec benchmark's hundred-times catalogue, best of a few runs, with its
# rate and peak memory (timed by hyperfine, which bench.sh installs). Into a
# file the entries are written as they are read; into a pipe the catalogue
# is read whole first. The same is measured for the tool as it was before
# its tokeniser changed (commit ZOBRIN_CATALOG_BEFORE), built once under
# BUILD/catalog-before, so that the two stand side by side.
# catalog-bench.sh BUILD [TOOL]
set -euo pipefail
build=$1
tool=${2:-$build/zobrin-catalog}
runs=${ZOBRIN_CATALOG_RUNS:-10}
before_rev=${ZOBRIN_CATALOG_BEFORE:-8d8c222390669415c454df247af2860e57109ff5}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The default catalogue's entries a hundred times over, in the saved form
# (as tests/bench/codec_bench.cpp builds it).
node "$root/tests/bench/scaled-catalogue.mjs" "$build/assets/zobrin.json" 100 | "$tool" format >"$work/in.json"
bytes=$(stat -c %s "$work/in.json")

# The tool of the earlier commit, from the repository's history; the
# page's libraries are this tree's, which its build looks for.
before="$build/catalog-before/build/zobrin-catalog"
if [ ! -x "$before" ] && git -C "$root" cat-file -e "$before_rev^{commit}" 2>/dev/null; then
  echo "== building zobrin-catalog of ${before_rev:0:7} under $build/catalog-before (once)"
  rm -rf "$build/catalog-before"
  mkdir -p "$build/catalog-before/src"
  git -C "$root" archive "$before_rev" | tar -x -C "$build/catalog-before/src"
  ln -s "$root/node_modules" "$build/catalog-before/src/node_modules"
  cmake -S "$build/catalog-before/src" -B "$build/catalog-before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build/catalog-before/build" --target zobrin-catalog -j "$(nproc)" >/dev/null
fi

# measure TOOL file|pipe: sets best and mean (seconds) of the runs, timed by
# hyperfine (which takes off its shell's own start), and peak (KiB) of one.
measure() {
  local command="'$1' format <'$work/in.json' >'$work/out.json'"
  [ "$2" = pipe ] && command="'$1' format <'$work/in.json' | cat >'$work/out.json'"
  # Its warnings of outliers say what the best and the mean already show.
  hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/times.json" "$command" >/dev/null \
    2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
  read -r best mean < <(python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["results"][0]; print(r["min"], r["mean"])' "$work/times.json")
  cmp -s "$work/in.json" "$work/out.json" || { echo "format changed the saved catalogue" >&2; exit 1; }
  if [ "$2" = file ]; then
    /usr/bin/time -f '%M' -o "$work/peak" "$1" format <"$work/in.json" >"$work/out.json"
  else
    /usr/bin/time -f '%M' -o "$work/peak" "$1" format <"$work/in.json" | cat >/dev/null
  fi
  peak=$(cat "$work/peak")
}

report() {  # report LABEL
  awk -v l="$1" -v b="$bytes" -v t="$best" -v a="$mean" -v m="$peak" \
    'BEGIN { printf "%-20s best %.3f s, mean %.3f s, %6.1f MB/s at best, peak %5.1f MiB\n", l, t, a, b / 1e6 / t, m / 1024 }'
}

echo "== zobrin-catalog format, $(awk -v b="$bytes" 'BEGIN { printf "%.2f MB", b / 1e6 }') catalogue, $runs runs each"
measure "$tool" file
now_file=$best
report "into a file"
measure "$tool" pipe
report "into a pipe"
if [ -x "$before" ]; then
  measure "$before" file
  report "before, into a file"
  awk -v a="$best" -v b="$now_file" 'BEGIN { printf "%-20s %.1f times as fast at best\n", "now, into a file", a / b }'
else
  echo "(the tool before ${before_rev:0:7} is not at hand: no repository history here)"
fi
