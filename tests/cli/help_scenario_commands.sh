#!/usr/bin/env bash
# boardsim --help lists the scenario commands the runner accepts, each with its usage.
set -euo pipefail
boardsim=$1
help=$("$boardsim" --help)
list=$(printf '%s\n' "$help" | sed -n '/^scenario commands/,$p' | tail -n +2)
for want in 'wait TIME' 'arinc-send CH WORD' 'expect-arinc CH WORD|nothing [TIMEOUT]' 'expect-lcd-fill BYTE [TIMEOUT]' \
            'expect-lcd ROW "TEXT"' 'press BUTTON [TIME]'; do
  awk -v w="  $want" 'index($0, w) == 1 && (length($0) == length(w) || substr($0, length(w) + 1, 2) == "  ") { f = 1 } END { exit !f }' <<<"$list" || { echo "boardsim --help does not list: $want"; exit 1; }
done
echo "$(wc -l <<<"$list") scenario commands listed"
