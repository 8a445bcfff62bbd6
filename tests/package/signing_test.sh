#!/usr/bin/env bash
# An Authenticode signature over a packed exe covers its payload: signs the exe with a throwaway
# certificate authority's code-signing certificate, verifies it, runs the signed exe under Wine,
# and checks that flipping one byte of the attached block breaks the signature.
# Usage: signing_test.sh PREFIX EXAMPLE_SOURCE WORK_DIR
set -uo pipefail
prefix="$1" example="$2" work="$3"
source "$(dirname "$0")/test_helpers.sh"

rm -rf "$work" && mkdir -p "$work/app"
cd "$work" || exit 1
set -e
x86_64-w64-mingw32-gcc -shared -static-libgcc -O2 -o app/greeting.dll "$example/greeting.c"
cp "$example/data/greeting.txt" "$example/farewell.txt" app/
"$prefix/bin/velkor-onefile" pack app --main greeting.dll -o app.exe

# Throwaway authority and a code-signing certificate issued by it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velkor Test Authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout authority.key -out authority.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Velkor Test Signer" \
  -keyout signer.key -out signer.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA authority.pem -CAkey authority.key -CAcreateserial -days 2 \
  -extfile signer.ext -out signer.pem 2>/dev/null
osslsigncode sign -certs signer.pem -key signer.key -n "Velkor signing test" -h sha256 \
  -in app.exe -out signed.exe >sign.log
set +e

verify() { osslsigncode verify -in "$1" -CAfile authority.pem >"$1.verify.log" 2>&1 && echo valid || echo invalid; }
check "signed exe verifies" valid "$(verify signed.exe)"
check "unsigned exe does not verify" invalid "$(verify app.exe)"

run_exe signed.exe one "two words"
check "signed exe: status" 2 "$run_status"
check "signed exe: packed file read" "yes" \
  "$(grep -qxF "  $(head -n1 app/greeting.txt)" <<<"$run_output" && echo yes || echo no)"

# The block starts with its header "QXJ" and the frame's magic number; its trailer is the first
# 8-aligned 64-bit value (counted from the block) that equals its own offset.
block_start="$(LC_ALL=C grep -obUaP '\x51\x58\x4a\x28\xb5\x2f\xfd' signed.exe | head -n1 | cut -d: -f1)"
trailer_offset="$(od -A d -t u8 -v -j "$block_start" signed.exe |
  awk -v start="$block_start" '{ for (i = 2; i <= NF; ++i) { at = $1 - start + (i - 2) * 8;
    if (at > 3 && $i == at) { print at; exit } } }')"
check "block found" yes "$([ -n "$block_start" ] && [ -n "$trailer_offset" ] && echo yes || echo no)"
[ -n "$block_start" ] && [ -n "$trailer_offset" ] || { finish; exit 1; }

# flip_byte FILE OFFSET: inverts every bit of one byte in place.
flip_byte() {
  local value
  value="$(od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' ')"
  printf "$(printf '\\%03o' $((value ^ 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Where a flipped byte lands, as an offset from the block's start; each must break the signature.
tamper_cases=(
  "header|0"
  "frame start|3"
  "frame middle|$((trailer_offset / 2))"
  "trailer|$trailer_offset"
)
for case in "${tamper_cases[@]}"; do
  IFS='|' read -r name offset <<<"$case"
  copy="tampered-${name// /-}.exe"
  cp signed.exe "$copy"
  flip_byte "$copy" $((block_start + offset))
  check "flipped $name byte: file differs" yes "$(cmp -s signed.exe "$copy" && echo no || echo yes)"
  check "flipped $name byte: signature" invalid "$(verify "$copy")"
  check "flipped $name byte: digest mismatch reported" yes \
    "$(grep -qi mismatch "$copy.verify.log" && echo yes || echo no)"
done

finish
