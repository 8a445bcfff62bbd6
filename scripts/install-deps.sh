#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and unpacks
# Debian's zstd source package into .cache/ for the Windows build. Quick when all is there.
#   --fuzz  also clang and its runtime libraries (libFuzzer, sanitizers), for make fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test run replays the fuzz corpus with g++'s sanitizers (libasan, libubsan from g++),
# and runs the packer as an unprivileged user (setpriv from util-linux).
packages=(g++ make cmake pkg-config mingw-w64 wine wine64 libzstd-dev libxxhash-dev zstd googletest
          libgtest-dev osslsigncode openssl dpkg-dev xz-utils util-linux)
[ "${1:-}" = --fuzz ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's zstd sources, unpacked once into .cache/zstd-src (only lib/ is used).
if [ ! -f .cache/zstd-src/lib/zstd.h ]; then
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/velkor-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  rm -rf .cache/zstd-download && mkdir -p .cache/zstd-download
  (cd .cache/zstd-download && apt-get source -qq --download-only libzstd >/dev/null 2>&1 || apt-get source -qq --download-only zstd >/dev/null)
  (cd .cache/zstd-download && dpkg-source --no-check -x ./*.dsc src >/dev/null)
  rm -rf .cache/zstd-src && mv .cache/zstd-download/src .cache/zstd-src && rm -rf .cache/zstd-download
fi
