#!/usr/bin/env bash
# Installs the Debian packages a task needs, when missing.
#   scripts/setup.sh [all]   everything: both builds, every test and every README recipe, and the browser
#                            test's DevTools client (npm ci in tests/browser)
#   scripts/setup.sh run     building and running boardsim on the host engine (scripts/run.sh)
#   scripts/setup.sh arm     the ARM images too (scripts/run.sh --engine arm ...)
set -euo pipefail
task=${1:-all}
run_packages=(cmake ninja-build g++ make pkg-config libpng-dev libunicorn-dev libcivetweb-dev nlohmann-json3-dev)
arm_packages=(gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib binutils-arm-none-eabi)
# The tests and the recipes: GoogleTest; gdb-multiarch; socat, picocom and tmux on the UART and the live view;
# mtools, fsck.fat (dosfstools), fdisk and losetup (mount) on the SD image; sigrok-cli on the VCD; tshark,
# ping, arping and ip on the Ethernet; git for the fresh-checkout test; nodejs, npm and chromium for the page;
# clang for the fuzzers.
test_packages=(
  libgtest-dev libgmock-dev gdb-multiarch
  socat picocom tmux mtools dosfstools fdisk mount sigrok-cli
  tshark iputils-ping iputils-arping iproute2 python3 git
  nodejs chromium
  clang libclang-rt-dev
)
case "$task" in
  run) packages=("${run_packages[@]}") ;;
  arm) packages=("${run_packages[@]}" "${arm_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${arm_packages[@]}" "${test_packages[@]}") ;;
  *) echo "setup: unknown task \"$task\"; accepted: all, run, arm" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm comes with some builds of nodejs, as its own package with Debian's.
[ "$task" = all ] && ! command -v npm >/dev/null && missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
    command -v sudo >/dev/null || { echo "setup: run as root or install: ${missing[*]}" >&2; exit 1; }
  else
    SUDO=
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$task" = all ] || exit 0
# The browser test's DevTools client, puppeteer-core (pinned by its lock file); it drives Debian's chromium.
browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if [ ! -d "$browser_tests/node_modules/puppeteer-core" ]; then
  echo "setup: installing puppeteer-core for the browser test"
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    echo "setup: npm ci failed in tests/browser; the browser test will be skipped"
fi
