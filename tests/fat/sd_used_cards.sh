#!/usr/bin/env bash
# Test files on used cards, judged by mtools and fsck.fat: a 40 GB SDHC card
# whose first free cluster lies past 4 GiB, and 4 GiB FAT32 cards (4 KiB
# clusters) with the first free cluster at 1.0, 1.5 and 3.5 GiB, FSInfo's
# next-free hint current or unknown. The microSD window (scenario
# used_card_file) saves the file without a watchdog reset; the file is where
# the free space was, byte for byte what the window wrote, the volume clean.
# Prints the simulated time each file took ("Подождите" to "Файл сохранен").
# Sparse images in a temporary folder (a few MB on disk each), removed after.
# Usage: sd_used_cards.sh BOARDSIM ENGINE [CASE-REGEX]
set -u
boardsim=$1
engine=$2
only=${3:-.}
here=$(dirname "$0")
. "$here/../peers/peer_lib.sh"
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root"
for tool in mdir mtype mkfs.fat fsck.fat sfdisk python3; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scn=$here/used_card_file.scn
# The same run cut where the window starts the file: its end is the file's start.
sed '/Файл сохранен/,$d' "$scn" >"$work/start.scn"

sim_time() {  # sim_time OUTPUT: the seconds of the closing status line
  sed -n 's/^boardsim: simulated time: \([0-9.]*\) s;.*/\1/p' "$1" | tail -n 1
}

# case NAME CARD_SIZE SPC USED HINT
case_run() {
  local name=$1 size=$2 spc=$3 used=$4 hint=$5
  [[ $name =~ $only ]] || return 0
  local img=$work/$name.img
  rm -f "$img"
  truncate -s "$size" "$img"
  echo 'start=2048, type=c' | sfdisk -q "$img" || fail "$name: sfdisk"
  local part_kib=$(($(stat -c %s "$img") / 1024 - 1024))
  mkfs.fat -F 32 -s "$spc" --offset 2048 "$img" "$part_kib" >/dev/null || fail "$name: mkfs.fat"
  python3 "$here/used_card.py" fill "$img" "$used" --hint "$hint" || fail "$name: used_card.py fill"
  read -r free_at _ < <(python3 "$here/used_card.py" first-free "$img")
  local args=(--strict --engine "$engine" boardcheck-func --sd "$img" --sd-type sdhc)
  cp --sparse=always "$img" "$work/copy.img"
  "$boardsim" "${args[@]/$img/$work/copy.img}" --script "$work/start.scn" >"$work/start.out" 2>&1 ||
    { cat "$work/start.out"; fail "$name: the window did not start the file"; }
  "$boardsim" "${args[@]}" --script "$scn" >"$work/out" 2>&1 || { cat "$work/out"; fail "$name: the scenario did not pass"; }
  local took
  took=$(python3 -c "print($(sim_time "$work/out") - $(sim_time "$work/start.out"))")
  grep -q "resets: none" "$work/out" || fail "$name: $(tail -n 1 "$work/out")"

  local files
  files=$(mdir -b -i "$img@@1M" ::KVR_FUNC) || fail "$name: mdir cannot list KVR_FUNC ($files)"
  [ "$(echo "$files" | wc -l)" -eq 1 ] || fail "$name: one file expected in KVR_FUNC: $files"
  mtype -i "$img@@1M" "$files" >"$work/file" || fail "$name: mtype cannot read $files"
  tr -d '\r' <"$work/file" >"$work/lines"
  [ "$(wc -l <"$work/lines")" -eq 14 ] && [ "$(sed -n 1p "$work/lines")" = "-------TEST FILE--------" ] &&
    [ "$(sed -n 14p "$work/lines")" = "----------End----------" ] || { cat "$work/file"; fail "$name: not the test file"; }
  grep -Eq '^21:1:[0-9]+ {10}[0-9]+\.[0-9]+ {3}76[01]$' "$work/lines" || fail "$name: no sample line"
  # The directory and the file went into the first free clusters, past the used ones.
  read -r now_free hint_after < <(python3 "$here/used_card.py" first-free "$img")
  [ "$now_free" -gt "$free_at" ] || fail "$name: nothing was allocated at $free_at (first free now $now_free)"
  python3 "$here/used_card.py" extract "$img" "$work/part.img"
  fsck.fat -n "$work/part.img" >"$work/fsck" 2>&1 || { cat "$work/fsck"; fail "$name: fsck.fat finds faults"; }
  printf '%s (%s): first free at %s bytes, file made in %.3f s simulated, FSInfo hint now cluster %s; clean\n' \
    "$name" "$engine" "$free_at" "$took" "$hint_after"
  rm -f "$img" "$work/copy.img" "$work/part.img"
}

case_run sdhc40g_past4g 40G 64 4.5G current
case_run sdhc40g_past4g_hint_unknown 40G 64 4.5G unknown
case_run fat32_4g_used1g 4G 8 1G current
case_run fat32_4g_used1_5g 4G 8 1.5G current
case_run fat32_4g_used3_5g 4G 8 3.5G current
case_run fat32_4g_used1g_hint_unknown 4G 8 1G unknown
case_run fat32_4g_used3_5g_hint_unknown 4G 8 3.5G unknown
echo "passed"
