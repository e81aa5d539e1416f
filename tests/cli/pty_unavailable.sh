#!/usr/bin/env bash
# boardsim --uart1 pty where no pseudo-terminal can be made: one line saying
# why and what to do, exit status 2. The pseudo-terminal multiplexer is
# replaced by /dev/null in a mount namespace of the test's own, so the
# failure does not depend on the descriptors the test inherits.
boardsim=$1
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root for a mount namespace (unshare --mount)"; exit 77; fi
command -v unshare >/dev/null || { echo "skipped: unshare (util-linux) is not installed"; exit 77; }
unshare --mount true 2>/dev/null || { echo "skipped: no mount namespace can be made here"; exit 77; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
unshare --mount bash -c 'mount --bind /dev/null /dev/ptmx && exec "$0" --uart1 pty --run-for 10ms' "$boardsim" \
  2>"$err" >/dev/null
rc=$?
cat "$err"
[ $rc -eq 2 ] || { echo "FAILED: exit status $rc, expected 2"; exit 1; }
[ "$(wc -l <"$err")" -eq 1 ] || { echo "FAILED: expected one line"; exit 1; }
grep -q "^boardsim: cannot .* pseudo-terminal for --uart1 pty: .*use --uart1 stdio$" "$err" ||
  { echo "FAILED: the line does not say why and what to do"; exit 1; }
