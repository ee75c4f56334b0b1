#!/usr/bin/env bash
# Runs every benchmark that has a goal and prints their summaries together:
# each measure's median against its goal. Exit status 0 only when all meet
# their goals.
#
#   bench/ratios.sh [build folder]        (default: build/default)
set -uo pipefail
usage() { sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build/default}/bin"
status=0
summary=""
for bench in bench_xmlmodel bench_system bench_sample; do
  if [ ! -x "$bin/$bench" ]; then
    echo "$bin/$bench is missing (build the default preset first)" >&2
    exit 2
  fi
  out="$("$bin/$bench" 2>&1)" || status=1
  echo "$out"
  # The summary lines: the XML ratio line, and every line after the header.
  summary+="$(echo "$out" | awk 'on{print} /^measure /{on=1} /^method Initialize/{print}')"$'\n'
done
echo
echo "==== summary ===="
printf '%-52s %-16s %s\n' "measure" "goal" "median / value"
printf '%s' "$summary"
exit $status
