#!/usr/bin/env bash
# mtools and fsck.fat on the card image after the microSD window made its
# test file (scenario func_microsd_file): one file KVR_FUNC/TESTmmss.LOG,
# named after the DS1339 time it was made at, with the ten samples of the
# sampler one DS1339 second apart, the pressure following the sensor.
# Usage: sd_file_mtools.sh BOARDSIM ENGINE SCENARIO
set -u
boardsim=$1
engine=$2
scenario=$3
. "$(dirname "$0")/peer_lib.sh"
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root"
for tool in mdir mtype; do
  command -v $tool >/dev/null || skip "$tool is not installed (mtools; scripts/setup.sh installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$boardsim" --strict --engine "$engine" boardcheck-func --state "$work/state" --script "$scenario" \
  >"$work/out" 2>&1 || { cat "$work/out"; fail "the scenario did not pass"; }
img="$work/state/sdcard.img@@1M"
export MTOOLS_SKIP_CHECK=1

files=$(mdir -b -i "$img" ::KVR_FUNC) || fail "mdir cannot list KVR_FUNC: $files"
echo "KVR_FUNC holds: $files"
[ "$(echo "$files" | wc -l)" -eq 1 ] || fail "one file expected (the second try failed on the card)"
name=${files##*/}
[[ $name =~ ^TEST01([0-5][0-9])\.LOG$ ]] || fail "name $name: not TEST01ss.LOG (made at 21:01:ss)"
made_sec=$((10#${BASH_REMATCH[1]}))

mtype -i "$img" "::KVR_FUNC/$name" >"$work/file" || fail "mtype cannot read $name"
cat "$work/file"
# Every line ends in CR LF; 14 lines, nothing after the last.
[ "$(tail -c 2 "$work/file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the file does not end in CR LF"
tr -d '\r' <"$work/file" >"$work/lines"
[ "$(wc -l <"$work/lines")" -eq 14 ] || fail "14 lines expected"
[ "$(grep -c $'\r$' "$work/file")" -eq 14 ] || fail "a line without CR"
expect_line() {
  [ "$(sed -n "$1p" "$work/lines")" = "$2" ] || fail "line $1 is '$(sed -n "$1p" "$work/lines")', not '$2'"
}
expect_line 1 "-------TEST FILE--------"
expect_line 2 "Date:10.6.16"
expect_line 3 "Time(ds1339)   Temper.  Pressure"
expect_line 14 "----------End----------"

# The samples: h:m:s, ten spaces, temperature reading as N.N, three spaces,
# mmHg. 101325 Pa is 760 mmHg, the 90000 Pa set half-way 675 mmHg.
prev=-1
first_p=
last_p=
temps=
for n in $(seq 4 13); do
  line=$(sed -n "${n}p" "$work/lines")
  [[ $line =~ ^([0-9]+):([0-9]+):([0-9]+)\ {10}([0-9]+\.[0-9]+)\ {3}([0-9]+)$ ]] || fail "sample line $n: '$line'"
  h=${BASH_REMATCH[1]} m=${BASH_REMATCH[2]} s=${BASH_REMATCH[3]}
  [ "$h" = 21 ] && [ "$m" = 1 ] || fail "sample line $n: not taken at 21:01 ('$line')"
  [ "$prev" -lt 0 ] || [ "$s" -eq $((prev + 1)) ] || fail "sample line $n: not one second after the one before"
  prev=$s
  temps="$temps ${BASH_REMATCH[4]}"
  [ -n "$first_p" ] || first_p=${BASH_REMATCH[5]}
  [ -z "$last_p" ] || [ "${BASH_REMATCH[5]}" -le "$last_p" ] || fail "the pressure went back up at line $n"
  last_p=${BASH_REMATCH[5]}
done
[ "$first_p" -ge 759 ] && [ "$first_p" -le 761 ] || fail "first pressure $first_p mmHg, not about 760"
[ "$last_p" -ge 674 ] && [ "$last_p" -le 676 ] || fail "last pressure $last_p mmHg, not about 675"
[ "$(echo $temps | tr ' ' '\n' | sort -u | wc -l)" -eq 1 ] || fail "the temperature did not change, its readings did:$temps"
[ "$made_sec" -gt "$prev" ] || fail "file made at second $made_sec, before the last sample ($prev)"

if command -v fsck.fat >/dev/null; then
  dd if="$work/state/sdcard.img" of="$work/part" bs=1M skip=1 status=none
  fsck.fat -n "$work/part" >"$work/fsck" 2>&1 || { cat "$work/fsck"; fail "fsck.fat finds faults"; }
else
  echo "fsck.fat is not installed: the volume check is left out"
fi
echo "passed: $name, ten samples 21:01:$((prev - 9))..21:01:$prev"
