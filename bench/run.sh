#!/usr/bin/env bash
# The launcher's benchmark under Wine: every figure beside its baseline, measured side by side
# in the same rounds (interleaved), medians over RUNS rounds, ratios against the goals.
# bench/README.md says what each figure measures and how.
#
# usage: bench/run.sh [PREFIX [WINDOWS_BUILD]]
#   PREFIX         install tree with bin/velkor-onefile and the launcher stubs (default out/)
#   WINDOWS_BUILD  Windows build tree holding bench/windows/*.exe (default .build/windows)
# Environment:
#   RUNS=5             rounds (medians over them)
#   BENCH_DATA=...     generated payload folders, reused between runs (default .build/bench-data)
#   RESULTS=...        the table in Markdown (default .build/bench-results.md)
#   PACK_BENCH=1       also run bench/pack.sh (PACK_RUNS=3 runs, PACK_LEVELS="1 3 6" levels)
#   FIXED_ONLY=0       1: only the two fixed-overhead figures (7 and 9), no large payloads
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath "${1:-$root/out}")
windows_build=$(realpath "${2:-$root/.build/windows}")
runs=${RUNS:-5}
fixed_only=${FIXED_ONLY:-0}
data=${BENCH_DATA:-$root/.build/bench-data}
results=${RESULTS:-$root/.build/bench-results.md}
packer=$prefix/bin/velkor-onefile
programs=$windows_build/bench/windows

export WINEPREFIX=${WINEPREFIX:-$root/.build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

for needed in "$packer" "$programs/launch_driver.exe" "$programs/reader_bench.exe" \
    "$programs/bare_unpack.exe" "$programs/bare_launch.exe" "$programs/attribute_loop.exe" \
    "$programs/timing_probe.dll" "$programs/timing_program.exe"; do
    [ -e "$needed" ] || { echo "run.sh: missing $needed (build and install first)" >&2; exit 1; }
done
[ "$(readlink "$WINEPREFIX/dosdevices/z:")" = / ] ||
    { echo "run.sh: $WINEPREFIX has no Z: drive for / (run make wine)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
samples=$work/samples # lines: round measure key value

# Windows path of a file below /, through Wine's Z: drive.
windows_path() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }
# Wine never gets TMPDIR: with it, every run would start a Wine server of its own.
run_wine() { env -u TMPDIR wine "$@"; }
source "$root/bench/common.sh"

# --- Payload folders, generated once -------------------------------------------------------

# 200 MiB of this machine's libraries and programs, ordered by file name so that the two kinds
# mix, none above 8 MiB so that no single file dominates.
make_mixed_file() {
    find /usr/lib/x86_64-linux-gnu /usr/bin -maxdepth 1 -type f -size -8M -printf '%f\t%p\n' |
        LC_ALL=C sort | cut -f2 | xargs cat 2>/dev/null | head -c $((200 * 1024 * 1024)) >"$1.partial" || true
    [ "$(stat -c %s "$1.partial")" -eq $((200 * 1024 * 1024)) ] ||
        { echo "run.sh: not enough binaries for 200 MiB" >&2; exit 1; }
    mv "$1.partial" "$1"
}

# 45 MiB that no compressor shrinks: AES-CTR over zeros with a fixed key.
make_random_file() {
    openssl enc -aes-128-ctr -nosalt -K 00112233445566778899aabbccddeeff \
        -iv 00000000000000000000000000000000 -in <(head -c $((45 * 1024 * 1024)) /dev/zero) \
        -out "$1.partial"
    mv "$1.partial" "$1"
}

# The two ~100 kB applications: the probe as main library, and as executable main, each with a
# slice of the mixed file.
prepare_small_apps() {
    local app main
    for app in tiny program; do
        main=$([ $app = tiny ] && echo timing_probe.dll || echo timing_program.exe)
        rm -rf "$data/apps/$app" && mkdir -p "$data/apps/$app"
        cp "$programs/$main" "$data/apps/$app/"
        head -c $((100 * 1000 - $(stat -c %s "$programs/$main"))) "$data/mixed.bin" \
            >"$data/apps/$app/data.bin"
    done
}

prepare_data() {
    mkdir -p "$data"
    [ -f "$data/mixed.bin" ] || { log "generating $data/mixed.bin"; make_mixed_file "$data/mixed.bin"; }
    if [ "$fixed_only" = 1 ]; then
        prepare_small_apps
        return
    fi
    [ -f "$data/random.bin" ] || { log "generating $data/random.bin"; make_random_file "$data/random.bin"; }
    if [ ! -f "$data/tree.done" ]; then
        log "generating $data/tree"
        rm -rf "$data/tree" && mkdir -p "$data/tree"
        perl "$root/bench/make_tree.pl" "$data/mixed.bin" "$data/tree" 2600 10000
        touch "$data/tree.done"
    fi
    # The application folders hold the probe as main library beside the data (hard links).
    rm -rf "$data/apps" && mkdir -p "$data/apps"
    local app
    for app in onefile tree align; do
        mkdir -p "$data/apps/$app" && cp "$programs/timing_probe.dll" "$data/apps/$app/"
    done
    ln "$data/mixed.bin" "$data/apps/onefile/mixed.bin"
    cp -al "$data/tree/." "$data/apps/tree/"
    ln "$data/random.bin" "$data/apps/align/random.bin"
    prepare_small_apps
}

# --- Packed exes, packed again when the packer, the launcher, the probe or the data change --

# The inputs' names, times and sizes are kept beside each exe: another install tree or a
# rebuilt launcher means a new pack, whichever is newer.
pack_app() { # NAME FOLDER [PACKER OPTIONS...]; MAIN=file names the main
    local exe=$data/$1.exe inputs main=${MAIN:-timing_probe.dll}
    # Data that FIXED_ONLY=1 does not generate is simply not listed.
    inputs=$(stat -c '%n %Y %s' "$packer" "$prefix"/lib/velkor-onefile/* \
        "$programs/timing_probe.dll" "$programs/timing_program.exe" "$data/tree.done" \
        "$data/mixed.bin" "$data/random.bin" 2>/dev/null || true
        echo "$main ${*:3}")
    [ -f "$exe" ] && [ "$(cat "$exe.inputs" 2>/dev/null)" = "$inputs" ] && return
    log "packing $1.exe"
    "$packer" pack "$2" --main "$main" -o "$exe" "${@:3}"
    printf '%s\n' "$inputs" >"$exe.inputs"
}

# Figure 6's second exe: the alignment application's exe with the file alignment lowered to 512
# bytes by objcopy, which moves each section's raw data to the next 512-byte boundary and keeps
# everything else the packer wrote: section contents, addresses, page-sized section alignment.
# Made again when align.exe is packed again.
make_512_byte_aligned() {
    local exe=$data/align512.exe inputs
    inputs=$(stat -c '%n %Y %s' "$data/align.exe")
    [ -f "$exe" ] && [ "$(cat "$exe.inputs" 2>/dev/null)" = "$inputs" ] && return
    log "making align512.exe"
    x86_64-w64-mingw32-objcopy --file-alignment 512 "$data/align.exe" "$exe.partial"
    mv "$exe.partial" "$exe"
    printf '%s\n' "$inputs" >"$exe.inputs"
}

# The cache mode's exes unpack below the Wine user's local application data, with the default
# template: {CACHE_DIR}\onefile_cache\{PRODUCT}\<identity>. A cold start is measured after
# the product's folder is removed, a warm one right after a start that left it complete.
cache_products="tiny onefile tree"
cache_folder() { printf '%s/onefile_cache/velkor_bench_%s' "$local_application_data" "$1"; }
forget_cache() { rm -rf "$(cache_folder "$1")"; }
cached_tree() { find "$(cache_folder tree)" -mindepth 1 -maxdepth 1 -type d | head -n1; }

file_alignment() { x86_64-w64-mingw32-objdump -p "$1" | awk '$1 == "FileAlignment" {print $2}'; }

prepare_exes() {
    pack_app tiny "$data/apps/tiny"
    MAIN=timing_program.exe pack_app program "$data/apps/program"
    [ "$fixed_only" = 1 ] && return
    pack_app onefile "$data/apps/onefile"
    pack_app tree "$data/apps/tree"
    pack_app align "$data/apps/align"
    make_512_byte_aligned
    local app
    for app in $cache_products; do
        pack_app "${app}_cache" "$data/apps/$app" --cache --product "velkor_bench_$app"
    done
    local_application_data=$(winepath -u "$(run_wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")
    [ -d "$local_application_data" ] ||
        { echo "run.sh: no local application data folder in $WINEPREFIX" >&2; exit 1; }
    [ "$(file_alignment "$data/align.exe")" = 00001000 ] &&
        [ "$(file_alignment "$data/align512.exe")" = 00000200 ] ||
        { echo "run.sh: the two alignment exes do not have 4096 and 512 byte alignment" >&2; exit 1; }
    g++ -std=c++20 -O2 -I"$root" "$root/bench/host/split_block.cpp" -lzstd -o "$work/split_block"
    local xxhash=$root/.cache/zstd-src/lib/common
    g++ -std=c++20 -O2 -I"$xxhash" "$root/bench/host/checksum_pass.cpp" "$xxhash/xxhash.c" \
        -o "$work/checksum_pass"
    for app in onefile tree tiny align; do
        "$work/split_block" "$data/$app.exe" "$work/$app.block" "$work/$app.zst" |
            sed 's/^/'"$app"' /' >>"$work/blocks"
    done
    # objcopy must leave the payload section as the packer wrote it.
    "$work/split_block" "$data/align512.exe" "$work/align512.block" "$work/align512.zst" >/dev/null
    cmp -s "$work/align.block" "$work/align512.block" ||
        { echo "run.sh: align512.exe's payload block differs from align.exe's" >&2; exit 1; }
    # The 200 MiB exe and its block once more, with the content checksum flag cleared (9).
    "$work/split_block" "$data/onefile.exe" "$work/onefile.block" "$work/onefile.zst" \
        "$work/onefile_unchecked.exe" "$work/onefile_unchecked.block" >/dev/null
    # The decoded entry streams that the bare write loop writes out.
    zstd -d -q -c "$work/onefile.zst" >"$work/onefile.stream"
    zstd -d -q -c "$work/tree.zst" >"$work/tree.stream"
}

block_size() { awk -v app="$1" '$1 == app {sub("block=", "", $2); print $2}' "$work/blocks"; }

# --- One round ----------------------------------------------------------------------------

record() { # ROUND MEASURE "key=value ..."
    local pair
    for pair in $3; do printf '%s %s %s %s\n' "$1" "$2" "${pair%%=*}" "${pair#*=}" >>"$samples"; done
}

# Each program prints one line of key=value pairs; a failing program ends the benchmark.
measure() { # ROUND MEASURE WINDOWS_PROGRAM [ARGUMENTS...]
    local round=$1 measure=$2 program=$3 output
    shift 3
    output=$(run_wine "$programs/$program" "$@")
    record "$round" "$measure" "$output"
}

host_measure() { # ROUND MEASURE HOST_PROGRAM [ARGUMENTS...]
    local round=$1 measure=$2 output
    shift 2
    output=$("$@")
    record "$round" "$measure" "$output"
}

host_decode() { # ROUND MEASURE FRAME
    local start
    start=$(now_ns)
    zstd -d -q -c "$3" >/dev/null
    record "$1" "$2" "seconds=$(echo "($(now_ns) - $start) / 1000000000" | bc -l)"
}

run_round() {
    local r=$1
    measure "$r" tiny launch_driver.exe "$(windows_path "$data/tiny.exe")"
    measure "$r" bare_launch launch_driver.exe "$(windows_path "$programs/bare_launch.exe")" \
        "$(windows_path "$data/apps/tiny/timing_probe.dll")"
    measure "$r" program launch_driver.exe "$(windows_path "$data/program.exe")"
    measure "$r" bare_program launch_driver.exe "$(windows_path "$programs/bare_launch.exe")" \
        --program "$(windows_path "$data/apps/program/timing_program.exe")"
    [ "$fixed_only" = 1 ] && return
    host_decode "$r" zstd_onefile "$work/onefile.zst"
    # The checked and unchecked runs of figure 11 take turns at going first.
    local pair=(reader onefile reader_unchecked onefile_unchecked)
    [ $((r % 2)) = 0 ] && pair=(reader_unchecked onefile_unchecked reader onefile)
    measure "$r" "${pair[0]}" reader_bench.exe "$(windows_path "$work/${pair[1]}.block")"
    measure "$r" "${pair[2]}" reader_bench.exe "$(windows_path "$work/${pair[3]}.block")"
    host_measure "$r" checksum_pass "$work/checksum_pass" "$work/onefile.stream"
    local onefile_exes=("$data/onefile.exe" onefile "$work/onefile_unchecked.exe" onefile_unchecked)
    [ $((r % 2)) = 0 ] && onefile_exes=("${onefile_exes[@]:2:2}" "${onefile_exes[@]:0:2}")
    measure "$r" "${onefile_exes[1]}" launch_driver.exe "$(windows_path "${onefile_exes[0]}")"
    measure "$r" "${onefile_exes[3]}" launch_driver.exe "$(windows_path "${onefile_exes[2]}")"
    measure "$r" bare_onefile bare_unpack.exe "$(windows_path "$work/onefile.stream")"
    host_decode "$r" zstd_tree "$work/tree.zst"
    measure "$r" tree launch_driver.exe "$(windows_path "$data/tree.exe")"
    measure "$r" bare_tree bare_unpack.exe "$(windows_path "$work/tree.stream")"
    # The cache mode: a cold start beside the default mode's start, then a warm start beside
    # a bare one-process start (and for the tree, one attribute query per file).
    local app
    for app in $cache_products; do
        forget_cache "$app"
        measure "$r" "${app}_cache_cold" launch_driver.exe "$(windows_path "$data/${app}_cache.exe")"
        measure "$r" "${app}_cache_warm" launch_driver.exe "$(windows_path "$data/${app}_cache.exe")"
    done
    measure "$r" bare_load launch_driver.exe "$(windows_path "$programs/bare_launch.exe")" \
        --copy "$(windows_path "$data/apps/tiny/timing_probe.dll")"
    measure "$r" bare_load_shell32 launch_driver.exe "$(windows_path "$programs/bare_launch.exe")" \
        --copy-after-shell32 "$(windows_path "$data/apps/tiny/timing_probe.dll")"
    measure "$r" attribute_loop attribute_loop.exe "$(windows_path "$(cached_tree)")"
    measure "$r" align launch_driver.exe "$(windows_path "$data/align.exe")"
    measure "$r" align512 launch_driver.exe "$(windows_path "$data/align512.exe")"
}

# --- The table ----------------------------------------------------------------------------


rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s | %s | %s |' "$@")"); }

# A row with a ratio and its goal: FIGURE OURS_TEXT BASELINE_TEXT RATIO GOAL(<=x or >=x)
judged_row() {
    local verdict
    verdict=$(awk -v r="$4" -v g="$5" 'BEGIN {
        bound = substr(g, 3) + 0
        ok = substr(g, 1, 2) == "<=" ? r <= bound : r >= bound
        print ok ? "pass" : "FAIL" }')
    row "$1" "$2" "$3" "$(printf '%.3f' "$4")" "$5" "$verdict"
}

mib() { awk -v b="$1" 'BEGIN {printf "%.1f MiB", b / 1048576}'; }

# 7 and 9: the fixed overheads, against bare starts of the same probe.
fixed_rows() {
    # 7. Fixed overhead against a bare two-process start.
    judged_row "7. fixed overhead to run_code, 100 kB app" "$(ms "$(median_of tiny.to_run_code)")" \
        "bare launch $(ms "$(median_of bare_launch.to_run_code)")" \
        "$(median_of "tiny.to_run_code / bare_launch.to_run_code")" "<=1.3"

    # 9. Fixed overhead of an executable main against a bare start of the same program.
    judged_row "9. fixed overhead to the executable main, 100 kB app" \
        "$(ms "$(median_of program.to_run_code)")" \
        "bare start of the program $(ms "$(median_of bare_program.to_run_code)")" \
        "$(median_of "program.to_run_code / bare_program.to_run_code")" "<=1.3"
}

make_table() {
    if [ "$fixed_only" = 1 ]; then
        fixed_rows
        write_table "Only the fixed-overhead figures (FIXED_ONLY=1)."
        return
    fi
    local onefile_block tree_block align_block tiny_exe tiny_block stub
    onefile_block=$(block_size onefile)
    tree_block=$(block_size tree)
    align_block=$(block_size align)
    tiny_exe=$(stat -c %s "$data/tiny.exe")
    tiny_block=$(block_size tiny)
    stub=$((tiny_exe - tiny_block))

    # 1. Stub size.
    judged_row "1. launcher stub (exe minus block, stripped)" "$((stub / 1024)) KiB" \
        "goal 200 KB" "$(echo "$stub / 200000" | bc -l)" "<=1"

    # 2. Reader throughput: speeds as bytes per second of decoded entry data.
    local reader zstd_one bytes
    reader=$(median_of "reader.seconds")
    zstd_one=$(median_of "zstd_onefile.seconds")
    bytes=$(awk '$2 == "reader" && $3 == "bytes" {print $4; exit}' "$samples")
    judged_row "2. reader throughput, 200 MiB, 32 KiB reads" \
        "$(awk -v b="$bytes" -v s="$reader" 'BEGIN {printf "%.0f MB/s (%.0f ms)", b / s / 1e6, s * 1000}')" \
        "$(awk -v b="$bytes" -v s="$zstd_one" 'BEGIN {printf "zstd -d: %.0f MB/s (%.0f ms)", b / s / 1e6, s * 1000}')" \
        "$(median_of "zstd_onefile.seconds / reader.seconds")" ">=0.9"

    # 3, 4. Unpack: the parent's phase before it starts the child, minus that of the tiny app.
    local unpack_one base_one unpack_tree base_tree
    unpack_one=$(median_of "onefile.parent_phase - tiny.parent_phase")
    base_one=$(median_of "zstd_onefile.seconds + bare_onefile.seconds")
    judged_row "3. unpack one 200 MiB file" "$(ms "$unpack_one")" \
        "decode $(ms "$zstd_one") + write $(ms "$(median_of bare_onefile.seconds)") = $(ms "$base_one")" \
        "$(median_of "(onefile.parent_phase - tiny.parent_phase) / (zstd_onefile.seconds + bare_onefile.seconds)")" "<=1.15"
    unpack_tree=$(median_of "tree.parent_phase - tiny.parent_phase")
    base_tree=$(median_of "zstd_tree.seconds + bare_tree.seconds")
    judged_row "4. unpack 10,000 files in 2,600 directories" "$(ms "$unpack_tree")" \
        "decode $(ms "$(median_of zstd_tree.seconds)") + write $(ms "$(median_of bare_tree.seconds)") = $(ms "$base_tree")" \
        "$(median_of "(tree.parent_phase - tiny.parent_phase) / (zstd_tree.seconds + bare_tree.seconds)")" "<=1.2"

    # 5. Peak memory of the parent on the 200 MiB payload.
    local peak limit
    peak=$(median_of "onefile.parent_peak")
    limit=$(echo "$onefile_block + 128 * 1048576 + 16000000" | bc)
    judged_row "5. parent peak working set, 200 MiB payload" "$(mib "$peak")" \
        "block $(mib "$onefile_block") + 128 MiB + 16 MB = $(mib "$limit")" \
        "$(median_of "onefile.parent_peak / $limit")" "<=1"

    # 6. File alignment, a $align_block-byte block: the packed exe (4 KiB, the stub's alignment,
    # kept by the packer for the sections it appends) against the same exe moved to 512 bytes
    # by objcopy. No goal: the rows show why the exe keeps page-sized file alignment. Wine
    # maps the 4 KiB exe's sections from the file; the 512-byte exe's sections cannot be mapped
    # at their page-aligned addresses, so Wine copies the whole image into memory at load (in
    # the child too, which reads only the first name).
    row "6a. $(mib "$align_block") block: time to run_code, 4 KiB vs 512 B alignment" \
        "$(ms "$(median_of align.to_run_code)")" "$(ms "$(median_of align512.to_run_code)")" \
        "$(printf '%.3f' "$(median_of "align.to_run_code / align512.to_run_code")")" "-" "-"
    row "6b. same: child working set at run_code" "$(mib "$(median_of align.child_peak)")" \
        "$(mib "$(median_of align512.child_peak)")" \
        "$(printf '%.3f' "$(median_of "align.child_peak / align512.child_peak")")" "-" "-"
    # The parent reads the whole block through the decoder either way: no goal.
    row "6c. same: parent peak working set" "$(mib "$(median_of align.parent_peak)")" \
        "$(mib "$(median_of align512.parent_peak)")" \
        "$(printf '%.3f' "$(median_of "align.parent_peak / align512.parent_peak")")" "-" "-"

    # 8. Whole runs, against the sum of their baselines: decode + bare write + bare launch
    # (+ bare delete for the whole run).
    local app label base
    for app in onefile tree; do
        label=$([ $app = onefile ] && echo "200 MiB file" || echo "10,000 files")
        base="zstd_$app.seconds + bare_$app.seconds + bare_launch.to_run_code"
        row "8. $label: time to run_code" "$(ms "$(median_of "$app.to_run_code")")" \
            "decode + write + bare launch = $(ms "$(median_of "$base")")" \
            "$(printf '%.3f' "$(median_of "$app.to_run_code / ($base)")")" "-" "-"
        base="zstd_$app.seconds + bare_$app.seconds + bare_launch.end_to_end + bare_$app.delete_seconds"
        row "8. $label: end to end (clean-up included)" "$(ms "$(median_of "$app.end_to_end")")" \
            "same + bare delete $(ms "$(median_of "bare_$app.delete_seconds")") = $(ms "$(median_of "$base")")" \
            "$(printf '%.3f' "$(median_of "$app.end_to_end / ($base)")")" "-" "-"
    done

    # 10. The cache mode.
    for app in tiny onefile; do
        label=$([ $app = onefile ] && echo "200 MiB file" || echo "100 kB app")
        judged_row "10. cache mode, warm start to run_code, $label" \
            "$(ms "$(median_of "${app}_cache_warm.to_run_code")")" \
            "bare one-process load $(ms "$(median_of bare_load.to_run_code)")" \
            "$(median_of "${app}_cache_warm.to_run_code / bare_load.to_run_code")" "<=1.2"
    done
    # What the figures above owe to shell32, which Wine loads slowly (user32, gdi32 and ole32
    # behind it): the launcher needs it for CommandLineToArgvW and {CACHE_DIR}.
    row "10. same, 100 kB app, against a bare load that also loads shell32" \
        "$(ms "$(median_of tiny_cache_warm.to_run_code)")" \
        "bare load + shell32 $(ms "$(median_of bare_load_shell32.to_run_code)")" \
        "$(printf '%.3f' "$(median_of "tiny_cache_warm.to_run_code / bare_load_shell32.to_run_code")")" "-" "-"
    judged_row "10. cache mode, warm start to run_code, 10,000 files" \
        "$(ms "$(median_of tree_cache_warm.to_run_code)")" \
        "bare load + $(awk '$2 == "attribute_loop" && $3 == "files" {print $4; exit}' "$samples") attribute queries $(ms "$(median_of attribute_loop.seconds)") = $(ms "$(median_of "bare_load.to_run_code + attribute_loop.seconds")")" \
        "$(median_of "tree_cache_warm.to_run_code / (bare_load.to_run_code + attribute_loop.seconds)")" "<=1"
    for app in onefile tree; do
        label=$([ $app = onefile ] && echo "200 MiB file" || echo "10,000 files")
        judged_row "10. cache mode, cold start to run_code, $label" \
            "$(ms "$(median_of "${app}_cache_cold.to_run_code")")" \
            "default mode $(ms "$(median_of "$app.to_run_code")")" \
            "$(median_of "${app}_cache_cold.to_run_code / $app.to_run_code")" "<=1.1"
    done

    # 11. What verifying the content checksum costs, against the unpack time of the 200 MiB
    # file without it: the same exe and block with the checksum flag cleared.
    local unpack_unchecked="(onefile_unchecked.parent_phase - tiny.parent_phase)"
    judged_row "11a. checksum cost in the reader, 200 MiB" \
        "$(ms "$(median_of reader.seconds)") checked" \
        "$(ms "$(median_of reader_unchecked.seconds)") unchecked, unpack $(ms "$(median_of "$unpack_unchecked")")" \
        "$(median_of "(reader.seconds - reader_unchecked.seconds) / $unpack_unchecked")" "<=0.02"
    judged_row "11b. checksum cost in the unpack phase, 200 MiB" \
        "$(ms "$(median_of "onefile.parent_phase - tiny.parent_phase")") checked" \
        "$(ms "$(median_of "$unpack_unchecked")") unchecked" \
        "$(median_of "(onefile.parent_phase - onefile_unchecked.parent_phase) / $unpack_unchecked")" "<=0.02"
    judged_row "11c. same as 11a in processor time (10 ms steps)" \
        "$(ms "$(median_of reader.cpu_seconds)") checked" \
        "$(ms "$(median_of reader_unchecked.cpu_seconds)") unchecked" \
        "$(median_of "(reader.cpu_seconds - reader_unchecked.cpu_seconds) / $unpack_unchecked")" "<=0.02"
    judged_row "11d. the XXH64 pass alone (host), over the unpack phase" \
        "$(ms "$(median_of checksum_pass.cpu_seconds)") processor time" \
        "unpack $(ms "$(median_of "$unpack_unchecked")")" \
        "$(median_of "checksum_pass.cpu_seconds / $unpack_unchecked")" "<=0.02"

    fixed_rows
    write_table "Blocks: 200 MiB file $(mib "$onefile_block"), 10,000 files $(mib "$tree_block"), alignment app $(mib "$align_block")."
}

write_table() { # NOTE
    {
        echo "# Benchmark results"
        echo
        echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $runs rounds, medians. Load average (1, 5, 15 min) before the rounds: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
        echo "$1"
        echo
        echo "Ratio: the median of the per-round ratios, ours over the baseline (for 2, the baseline's"
        echo "time over ours, that is our speed over zstd's). bench/README.md says how each figure is measured."
        echo
        echo "| figure | ours | baseline | ratio | goal | result |"
        echo "|---|---|---|---|---|---|"
        printf '%s\n' "${rows[@]}"
    } >"$results"
}

# --- Main ---------------------------------------------------------------------------------

prepare_data
prepare_exes
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$runs"); do
    log "round $round of $runs"
    run_round "$round"
done
make_table
cp "$samples" "${results%.md}-samples.txt"
cat "$results"

if [ "${PACK_BENCH:-1}" = 1 ] && [ "$fixed_only" != 1 ] && [ -f "$root/bench/pack.sh" ]; then
    echo
    echo "## Packing (bench/pack.sh)"
    RUNS=${PACK_RUNS:-3} LEVELS=${PACK_LEVELS:-"1 3 6"} bash "$root/bench/pack.sh" "$prefix" |
        tee "$work/pack.txt"
    { echo; echo "## Packing (bench/pack.sh)"; echo; echo '```'; cat "$work/pack.txt"; echo '```'; } >>"$results"
fi
