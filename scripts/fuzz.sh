#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'EOF'
Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehavior-
Sanitizer and leak detection) and runs each one in turn over its corpus in
tests/fuzz/corpus. New finds go to a scratch folder in the build folder and
join the corpus, minimised, only with --merge.

  bash scripts/fuzz.sh [--runs N] [--max-len BYTES] [--merge] [--build-dir DIR] [TARGET...]

TARGET is catalogue, config, site_names, form, read_cmd or quote (all by
default); N is the executions per target (10000000 by default); BYTES caps
the inputs' length (libFuzzer's own choice by default).
EOF
}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOBRIN_FUZZ_BUILD_DIR:-$root/build/fuzz}
runs=10000000
merge=0
limits=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --max-len) limits=(-max_len="$2"); shift 2 ;;
    --merge) merge=1; shift ;;
    --build-dir) build=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "unknown option $1" >&2; usage >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(catalogue config site_names form read_cmd quote)

"$root/scripts/setup.sh" clang libclang-rt-14-dev
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZOBRIN_FUZZ=ON \
  -DZOBRIN_WITH_WINDOWS=OFF -DZOBRIN_TSAN=OFF >/dev/null
mkdir -p "$build/logs"
cmake --build "$build" -j 2 --target "${targets[@]/%/_fuzz}" >"$build/logs/build.log" 2>&1 ||
  { tail -n 30 "$build/logs/build.log" >&2; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for t in "${targets[@]}"; do
  corpus=$root/tests/fuzz/corpus/$t
  finds=$build/finds/$t
  log=$build/logs/$t.log
  mkdir -p "$finds" "$build/logs" "$build/crashes"
  start=$(date +%s)
  status=0
  # One process and no -jobs (which would fork and log into the current
  # folder): the machine is shared. The first folder receives what is new,
  # so the corpus itself stays as it is.
  "$build/tests/fuzz/${t}_fuzz" -runs="$runs" -detect_leaks=1 -print_final_stats=1 "${limits[@]}" \
    -artifact_prefix="$build/crashes/$t-" "$finds" "$corpus" >"$log" 2>&1 || status=$?
  seconds=$(( $(date +%s) - start ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  echo "$t: ${executions:-?} executions, ${rate:-?} exec/s, ${seconds} s; ${coverage}"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$t: FAILED (exit $status), log $log; the input is under $build/crashes/" >&2
    grep -E 'ERROR|SUMMARY|property failed|runtime error' "$log" | head -n 5 >&2 || true
    continue
  fi
  if [ "$merge" -eq 1 ]; then
    # By edges alone: hit counts would keep a file for every string length.
    "$build/tests/fuzz/${t}_fuzz" -merge=1 -use_counters=0 "$corpus" "$finds" >>"$log" 2>&1
    echo "$t: corpus now $(find "$corpus" -type f | wc -l) files"
  fi
done
exit $failed
