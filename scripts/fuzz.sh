#!/usr/bin/env bash
# Runs the fuzz harnesses longer than the test command's smoke runs:
#   scripts/fuzz.sh [SECONDS-EACH] [NAME...]     (default 300 s each, every harness)
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan), keeps each harness's
# growing corpus in build/fuzz/corpus/NAME and puts what it finds in
# build/fuzz/findings/NAME; prints a line per harness at the end: inputs run,
# inputs a second, coverage (edges and features), peak RSS and the findings kept.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
status=0
summary=()
while IFS=$'\t' read -r name harness corpus regressions max_len options; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  work=build/fuzz/corpus/$name
  findings=build/fuzz/findings/$name
  mkdir -p "$work" "$findings"
  dirs=("$work" "$corpus")
  [ -d "$regressions" ] && dirs+=("$regressions")
  echo "== $name: $seconds s"
  log=build/fuzz/findings/$name.log
  # shellcheck disable=SC2086  # options are separate flags
  if ! "$harness" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
      -print_final_stats=1 ${options//;/ } -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1; then
    status=1
    echo "$name: FOUND a fault; input in $findings (see $log)"
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  found=$(find "$findings" -type f | wc -l)
  rate="?"
  [[ $runs =~ ^[0-9]+$ ]] && rate=$((runs / seconds))
  summary+=("$name: $runs inputs in $seconds s ($rate a second), coverage $cov edges $ft features, peak RSS $rss MB, $found findings")
done < build/fuzz/fuzz_harnesses.txt
printf '%s\n' "${summary[@]}"
exit $status
