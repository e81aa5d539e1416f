#!/usr/bin/env bash
# The first start on a fresh checkout, as a new user types it: scripts/run.sh
# --run-for 1s builds boardsim and the programs only, says how far the build
# is while it runs, installs nothing for the tests (no browser-test packages,
# no test programs built) and ends with the run's status line.
set -u
src=$1
. "$(dirname "$0")/peer_lib.sh"
command -v git >/dev/null || skip "git is not installed"
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || skip "$src is not a git checkout"
work=$(mktemp -d /tmp/boardsim-fresh.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The checkout as it stands (tracked files, with their changes), nothing built or installed.
(cd "$src" && git ls-files -z | xargs -0 tar -cf - 2>/dev/null) | tar -xf - -C "$work" ||
  fail "cannot copy the checkout into $work"
start=$(date +%s%N)
(cd "$work" && CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} scripts/run.sh --run-for 1s) \
  >"$work/out" 2>&1 </dev/null
rc=$?
end=$(date +%s%N)
ms=$(((end - start) / 1000000))
echo "benchmark: first start on a fresh checkout: $((ms / 1000)).$(printf %03d $((ms % 1000))) s (scripts/run.sh --run-for 1s)"
cat "$work/out"
[ "$rc" -eq 0 ] || fail "scripts/run.sh --run-for 1s exited with $rc"
grep -q '^run.sh: step 1/3: Debian packages$' "$work/out" || fail "no progress line for the package step"
grep -Eq '^run.sh: step 3/3: build boardsim and the programs \(host\) \[[0-9]+/[0-9]+\]$' "$work/out" ||
  fail "no progress line with the build's step and count"
[ "$(grep -Ec '\[[0-9]+/[0-9]+\]$' "$work/out")" -ge 3 ] || fail "the build's progress was shown fewer than 3 times"
tail -n 1 "$work/out" | grep -q '^boardsim: simulated time: 1.000 s; resets: none; failures: none$' ||
  fail "the run's status line is not the last line"
[ ! -e "$work/tests/browser/node_modules" ] || fail "the run installed the browser test's packages"
grep -q puppeteer "$work/out" && fail "the run mentions the browser test's packages"
for built in boardsim boardcheck.so boardcheck-func.so pixelshow.so Ethernet.so arincloop.so; do
  [ -e "$work/build/host/bin/$built" ] || fail "build/host/bin/$built is not built"
done
for test_only in unit_tests excprobe.so lcdtext.so; do
  [ ! -e "$work/build/host/bin/$test_only" ] || fail "the run built $test_only, which only the tests use"
done
echo "PASSED: the first start built only what it runs, showed its progress and ended with the status line"
