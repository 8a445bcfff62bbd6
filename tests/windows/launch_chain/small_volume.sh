#!/usr/bin/env bash
# A small volume for the full-disk test: a size-limited tmpfs mounted at DIR and made a drive
# of the Wine prefix through its dosdevices folder.
#   small_volume.sh mount DIR DRIVE SIZE   e.g. mount .../small_volume q: 512k
#   small_volume.sh unmount DIR DRIVE
# Mounting needs root (CI runs as root on a fresh Debian machine).
set -euo pipefail
action=$1 dir=$2 drive=$3
prefix=${WINEPREFIX:-$HOME/.wine}
link=$prefix/dosdevices/$drive

unmount() {
    rm -f "$link"
    if mountpoint -q "$dir"; then umount "$dir"; fi
}

case $action in
mount)
    unmount
    mkdir -p "$dir" "$prefix/dosdevices"
    mount -t tmpfs -o "size=$4" velkor-small-volume "$dir"
    ln -s "$dir" "$link"
    ;;
unmount)
    unmount
    ;;
*)
    echo "usage: small_volume.sh mount DIR DRIVE SIZE | unmount DIR DRIVE" >&2
    exit 2
    ;;
esac
