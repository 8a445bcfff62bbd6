# Shared by the package tests: failure counting and running a packed exe under Wine.
# Sourced; the caller sets -u and -o pipefail.

export WINEDEBUG="${WINEDEBUG:--all}"
failures=0
checks=0

# check NAME EXPECTED ACTUAL: one comparison, reported when it fails.
check() {
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then
    failures=$((failures + 1))
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3" >&2
  fi
}

# run_exe EXE ARGS...: sets run_output and run_errors (CR removed) and run_status.
run_exe() {
  local out_file err_file
  out_file="$(mktemp)"
  err_file="$(mktemp)"
  run_status=0
  wine "$@" >"$out_file" 2>"$err_file" </dev/null || run_status=$?
  run_output="$(tr -d '\r' <"$out_file")"
  run_errors="$(tr -d '\r' <"$err_file")"
  rm -f "$out_file" "$err_file"
}

# finish: the closing line and the exit status of the test.
finish() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}
