#!/usr/bin/env bash
# Runs every fuzz target for a time budget and prints, per target as it ends,
# the executions, the coverage libFuzzer reached and the result, then all of
# them again in one table.
#
#   fuzz/run.sh <seconds-per-target> [build-folder]
#
# It builds nothing: the targets come from <build-folder>/bin (default
# build/fuzz, the fuzz preset's folder). Each target runs on its corpus in
# $SVX_FUZZ_WORK/<target> (default <build-folder>/fuzz-work), which starts as a
# copy of fuzz/corpus/<target> and keeps what earlier runs found; crashes, leaks
# and hangs are written there too, and its tmp folder is the target's $TMPDIR
# (emptied before each run), so that nothing is left in /tmp. $SVX_FUZZ_JOBS targets run at once (default 8,
# at most the number of cores). Exit status 1 when any target failed.
set -uo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 <seconds-per-target> [build-folder]" >&2
  exit 2
fi
seconds=$1
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$repo/build/fuzz}" 2>/dev/null && pwd) || { echo "no build folder ${2:-$repo/build/fuzz}" >&2; exit 2; }
work=${SVX_FUZZ_WORK:-$build/fuzz-work}
jobs=${SVX_FUZZ_JOBS:-8}
cores=$(nproc)
[ "$jobs" -gt "$cores" ] && jobs=$cores

# target and its longest input (bytes)
targets=(
  "string_table 8192"
  "registry 8192"
  "method_xml 24576"
  "config_xml 16384"
  "status_xml 16384"
  "report_xml 24576"
  "reply 12288"
  "run_log 32768"
  "printables 24576"
  "line_framing 4096"
  "host_calls 65536"
)

# One line of the results: the target's executions, coverage, features, corpus
# size and result; `failed` set to 1 when it failed.
row() {
  local name=$1 dir="$work/$1" rc execs cov ft corpus artifacts result
  if [ -e "$work/$name.missing" ]; then
    printf '%-14s %12s %8s %8s %8s  %s\n' "$name" - - - - "FAILED (not built)"
    failed=1
    return
  fi
  rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -1)
  [ -n "$execs" ] || execs=$(grep -oE '^#[0-9]+' "$dir/log.txt" | tail -1 | tr -d '#')
  cov=$(grep -oE 'cov: [0-9]+' "$dir/log.txt" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$dir/log.txt" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  artifacts=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | head -1)
  if [ "$rc" = 0 ] && [ -z "$artifacts" ]; then
    result=OK
  else
    result="FAILED (exit $rc${artifacts:+, $artifacts}; log $dir/log.txt)"
    failed=1
  fi
  printf '%-14s %12s %8s %8s %8s  %s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}" "$corpus" "$result"
}

header() { printf '%-14s %12s %8s %8s %8s  %s\n' target executions cov ft corpus result; }

# Runs one target and prints its line as soon as it ends.
run_one() {
  local name=$1 maxlen=$2 dir="$work/$1"
  mkdir -p "$dir/corpus"
  cp -n "$repo/fuzz/corpus/$name"/* "$dir/corpus/" 2>/dev/null
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*
  rm -rf "$dir/tmp" && mkdir -p "$dir/tmp"
  (cd "$dir" && TMPDIR="$dir/tmp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" \
      >"$dir/log.txt" 2>&1)
  echo $? >"$dir/rc"
  local line
  line=$(row "$name")
  echo "$line"
}

mkdir -p "$work"
echo "running ${#targets[@]} targets for ${seconds} s each, $jobs at once; each line as its target ends:"
header
names=()
for entry in "${targets[@]}"; do
  read -r name maxlen <<<"$entry"
  if [ ! -x "$build/bin/${name}_fuzz" ]; then
    echo 127 >"$work/$name.missing"
    names+=("$name")
    row "$name"
    continue
  fi
  rm -f "$work/$name.missing"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$name" "$maxlen" &
  names+=("$name")
done
wait

failed=0
echo
echo "all targets:"
header
for name in "${names[@]}"; do row "$name"; done
exit $failed
