#!/usr/bin/env bash
# Runs one xqj-ctl command many times against a fresh xqj-sim on a loopback
# port (or its pseudo-terminal) and counts the runs that did not exit 0, with
# their messages. Not part of the test run.
#
#   bench/ctl_repeat.sh [-n RUNS] [-b BUILD_DIR] [--serial] [--] COMMAND...
#   bench/ctl_repeat.sh -n 1000 -- lan get
#
# The timing options of the tests (40 ms read delay, 20 ms between poll
# cycles) apply unless COMMAND gives its own.
set -euo pipefail

runs=1000
build=build/debug
serial=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    --serial) serial=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || set -- send GET_ABS_POS

sim="$build/tools/sim/xqj-sim"
ctl="$build/tools/ctl/xqj-ctl"
[ -x "$sim" ] && [ -x "$ctl" ] || { echo "build $sim and $ctl first" >&2; exit 2; }

work=$(mktemp -d)
password=9E4B1D7A0C3F6285
simpid=
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  [ -n "$simpid" ] && wait "$simpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$serial" = 1 ]; then
  "$sim" --no-tcp --pty-link "$work/ports/COM5" --password "$password" >"$work/sim.txt" &
else
  "$sim" --tcp 127.0.0.1:0 --password "$password" >"$work/sim.txt" &
fi
simpid=$!

# The simulator prints its endpoints once it serves them; wait for that, 5 s at most.
for _ in $(seq 50); do
  grep -q '^\(tcp\|pty\) ' "$work/sim.txt" 2>/dev/null && break
  sleep 0.1
done
if [ "$serial" = 1 ]; then
  target=(--serial COM5 --ports "$work/ports")
else
  address=$(awk '/^tcp/ {print $2}' "$work/sim.txt")
  [ -n "$address" ] || { echo "xqj-sim did not start" >&2; exit 2; }
  target=(--tcp "$address")
fi

failed=0
: >"$work/reasons.txt"
started=$(date +%s)
for i in $(seq "$runs"); do
  if ! "$ctl" "${target[@]}" --password "$password" --read-delay 40 --response-time 20 \
      --handling-time 40 "$@" >/dev/null 2>"$work/err.txt"; then
    failed=$((failed + 1))
    cat "$work/err.txt" >>"$work/reasons.txt"
  fi
done
elapsed=$(($(date +%s) - started))

echo "xqj-ctl $*: $failed of $runs runs failed (${elapsed} s)"
sort "$work/reasons.txt" | uniq -c | sort -rn
