#!/usr/bin/env bash
# Pack benchmark: size and time against the zstd level on ~200 MiB of mixed binaries, then the
# pack time at the default level of that folder and of a 1 GiB one, by the packer of OLD_COMMIT
# (payload compressed into a COFF object, resources compiled by windres, exe linked by the mingw
# driver or ld.lld) beside this packer (a prebuilt stub with its sections appended), the
# compression alone (host/block_only) and one plain write of the exe's bytes. Those four run
# side by side, interleaved round by round; medians over RUNS rounds, ratios as the median of
# the per-round ratios. bench/README.md says what each row measures.
#
# usage: bench/pack.sh [PREFIX]     PREFIX: install tree with bin/velkor-onefile (default out/)
# Environment:
#   RUNS=5                rounds, and runs per level of the level table
#   LEVELS="1 3 6 9 12"   the level table's levels
#   BENCH_DIR=/var/tmp    work folder, and the cached build of the old packer
#   OLD_COMMIT=4f33865    the last commit whose packer links the exe
#   OLD_PREFIX=...        an install tree of that packer, used instead of building one
#   SAMPLES=...           where the raw samples are kept (default .build/pack-bench-samples.txt)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath "${1:-$root/out}")
packer=$prefix/bin/velkor-onefile
runs=${RUNS:-5}
levels=${LEVELS:-"1 3 6 9 12"}
bench_dir=${BENCH_DIR:-/var/tmp}
old_commit=$(git -C "$root" rev-parse --verify "${OLD_COMMIT:-4f33865}^{commit}")
core_library=$root/.build/host/packer/libvelkor_packer_core.a

for needed in "$packer" "$core_library"; do
    [ -e "$needed" ] || { echo "pack.sh: missing $needed (run make install first)" >&2; exit 1; }
done

work=$(mktemp -d "$bench_dir/velkor-pack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
samples=$work/samples # lines: round folder.measure seconds; measure_cpu: processor seconds
samples_copy=${SAMPLES:-$root/.build/pack-bench-samples.txt}

source "$root/bench/common.sh"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# --- The two packers and the compression alone ---------------------------------------------

# The old packer's install tree: OLD_PREFIX, or a build of OLD_COMMIT in a git worktree under
# BENCH_DIR, kept for the next run (make install there installs what that build needs).
old_packer_prefix() {
    if [ -n "${OLD_PREFIX:-}" ]; then
        realpath "$OLD_PREFIX"
        return
    fi
    local tree=$bench_dir/velkor-old-packer-${old_commit:0:12}
    if [ ! -x "$tree/out/bin/velkor-onefile" ]; then
        log "building the packer of ${old_commit:0:12} in $tree (a few minutes, once)"
        git -C "$root" worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
        git -C "$root" worktree prune
        git -C "$root" worktree add --detach "$tree" "$old_commit" >/dev/null 2>&1
        ln -s "$root/.cache" "$tree/.cache"
        make -C "$tree" install JOBS="${JOBS:-2}" >"$tree.log" 2>&1 ||
            { echo "pack.sh: building the old packer failed, see $tree.log" >&2; exit 1; }
    fi
    echo "$tree/out"
}
old_packer=$(old_packer_prefix)/bin/velkor-onefile
[ -x "$old_packer" ] || { echo "pack.sh: missing $old_packer" >&2; exit 1; }

g++ -std=c++20 -O2 -I"$root" "$root/bench/host/block_only.cpp" "$core_library" -lzstd -lxxhash \
    -o "$work/block_only"

# --- The folders ---------------------------------------------------------------------------

# A main library for the folders.
printf '__declspec(dllexport) int run_code(int c, void* v, void* p) { return c; }\n' >"$work/main.c"
x86_64-w64-mingw32-gcc -shared -s -o "$work/main.dll" "$work/main.c"

# ~200 MiB of shared libraries and programs of this machine.
mixed=$work/mixed
mkdir -p "$mixed/lib" "$mixed/bin"
cp "$work/main.dll" "$mixed/"
total=0
mixed_files=()
# Libraries and programs alternately, none above 16 MiB, so that no single file dominates.
for file in $(paste -d '\n' <(ls /usr/lib/x86_64-linux-gnu/*.so*) <(ls /usr/bin/*)); do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    size=$(stat -c %s "$file")
    [ "$size" -le $((16 * 1024 * 1024)) ] || continue
    case $file in /usr/bin/*) dest=$mixed/bin ;; *) dest=$mixed/lib ;; esac
    cp "$file" "$dest/"
    mixed_files+=("${dest#"$mixed/"}/$(basename "$file")")
    total=$((total + size))
    [ "$total" -lt $((200 * 1024 * 1024)) ] || break
done

# 1 GiB: 512 MiB from /dev/urandom, then the mixed folder's files again and again (hard links;
# the last one cut) up to 512 MiB more. One copy is larger than the 128 MiB window, so no copy
# finds its twin: the copies compress as the mixed folder does.
big=$work/big
big_total=$((1024 * 1024 * 1024))
mkdir -p "$big"
cp "$work/main.dll" "$big/"
head -c $((big_total / 2)) /dev/urandom >"$big/random.bin"
remaining=$((big_total / 2))
copy=0
while [ "$remaining" -gt 0 ]; do
    copy=$((copy + 1))
    for file in "${mixed_files[@]}"; do
        mkdir -p "$big/copy$copy/$(dirname "$file")"
        size=$(stat -c %s "$mixed/$file")
        if [ "$size" -le "$remaining" ]; then
            ln "$mixed/$file" "$big/copy$copy/$file"
        else
            head -c "$remaining" "$mixed/$file" >"$big/copy$copy/$file"
            size=$remaining
        fi
        remaining=$((remaining - size))
        [ "$remaining" -gt 0 ] || break
    done
done

echo "mixed folder: $(find "$mixed" -type f | wc -l) files, $((total / 1048576)) MiB"
echo "1 GiB folder: $(find "$big" -type f | wc -l) files: main.dll, 512 MiB from /dev/urandom," \
    "512 MiB of the mixed folder's files in $copy copies (hard links, the last file cut)"

# --- Stub sizes ----------------------------------------------------------------------------

echo
echo "launcher stubs (goal at most 200 KB):"
for stub in "$prefix"/lib/velkor-onefile/velkor-stub-*.exe; do
    stat -c '%s %n' "$stub" |
        awk '{printf "  %-28s %7d bytes  %5.1f KiB  %s\n", substr($2, match($2, /[^\/]*$/)), $1, $1 / 1024, $1 <= 200000 ? "pass" : "FAIL"}'
done

# --- Level table (this packer) -------------------------------------------------------------

echo
echo "level  median_s  exe_MiB  ratio  MiB/s"
for level in $levels; do
    times=()
    for _ in $(seq "$runs"); do
        start=$(now_ns)
        "$packer" pack "$mixed" --main main.dll -o "$work/mixed.exe" --level "$level"
        times+=("$(echo "($(now_ns) - $start) / 1000000000" | bc -l)")
    done
    seconds=$(printf '%s\n' "${times[@]}" | median)
    size=$(stat -c %s "$work/mixed.exe")
    awk -v l="$level" -v s="$seconds" -v e="$size" -v t="$total" \
        'BEGIN { printf "%5d  %8.2f  %7.1f  %5.3f  %5.1f\n", l, s, e/1048576, e/t, t/1048576/s }'
done

# --- Old against new, at the default level ---------------------------------------------------

# Each timed command starts with its output removed and no dirty pages left by the one before
# (sync, not timed); the inputs stay in the page cache. Its output and messages go to files, so
# that no progress line is drawn. Recorded: NAME (seconds on the clock) and NAME_cpu (processor
# seconds of the command and its threads, user and system), which other work on the machine
# disturbs less.
timed() { # ROUND NAME COMMAND...
    local round=$1 name=$2 times
    shift 2
    sync
    times=$({
        TIMEFORMAT='%3R %3U %3S'
        time "$@" >"$work/stdout" 2>"$work/stderr"
    } 2>&1) || { cat "$work/stderr" >&2; echo "pack.sh: $name failed" >&2; exit 1; }
    awk -v round="$round" -v name="$name" '{print round, name, $1; print round, name "_cpu", $2 + $3}' \
        <<<"$times" >>"$samples"
}

pack_round() { # ROUND FOLDER_NAME FOLDER
    local round=$1 name=$2 folder=$3 order=(old new block) which
    # The three take turns at each place in the round: in trials the same command came out up
    # to 15 % slower in one place than in another.
    local shift=$(((round - 1) % 3))
    order=("${order[@]:shift}" "${order[@]:0:shift}")
    for which in "${order[@]}"; do
        case $which in
        old | new)
            local run=$packer
            [ "$which" = old ] && run=$old_packer
            rm -f "$work/$name.$which.exe"
            timed "$round" "$name.$which" "$run" pack "$folder" --main main.dll \
                -o "$work/$name.$which.exe"
            ;;
        block)
            rm -f "$work/$name.block"
            timed "$round" "$name.block" "$work/block_only" "$folder" main.dll "$work/$name.block"
            sed 's/^block=//' "$work/stdout" >"$work/$name.block_length"
            ;;
        esac
    done
    # The finished exe's bytes written once, read from the page cache.
    rm -f "$work/copy.exe"
    timed "$round" "$name.write" sh -c 'cat "$1" >"$2"' sh "$work/$name.new.exe" "$work/copy.exe"
    rm -f "$work/copy.exe"
}

range_of() { per_round "$1" | sort -g | awk -v f="$2" 'NR == 1 {low = $1} {high = $1} END {printf f " to " f, low, high}'; }

for round in $(seq "$runs"); do
    log "round $round of $runs"
    pack_round "$round" mixed "$mixed"
    pack_round "$round" big "$big"
done

ratio() { awk -v r="$1" 'BEGIN {printf "%.3f", r}'; }

echo
echo "Old packer ${old_commit:0:7} against this one, default level, $runs rounds, medians" \
    "(ratios: median of the per-round ratios)"
for name in mixed big; do
    label=$([ $name = mixed ] && echo "mixed, $((total / 1048576)) MiB" || echo "1 GiB")
    echo
    echo "$label: exe old $(($(stat -c %s "$work/$name.old.exe") / 1048576)) MiB," \
        "new $(($(stat -c %s "$work/$name.new.exe") / 1048576)) MiB," \
        "block $(($(cat "$work/$name.block_length") / 1048576)) MiB"
    printf '  %-48s %-8s %s\n' "" median "lowest to highest round" \
        "old pack (compress, windres, link)" "$(ms "$(median_of "$name.old")")" \
        "$(range_of "$name.old * 1000" "%.0f")" \
        "new pack (stub + sections)" "$(ms "$(median_of "$name.new")")" \
        "$(range_of "$name.new * 1000" "%.0f")" \
        "new / old" "$(ratio "$(median_of "$name.new / $name.old")")" \
        "$(range_of "$name.new / $name.old" "%.3f")" \
        "block only (compression + writing the block)" "$(ms "$(median_of "$name.block")")" \
        "$(range_of "$name.block * 1000" "%.0f")" \
        "new - block only (writing the exe around it)" \
        "$(ms "$(median_of "$name.new - $name.block")")" \
        "$(range_of "($name.new - $name.block) * 1000" "%.0f")" \
        "write once (cat of the exe)" "$(ms "$(median_of "$name.write")")" \
        "$(range_of "$name.write * 1000" "%.0f")" \
        "(new - block only) / write once" \
        "$(ratio "$(median_of "($name.new - $name.block) / $name.write")")" \
        "$(range_of "($name.new - $name.block) / $name.write" "%.3f") (goal at most 1)"
    printf '  %-48s %-8s %s\n' \
        "processor time: new - block only" "$(ms "$(median_of "$name.new_cpu - $name.block_cpu")")" \
        "$(range_of "($name.new_cpu - $name.block_cpu) * 1000" "%.0f")" \
        "processor time: write once" "$(ms "$(median_of "$name.write_cpu")")" \
        "$(range_of "$name.write_cpu * 1000" "%.0f")" \
        "processor time: (new - block only) / write once" \
        "$(ratio "$(median_of "($name.new_cpu - $name.block_cpu) / $name.write_cpu")")" \
        "$(range_of "($name.new_cpu - $name.block_cpu) / $name.write_cpu" "%.3f")"
done
mkdir -p "$(dirname "$samples_copy")" && cp "$samples" "$samples_copy"
echo
echo "raw samples (round, folder.measure[_cpu], seconds): $samples_copy"
echo "load average (1, 5, 15 min): at the start $load_start; at the end $(cut -d' ' -f1-3 /proc/loadavg)"
