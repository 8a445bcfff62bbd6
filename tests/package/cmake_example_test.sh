#!/usr/bin/env bash
# The CMake package from a copied install tree: configures and builds the example project for
# Windows, runs its exe under Wine, then changes one input at a time and checks that exactly the
# changes that matter run the packer again.
# Usage: cmake_example_test.sh PREFIX EXAMPLE_SOURCE WORK_DIR
set -uo pipefail
prefix="$1" example="$2" work="$3"
source "$(dirname "$0")/test_helpers.sh"
# The example's own make must not try to join the job server of a make that runs ctest.
unset MAKEFLAGS MFLAGS MAKELEVEL

rm -rf "$work" && mkdir -p "$work"
# A copy of the prefix, so that the package must find the packer relative to itself. Its packer
# is wrapped to count the packs; the real one stays in bin/ beside its runtime files.
cp -a "$prefix" "$work/prefix"
packer="$work/prefix/bin/velkor-onefile" packs="$work/packs.log"
mv "$packer" "$packer.real"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec "%s.real" "$@"\n' "$packs" "$packer" >"$packer"
chmod +x "$packer"
: >"$packs"
cp -a "$example" "$work/source"
source_dir="$work/source" build_dir="$work/build" exe="$work/build/greeter.exe"

build() {
  cmake --build "$build_dir" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; return 1; }
}
pack_count() { wc -l <"$packs"; }

if ! cmake -S "$source_dir" -B "$build_dir" \
     -DCMAKE_TOOLCHAIN_FILE="$work/prefix/share/velkor-onefile/cmake/mingw-w64-x86_64.cmake" \
     -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  exit 1
fi
build || exit 1
check "first build: packs by the copied prefix's packer" 1 "$(pack_count)"
# CONSOLE and EXECUTION_LEVEL reach the packer, and the exe is a console program.
check "first build: options" "--console --execution-level asInvoker" \
  "$(grep -oE -- '--console|--execution-level [A-Za-z]+' "$packs" | sort | tr '\n' ' ' | sed 's/ $//')"
check "first build: subsystem" "console" \
  "$("$work/prefix/bin/velkor-onefile.real" info "$exe" | sed -n 's/^subsystem: *//p')"

# What the example prints for the arguments one and "two words", from the packed text files;
# the folder line is checked on its own, as it holds the launcher's process id.
expected_output() {
  printf 'argument: one\nargument: two words\nfile: greeting.txt\n  %s\nfile: farewell.txt\n  %s' \
    "$(head -n1 "$source_dir/data/greeting.txt")" "$(head -n1 "$source_dir/farewell.txt")"
}
check_run() {
  run_exe "$exe" one "two words"
  check "$1: output" "$(expected_output)" "$(grep -v '^folder: ' <<<"$run_output")"
  # TEMPLATE "{TEMP}\{PRODUCT}-{VERSION}-{PID}" with PRODUCT Greeter and VERSION 1.2.3.4.
  check "$1: extraction folder" yes \
    "$(grep -qxE 'folder: Greeter-1\.2\.3\.4-[0-9]+' <<<"$run_output" && echo yes || echo no)"
  check "$1: status is the argument count" 2 "$run_status"
}
check_run "first run"

# Rebuild cases: an action on a path below the copied source, and whether the packer runs again.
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
  "touch|$packer|packed"
  "touch|$work/prefix/lib/velkor-onefile/velkor-stub-windows.exe|packed"
  "touch|$work/prefix/share/velkor-onefile/default.ico|packed"
)
for case in "${rebuild_cases[@]}"; do
  IFS='|' read -r action path expected <<<"$case"
  [ "${path:0:1}" = / ] || path="$source_dir/$path"
  before="$(pack_count)"
  case "$action" in
    touch) touch "$path" ;;
    create) echo "new file" >"$path" ;;
    remove) rm "$path" ;;
  esac
  build || { check "$action $path: build" ok failed; continue; }
  check "$action ${path#"$source_dir/"}" "$expected" "$([ "$before" = "$(pack_count)" ] && echo same || echo packed)"
done

# New contents reach the exe, not only a new pack.
echo "Changed greeting." >"$source_dir/data/greeting.txt"
echo "Changed farewell." >"$source_dir/farewell.txt"
build || exit 1
check_run "after changes"

# CACHE packs with --cache: the exe runs from <template>\<payload identity>, the same folder
# at every start.
cat >>"$source_dir/CMakeLists.txt" <<'CMAKE'
velkor_add_onefile(greeter_cached MAIN greeting DIRECTORY data FILES farewell.txt CACHE
  TEMPLATE "{TEMP}\\greeter_cache_test")
CMAKE
build || exit 1
check "CACHE: packed with --cache" yes "$(grep -q -- '--cache' "$packs" && echo yes || echo no)"
folders=()
for start in cold warm; do
  run_exe "$work/build/greeter_cached.exe" one "two words"
  check "CACHE, $start start: output" "$(expected_output)" "$(grep -v '^folder: ' <<<"$run_output")"
  check "CACHE, $start start: status" 2 "$run_status"
  folders+=("$(grep '^folder: ' <<<"$run_output")")
done
check "CACHE: folder named after the payload" yes \
  "$(grep -qxE 'folder: [0-9a-f]{32}' <<<"${folders[0]}" && echo yes || echo no)"
check "CACHE: the same folder at the second start" "${folders[0]}" "${folders[1]}"

finish
