#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for SECONDS, all at once, at the lowest priority.
#   scripts/fuzz.sh BUILD_DIR SECONDS TARGET...
# Each target starts from its committed corpus (tests/fuzz/corpus/<target>, read only) and
# keeps what it finds new in BUILD_DIR/corpus/<target>; a crashing input lands in
# BUILD_DIR/findings/. The summary gives each target's executions and final coverage.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1 seconds=$2
shift 2

mkdir -p "$build/findings"
pids=()
for target in "$@"; do
  mkdir -p "$build/corpus/$target"
  nice -n 19 "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for index in "${!pids[@]}"; do
  target=${*:index+1:1}
  wait "${pids[$index]}" || status=1
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/$target.log" | grep -o '[0-9]*$')
  coverage=$(grep -E '^#[0-9]+' "$build/$target.log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
  echo "$target: ${seconds} s, ${executions:-?} executions, ${coverage:-no coverage line}"
done
ls "$build/findings" | grep . && { echo "findings in $build/findings" >&2; status=1; }
exit $status
