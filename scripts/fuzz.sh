#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for SECONDS, all at once, at the lowest priority.
#   scripts/fuzz.sh BUILD_DIR SECONDS TARGET...
# Each target starts from its committed corpus (tests/fuzz/corpus/<target>, read only) and
# keeps what it finds new in BUILD_DIR/corpus/<target>; an input that crashes, leaks, runs out
# of memory or times out lands in BUILD_DIR/findings/ (slow units are only noted there). The
# summary gives each target's executions, final coverage and the processor time it got.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1 seconds=$2
shift 2

mkdir -p "$build/findings"
SECONDS=0 # wall time of the run, which an interruption may cut short
pids=()
for target in "$@"; do
  mkdir -p "$build/corpus/$target"
  nice -n 19 "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

# Processor seconds of a running process (user and system), from /proc.
cpu_seconds() {
  awk -v ticks="$(getconf CLK_TCK)" '{ print int(($14 + $15) / ticks) }' "/proc/$1/stat"
}

any_running() {
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}

# Sampled once a second: at its end a fuzzer is gone, so the last sample is its total.
cpu=()
while any_running; do
  for index in "${!pids[@]}"; do
    sample=$(cpu_seconds "${pids[$index]}" 2>/dev/null) && cpu[$index]=$sample
  done
  sleep 1
done

status=0
for index in "${!pids[@]}"; do
  target=${*:index+1:1}
  wait "${pids[$index]}" || status=1
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/$target.log" | grep -o '[0-9]*$')
  coverage=$(grep -E '^#[0-9]+' "$build/$target.log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
  echo "$target: ${SECONDS} s (${cpu[$index]:-?} s of processor time)," \
       "${executions:-?} executions, ${coverage:-no coverage line}"
done
if ls "$build/findings" | grep -E '^[a-z_]+-(crash|leak|oom|timeout)-'; then
  echo "findings in $build/findings" >&2
  status=1
fi
exit $status
