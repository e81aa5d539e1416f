#!/usr/bin/env bash
# --uart1 stdio: stdin goes to UART1 once the firmware has it receiving (the
# first command, there from the start, is not lost to the start-up), the
# board's answers come out on stdout, and the end of stdin ends the input
# only: the run goes on to its end with exit status 0.
boardsim=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf 'connect\nhelp\nexit\nhelp\n' | "$boardsim" --uart1 stdio --run-for 8s >"$out" 2>/dev/null
rc=$?
want=$'hello: >help function!\r\n\r\n>goodbuy!\r\nsession is not exists!\r\n>'
[ $rc -eq 0 ] || { echo "FAILED: exit status $rc"; exit 1; }
if [ "$(cat "$out")" != "$want" ]; then
  echo "FAILED: stdout was:"; od -c "$out" | head -20; exit 1
fi
echo "stdout as expected"
