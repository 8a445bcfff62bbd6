#!/usr/bin/env bash
# Pack benchmark: size and time against the zstd level on ~200 MB of mixed binaries, pack
# throughput at the default level, and the link time of an exe carrying a 1 GiB payload.
# Medians of RUNS runs (default 3).
#
# usage: bench/pack.sh [PREFIX]     PREFIX: install tree with bin/velkor-onefile (default out/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/out}
packer=$prefix/bin/velkor-onefile
runs=${RUNS:-3}
levels=${LEVELS:-"1 3 6 9 12"}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/velkor-pack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

# A main library for the folders.
printf '__declspec(dllexport) int run_code(int c, void* v, void* p) { return c; }\n' >"$work/main.c"
x86_64-w64-mingw32-gcc -shared -s -o "$work/main.dll" "$work/main.c"

# ~200 MB of shared libraries and programs of this machine.
mixed=$work/mixed
mkdir -p "$mixed/lib" "$mixed/bin"
cp "$work/main.dll" "$mixed/"
total=0
# Libraries and programs alternately, none above 16 MiB, so that no single file dominates.
for file in $(paste -d '\n' <(ls /usr/lib/x86_64-linux-gnu/*.so*) <(ls /usr/bin/*)); do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    size=$(stat -c %s "$file")
    [ "$size" -le $((16 * 1024 * 1024)) ] || continue
    case $file in /usr/bin/*) dest=$mixed/bin ;; *) dest=$mixed/lib ;; esac
    cp "$file" "$dest/"
    total=$((total + size))
    [ "$total" -lt $((200 * 1024 * 1024)) ] || break
done
echo "mixed folder: $(find "$mixed" -type f | wc -l) files, $((total / 1048576)) MiB"

echo
echo "level  median_s  exe_MiB  ratio  MiB/s"
for level in $levels; do
    times=()
    for _ in $(seq "$runs"); do
        start=$(now)
        "$packer" pack "$mixed" --main main.dll -o "$work/mixed.exe" --level "$level"
        times+=("$(echo "$(now) - $start" | bc)")
    done
    seconds=$(printf '%s\n' "${times[@]}" | median)
    size=$(stat -c %s "$work/mixed.exe")
    awk -v l="$level" -v s="$seconds" -v e="$size" -v t="$total" \
        'BEGIN { printf "%5d  %8.2f  %7.1f  %5.3f  %5.1f\n", l, s, e/1048576, e/t, t/1048576/s }'
done

# Link time: wrappers first on PATH time the program that links the exe: ld.lld when it is
# installed (the packer then asks the compiler driver only for its link command, -###, which is
# not timed), else the compiler driver.
big=$work/big
mkdir -p "$big" "$work/wrap"
cp "$work/main.dll" "$big/"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$big/random.bin"
for linker in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ ld.lld; do
    real=$(command -v "$linker") || continue
    cat >"$work/wrap/$linker" <<WRAPPER
#!/bin/sh
case " \$* " in *" -### "*) exec "$real" "\$@" ;; esac
start=\$(date +%s.%N)
"$real" "\$@"
status=\$?
echo "\$(date +%s.%N) - \$start" | bc >>"$work/link-times"
exit \$status
WRAPPER
    chmod +x "$work/wrap/$linker"
done
echo
pack_times=()
for _ in $(seq "$runs"); do
    start=$(now)
    PATH=$work/wrap:$PATH "$packer" pack "$big" --main main.dll -o "$work/big.exe" --level 1
    pack_times+=("$(echo "$(now) - $start" | bc)")
done
echo "1 GiB incompressible payload, level 1: exe $(($(stat -c %s "$work/big.exe") / 1048576)) MiB"
echo "  pack (compress + resources + link) median: $(printf '%s\n' "${pack_times[@]}" | median) s"
echo "  link alone median:                        $(median <"$work/link-times") s"
