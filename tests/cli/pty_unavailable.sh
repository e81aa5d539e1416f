#!/usr/bin/env bash
# boardsim --uart1 pty with no file descriptor left for the pseudo-terminal:
# one line saying why, exit status 2. The limit that leaves the program room
# to load but none for the pseudo-terminal depends on the machine, so the
# lowest few limits are tried until one reaches that point.
boardsim=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for n in $(seq 4 16); do
  (ulimit -n "$n"; exec "$boardsim" --uart1 pty --run-for 10ms) 2>"$err" >/dev/null
  rc=$?
  if grep -q "pseudo-terminal for --uart1 pty" "$err"; then
    cat "$err"
    [ $rc -eq 2 ] || { echo "FAILED: exit status $rc, expected 2"; exit 1; }
    [ "$(wc -l <"$err")" -eq 1 ] || { echo "FAILED: expected one line"; exit 1; }
    grep -q "^boardsim: cannot .* pseudo-terminal for --uart1 pty: .*use --uart1 stdio$" "$err" ||
      { echo "FAILED: the line does not say why and what to do"; exit 1; }
    exit 0
  fi
  if [ $rc -eq 0 ]; then
    echo "FAILED: the pseudo-terminal was made with $n descriptors before any limit made it fail"
    exit 1
  fi
done
echo "FAILED: no descriptor limit reached the pseudo-terminal"
cat "$err"
exit 1
