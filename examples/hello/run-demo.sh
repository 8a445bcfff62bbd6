#!/usr/bin/env bash
# The demo: builds hello.dll for Windows, packs it with its data files into one exe and runs
# that exe under Wine with a few arguments, showing its output and its exit status.
#   usage: run-demo.sh OUT WIN_BUILD    (OUT: install tree with bin/velkor-onefile;
#                                        WIN_BUILD: build tree where the demo files go)
set -euo pipefail

out=${1:?usage: run-demo.sh OUT WIN_BUILD}
win_build=${2:?usage: run-demo.sh OUT WIN_BUILD}
here=$(cd "$(dirname "$0")" && pwd)
work=$win_build/hello-demo
app=$work/app

compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || compiler=x86_64-w64-mingw32-g++

rm -rf "$work"
mkdir -p "$app"
echo "== Building hello.dll (the application's main library)"
"$compiler" -std=c++20 -O2 -shared -static -s -o "$app/hello.dll" "$here/hello.cpp"
cp -r "$here/data" "$app/data"

echo "== Packing $app into hello.exe"
"$out/bin/velkor-onefile" pack "$app" --main hello.dll -o "$work/hello.exe" --product "Hello Demo"
"$out/bin/velkor-onefile" list "$work/hello.exe"

echo "== Running: wine hello.exe \"first argument\" second '*.txt'"
status=0
wine "$work/hello.exe" "first argument" second '*.txt' | tee "$work/output.txt" || status=${PIPESTATUS[0]}
echo "== hello.exe exited with status $status"

# The launcher removes its extraction directory once the application has ended.
library=$(sed -n '/It was loaded from:/{n;s/^ *//;s/\r$//;p}' "$work/output.txt")
directory=${library%\\*}
unix_directory=$( [ -n "$library" ] && winepath -u "$directory" 2>/dev/null || true)
if [ -z "$unix_directory" ]; then
  echo "== the application did not report its directory"
elif [ -e "$unix_directory" ]; then
  echo "== the extraction directory $directory is still there"
else
  echo "== the extraction directory $directory has been removed"
fi
