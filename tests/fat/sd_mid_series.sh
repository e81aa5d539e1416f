#!/usr/bin/env bash
# A test file made while the sampler is part-way through a series, read by
# mtools (scenario mid_series_files, the DS1339 started at 21:00:50): the
# first slots hold the new series, one second apart after the first file;
# the rest are the earlier series' slots as they were, so the sample taken
# at 21:01:00 reads 21:1:0 (plain numbers, as every field of the file).
# Usage: sd_mid_series.sh BOARDSIM ENGINE
set -u
boardsim=$1
engine=$2
here=$(dirname "$0")
. "$here/../peers/peer_lib.sh"
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root"
for tool in mdir mtype; do
  command -v $tool >/dev/null || skip "$tool is not installed (mtools; scripts/setup.sh installs it)"
done
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/state"
printf 'REGS 50 00 21 05 10 06 16 00 00 00 00 00 00 00 18 00 00\nSUBSECOND 0\n' >"$work/state/ds1339.txt"
"$boardsim" --strict --engine "$engine" boardcheck-func --state "$work/state" --script "$here/mid_series_files.scn" \
  >"$work/out" 2>&1 || { cat "$work/out"; fail "the scenario did not pass"; }
img="$work/state/sdcard.img@@1M"
mapfile -t files < <(mdir -b -i "$img" ::KVR_FUNC | sort)
[ "${#files[@]}" -eq 2 ] || fail "two files expected: ${files[*]}"
samples() { mtype -i "$img" "$1" | tr -d '\r' | sed -n 4,13p | cut -d' ' -f1; }
mapfile -t first < <(samples "${files[0]}")
mapfile -t second < <(samples "${files[1]}")
echo "${files[0]}: ${first[*]}"
echo "${files[1]}: ${second[*]}"
secs() { IFS=: read -r h m s <<<"$1"; echo $((h * 3600 + m * 60 + s)); }
for i in $(seq 1 9); do
  [ "$(secs "${first[$i]}")" -eq $(($(secs "${first[$((i - 1))]}") + 1)) ] || fail "first file: not one second apart"
done
[[ " ${first[*]} " == *" 21:1:0 "* ]] || fail "the first series has no sample at 21:01:00"
new=0
while [ "$new" -lt 10 ] && [ "$(secs "${second[$new]}")" -gt "$(secs "${first[9]}")" ]; do new=$((new + 1)); done
[ "$new" -ge 1 ] && [ "$new" -le 9 ] || fail "the second file is not part-way through a series ($new new samples)"
for i in $(seq 1 $((new - 1))); do
  [ "$(secs "${second[$i]}")" -eq $(($(secs "${second[$((i - 1))]}") + 1)) ] || fail "second file: new slots not one second apart"
done
for i in $(seq "$new" 9); do
  [ "${second[$i]}" = "${first[$i]}" ] || fail "slot $i of the second file is ${second[$i]}, the first series had ${first[$i]}"
done
echo "passed: $new new samples, slots $new-9 from the series before"
