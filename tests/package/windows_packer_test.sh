#!/usr/bin/env bash
# The Windows packer (bin/velkor-onefile.exe, run under Wine with Windows paths) writes the same
# exe as the Linux packer: packs the same folders with the same options with both, compares the
# exes byte for byte and what list and info print about them, extracts with the Windows packer,
# runs a Windows-packed exe, and checks refusals and the packer's imports.
# Usage: windows_packer_test.sh PREFIX EXAMPLE_SOURCE WORK_DIR
set -uo pipefail
prefix="$1" example="$2" work="$3"
source "$(dirname "$0")/test_helpers.sh"

linux_packer="$prefix/bin/velkor-onefile"
windows_packer="$prefix/bin/velkor-onefile.exe"
# windows_path PATH: the path as a Windows program under Wine sees it (drive Z: is /).
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
set -e
mkdir -p app/data linux windows
x86_64-w64-mingw32-gcc -shared -static-libgcc -O2 -o app/greeting.dll "$example/greeting.c"
cp "$example/data/greeting.txt" "$example/farewell.txt" app/
cp "$example/data/greeting.txt" app/data/
# Non-ASCII names in folders and files, one outside the Basic Multilingual Plane, names that
# sort differently by bytes and by case, an empty file.
mkdir -p "unicode/Ünïcödé/日本語" "unicode/Zebra" "unicode/apple"
cp app/greeting.dll "unicode/Ünïcödé/"
printf 'grüße\n' >"unicode/Ünïcödé/grüße.txt"
printf 'ファイル\n' >"unicode/Ünïcödé/日本語/ファイル.txt"
printf 'smile\n' >"unicode/🙂.txt"
printf 'omega\n' >"unicode/Ωmega.txt"
printf 'spaces\n' >"unicode/a b.txt"
printf 'zebra\n' >"unicode/Zebra/z.txt"
printf 'apple\n' >"unicode/apple/a.txt"
: >"unicode/empty"
# Links inside the folder, which the Linux packer follows (Wine shows them as what they name).
ln -s "Ünïcödé/grüße.txt" "unicode/link to grüße.txt"
ln -s "Ünïcödé/日本語" "unicode/linked folder"
# More than one 8 MiB compression job, so that the worker count could show in the frame.
mkdir -p large
cp app/greeting.dll large/
seq 1 4000000 >large/numbers.txt
set +e

# Cases: name | folder | main program (with /, given with \ to the Windows packer) | options.
# In the options @ICON@ is the icon's path as each packer sees it, @JOBS@ a different worker
# count for each packer.
pack_cases=(
  "default|app|greeting.dll|"
  "console|app|greeting.dll|--console"
  "cache|app|greeting.dll|--cache"
  "version block|app|greeting.dll|--icon @ICON@ --company 'Example Company' --product 'Grüße Product' --version 1.2.3.4"
  "template and level|app|greeting.dll|--template '{TEMP}\\pack-{PRODUCT}-{PID}' --level 9"
  "non-ASCII names|unicode|Ünïcödé/greeting.dll|--product Ünïcödé"
  "worker counts|large|greeting.dll|--jobs @JOBS@"
)

# pack SIDE LOG FOLDER MAIN OUTPUT OPTIONS: packs with the Linux or the Windows packer, paths as
# that side writes them; sets pack_status, the packer's messages go to LOG.
pack() {
  local side="$1" log="$2" folder="$3" main="$4" output="$5" options="$6"
  local icon="$example/greeter.ico" jobs=1
  local -a packer=("$linux_packer") arguments
  if [ "$side" = windows ]; then
    packer=(wine "$windows_packer") icon="$(windows_path "$icon")" jobs=3
    folder="$(windows_path "$folder")" main="${main//\//\\}" output="$(windows_path "$output")"
  fi
  local quoted_icon="'$icon'"
  options="${options//@ICON@/$quoted_icon}"
  eval "arguments=(${options//@JOBS@/$jobs})"
  pack_status=0
  "${packer[@]}" pack "$folder" --main "$main" -o "$output" "${arguments[@]}" </dev/null >"$log" 2>&1 ||
    pack_status=$?
}

# windows_run ARGS...: the Windows packer's standard output (CR kept: it must write none).
windows_run() { wine "$windows_packer" "$@" </dev/null 2>/dev/null; }

for case in "${pack_cases[@]}"; do
  IFS='|' read -r name folder main options <<<"$case"
  exe="${name// /-}.exe"
  pack linux "linux/$exe.log" "$folder" "$main" "linux/$exe" "$options"
  check "$name: Linux packer status" 0 "$pack_status"
  pack windows "windows/$exe.log" "$folder" "$main" "windows/$exe" "$options"
  check "$name: Windows packer status" 0 "$pack_status"
  check "$name: the two exes are byte-identical" same \
    "$(cmp "linux/$exe" "windows/$exe" >/dev/null 2>&1 && echo same || echo different)"
  listing="$("$linux_packer" list "linux/$exe" 2>/dev/null)"
  check "$name: one listed entry per file" "$(find -L "$folder" -type f | wc -l)" \
    "$(grep -c . <<<"$listing")"
  check "$name: list prints the same" "$listing" "$(windows_run list "$(windows_path "windows/$exe")")"
  check "$name: info prints the same" "$("$linux_packer" info "linux/$exe" 2>&1)" \
    "$(windows_run info "$(windows_path "windows/$exe")")"
done
check "version block: company" "company:        Example Company" \
  "$(windows_run info "$(windows_path windows/version-block.exe)" | grep '^company:')"

# extract: every file and folder written below a folder that does not exist yet, names intact.
wine "$windows_packer" extract "$(windows_path windows/non-ASCII-names.exe)" \
  "$(windows_path extracted/new/folder)" </dev/null >extract.log 2>&1
check "extract: status" 0 "$?"
check "extract: the same tree" "" "$(diff -r unicode extracted/new/folder 2>&1)"

# A Windows-packed exe runs: the arguments, the packed files, the status (the argument count).
run_exe windows/default.exe one "two words"
check "packed by Windows: output" \
  "$(printf 'argument: one\nargument: two words\nfile: greeting.txt\n  %s\nfile: farewell.txt\n  %s' \
     "$(head -n1 app/greeting.txt)" "$(head -n1 app/farewell.txt)")" \
  "$(grep -v '^folder: ' <<<"$run_output")"
check "packed by Windows: status" 2 "$run_status"

# Refusals, the same on both sides: name | main | output | options | status | part of the message.
ln app/farewell.txt hard-link.exe
refusal_cases=(
  "output is a folder|greeting.dll|linux||1|is a directory"
  "output is an input (hard link)|greeting.dll|hard-link.exe||1|is the input file"
  "main program missing|missing.dll|refused.exe||1|is not a file in"
  "version malformed|greeting.dll|refused.exe|--version 1.2|2|--version takes four"
)
for case in "${refusal_cases[@]}"; do
  IFS='|' read -r name main output options status message <<<"$case"
  for side in linux windows; do
    pack "$side" refusal.log app "$main" "$output" "$options"
    check "$name ($side): status" "$status" "$pack_status"
    check "$name ($side): message" yes "$(grep -qF -- "$message" refusal.log && echo yes || echo no)"
  done
  check "$name: no exe written" no "$([ -e refused.exe ] && echo yes || echo no)"
done
check "hard-linked input kept" "$(cat "$example/farewell.txt")" "$(cat app/farewell.txt)"

# An interrupt (SIGINT; under Wine a Ctrl+C event) while the exe is written: no output, and
# nothing left beside it.
for side in linux windows; do
  folder="interrupted-$side"
  mkdir -p "$folder"
  if [ "$side" = linux ]; then
    "$linux_packer" pack large --main greeting.dll -o "$folder/out.exe" --level 19 --jobs 1 \
      </dev/null >/dev/null 2>&1 &
  else
    wine "$windows_packer" pack "$(windows_path large)" --main greeting.dll \
      -o "$(windows_path "$folder/out.exe")" --level 19 --jobs 1 </dev/null >/dev/null 2>&1 &
  fi
  pid=$!
  for ((tries = 0; tries < 300; ++tries)); do
    compgen -G "$folder/.velkor-onefile-*/packed.exe" >/dev/null && break
    sleep 0.1
  done
  check "interrupted ($side): the exe was being written" yes \
    "$(compgen -G "$folder/.velkor-onefile-*/packed.exe" >/dev/null && echo yes || echo no)"
  sleep 0.5
  kill -INT "$pid"
  wait "$pid"
  check "interrupted ($side): failure status" yes "$([ $? -ne 0 ] && echo yes || echo no)"
  check "interrupted ($side): nothing left" "" "$(ls -A "$folder")"
done

# A console program, static: it needs no DLL beside it, only the system's.
headers="$(x86_64-w64-mingw32-objdump -p "$windows_packer")"
check "console subsystem" "(Windows CUI)" "$(sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p' <<<"$headers")"
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")"
check "imports found" yes "$([ -n "$imports" ] && echo yes || echo no)"
check "imports only system DLLs" "" \
  "$(grep -viE '^(kernel32|msvcrt|advapi32|user32|shell32|ws2_32|bcrypt|ntdll)\.dll$' <<<"$imports")"

finish
