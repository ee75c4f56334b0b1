#!/usr/bin/env bash
# Runs the link's tests (system object, port, parser, logs) and the XML
# documents' tests under valgrind's memcheck. Any memory error, and any block
# definitely or indirectly lost at the end, fails the run.
#
#   bench/valgrind.sh [build folder]        (default: build/default)
#   cmake --build --preset default --target valgrind
#
# Up to SVX_VALGRIND_JOBS (default 4) programs run at once.
set -uo pipefail
usage() { sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/default}"
jobs="${SVX_VALGRIND_JOBS:-4}"
logs="$(mktemp -d "${TMPDIR:-/tmp}/svx-valgrind.XXXXXX")"

if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed" >&2
  exit 2
fi

# The test programs the build defines now (never a stale one left in the
# folder): the link's, the documents', and the DOM's and texts' below them.
tests=()
while IFS= read -r t; do
  case "$(basename "$t")" in
    link_*_test | xmlmodel_*_test | platform_xmldom_test | platform_text_test) [ -x "$t" ] && tests+=("$t") ;;
  esac
done < <(ctest --test-dir "$build" --show-only=json-v1 2>/dev/null | tr -d '\n' |
         grep -o '"command" *: *\[ *"[^"]*"' | sed 's/.*"\([^"]*\)"$/\1/' | sort -u)
if [ ${#tests[@]} -eq 0 ]; then
  echo "no test programs in $build (configure and build it first)" >&2
  exit 2
fi

run_one() {
  local test="$1" logs="$2" here="$3"
  local name extra=()
  name="$(basename "$test")"
  case "$name" in
    # Its own operator new counts and fails allocations: memcheck must not
    # replace it (the blocks it takes from malloc are still tracked).
    xmlmodel_allocations_test) extra+=(--soname-synonyms=somalloc=nouserintercepts) ;;
  esac
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --error-exitcode=97 --fair-sched=yes \
    --suppressions="$here/valgrind.supp" "${extra[@]}" \
    "$test" >"$logs/$name.log" 2>&1
  local rc=$?
  local summary
  summary="$(grep -E 'ERROR SUMMARY' "$logs/$name.log" | tail -1 | sed 's/^==[0-9]*== //')"
  if [ $rc -eq 0 ]; then
    printf 'ok    %-40s %s\n' "$name" "$summary"
  else
    printf 'FAIL  %-40s exit %d, %s (log: %s)\n' "$name" "$rc" "$summary" "$logs/$name.log"
  fi
  return $rc
}
export -f run_one

printf '%s\n' "${tests[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$here" | tee "$logs/summary.txt"
failed=$(grep -c '^FAIL' "$logs/summary.txt")
echo "valgrind: ${#tests[@]} test programs, $failed failed (logs in $logs)"
[ "$failed" -eq 0 ]
