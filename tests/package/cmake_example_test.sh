#!/usr/bin/env bash
# The CMake package from a copied install tree: configures and builds the example project for
# Windows, runs its exe under Wine, then changes one input at a time and checks that exactly the
# changes that matter pack the exe again.
# Usage: cmake_example_test.sh PREFIX EXAMPLE_SOURCE WORK_DIR
set -uo pipefail
prefix="$1" example="$2" work="$3"
source "$(dirname "$0")/test_helpers.sh"

rm -rf "$work" && mkdir -p "$work"
# A copy of the prefix, so that the package must find the packer relative to itself.
cp -a "$prefix" "$work/prefix"
cp -a "$example" "$work/source"
source_dir="$work/source" build_dir="$work/build" exe="$work/build/greeter.exe"

build() {
  cmake --build "$build_dir" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; return 1; }
}

if ! cmake -S "$source_dir" -B "$build_dir" \
     -DCMAKE_TOOLCHAIN_FILE="$work/prefix/share/velkor-onefile/cmake/mingw-w64-x86_64.cmake" \
     -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  exit 1
fi
build || exit 1
check "package found in the copied prefix" "$work/prefix/lib/cmake/VelkorOnefile" \
  "$(sed -n 's/^VelkorOnefile_DIR:PATH=//p' "$build_dir/CMakeCache.txt")"

# What the example prints for the arguments one and "two words", from the packed text files.
expected_output() {
  printf 'argument: one\nargument: two words\nfile: greeting.txt\n  %s\nfile: farewell.txt\n  %s' \
    "$(head -n1 "$source_dir/data/greeting.txt")" "$(head -n1 "$source_dir/farewell.txt")"
}
run_exe "$exe" one "two words"
check "first run: output" "$(expected_output)" "$run_output"
check "first run: status is the argument count" 2 "$run_status"

# Rebuild cases: an action on a path below the copied source, and whether the exe is packed anew.
rebuild_cases=(
  "nothing|-|same"
  "touch|greeting.c|packed"
  "touch|data/greeting.txt|packed"
  "touch|farewell.txt|packed"
  "touch|greeter.ico|packed"
  "create|data/added.txt|packed"
  "touch|data/added.txt|packed"
  "remove|data/added.txt|packed"
  "create|unrelated.txt|same"
  "touch|CMakeLists.txt|same"
)
for case in "${rebuild_cases[@]}"; do
  IFS='|' read -r action path expected <<<"$case"
  before="$(stat -c '%.9Y %i' "$exe")"
  case "$action" in
    touch) touch "$source_dir/$path" ;;
    create) echo "new file" >"$source_dir/$path" ;;
    remove) rm "$source_dir/$path" ;;
  esac
  build || { check "$action $path: build" ok failed; continue; }
  after="$(stat -c '%.9Y %i' "$exe")"
  check "$action $path" "$expected" "$([ "$before" = "$after" ] && echo same || echo packed)"
done

# New contents reach the exe, not only a new time stamp.
echo "Changed greeting." >"$source_dir/data/greeting.txt"
echo "Changed farewell." >"$source_dir/farewell.txt"
build || exit 1
run_exe "$exe" one "two words"
check "after changes: output" "$(expected_output)" "$run_output"
check "after changes: status" 2 "$run_status"

finish
