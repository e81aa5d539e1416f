#!/usr/bin/env bash
# boardsim's answers to bad SD card input: one line naming the value and the
# fix, exit 2, an existing image untouched; an SDHC image over 4 GiB is
# taken without a word (the firmware reaches all of it).
set -u
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # expect RC REGEX ARGS...
  local rc=$1 re=$2
  shift 2
  local out
  out=$("$sim" "$@" 2>&1 >/dev/null)
  local got=$?
  if [ "$got" -ne "$rc" ] || ! grep -qE "$re" <<<"$out" || { [ "$rc" -eq 2 ] && [ "$(wc -l <<<"$out")" -ne 1 ]; }; then
    echo "FAIL: boardsim $*: exit $got, said: $out (wanted exit $rc and /$re/)"
    fail=1
  fi
}
quiet() {  # quiet ARGS...: exit 0 and nothing said but the status line (a sanitizer's own notes aside)
  local out
  out=$("$sim" "$@" 2>&1 >/dev/null)
  local got=$?
  out=$(grep -v '^==[0-9]*==WARNING: ASan' <<<"$out")
  if [ "$got" -ne 0 ] || [ "$(wc -l <<<"$out")" -ne 1 ] || ! grep -qxE 'boardsim: simulated time: [0-9.]+ s; resets: none; failures: none' <<<"$out"; then
    echo "FAIL: boardsim $*: exit $got, said: $out (wanted exit 0 and only the status line)"
    fail=1
  fi
}
untouched() {  # untouched FILE SUM
  if [ "$(md5sum <"$1")" != "$2" ]; then echo "FAIL: $1 was changed"; fail=1; fi
}
expect 2 '^boardsim: unknown SD card type "sdxc"; accepted: sdsc1, sdsc2, sdhc, mmc$' --sd-type sdxc
expect 2 '^boardsim: SD image size 1000 is not a multiple of 512 bytes' --sd-size 1000
expect 2 '^boardsim: SD image size 1048576 is too small for a FAT volume; give at least 4M$' --sd-size 1M
expect 2 '^boardsim: malformed size "12Q" for --sd-size' --sd-size 12Q
expect 2 "^boardsim: cannot create the SD image $work/no/card.img" --sd "$work/no/card.img" --run-for 1ms
[ -e "$work/no" ] && { echo "FAIL: a folder was made"; fail=1; }
expect 2 "^boardsim: cannot open the SD image $work " --sd "$work" --run-for 1ms
printf 'x%.0s' $(seq 1000) >"$work/odd.img"
sum=$(md5sum <"$work/odd.img")
expect 2 "^boardsim: the SD image $work/odd.img has 1000 bytes: not a multiple of 512" --sd "$work/odd.img" --run-for 1ms
untouched "$work/odd.img" "$sum"
truncate -s 3G "$work/big.img"
printf 'card' | dd of="$work/big.img" conv=notrunc status=none
sum=$(head -c 4096 "$work/big.img" | md5sum)
expect 2 "past the 2 GiB a sdsc2 card holds; give --sd-type sdhc or a smaller image" --sd "$work/big.img" --sd-type sdsc2 --run-for 1ms
[ "$(head -c 4096 "$work/big.img" | md5sum)" = "$sum" ] && [ "$(stat -c %s "$work/big.img")" = 3221225472 ] ||
  { echo "FAIL: big.img was changed"; fail=1; }
# An existing image below 4M is refused as one that size would not be made.
truncate -s 3M "$work/small.img"
printf 'card' | dd of="$work/small.img" conv=notrunc status=none
sum=$(md5sum <"$work/small.img")
expect 2 "^boardsim: the SD image $work/small.img has 3145728 bytes: below the 4M an image must hold; give a raw card image of at least 4M \\(or a new path to create one\\)$" \
  --sd "$work/small.img" --run-for 1ms
untouched "$work/small.img" "$sum"
truncate -s 4M "$work/four.img"
quiet --sd "$work/four.img" --run-for 1ms
truncate -s 5G "$work/huge.img"
quiet --sd "$work/huge.img" --run-for 1ms
# A missing image is made; the same run with a bad size makes nothing.
expect 0 "" --sd "$work/new.img" --sd-size 8M --run-for 1ms
[ "$(stat -c %s "$work/new.img")" = 8388608 ] || { echo "FAIL: new.img not 8 MiB"; fail=1; }
[ -e "$work/new.img.new" ] && { echo "FAIL: left the file written aside"; fail=1; }
exit $fail
