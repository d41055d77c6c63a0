#!/bin/sh
# Runs Golly on a script under a virtual X display of its own, whose number
# Xvfb picks and reports itself, so that tests running at once never race for
# one; Golly's settings go into the temporary HOME the caller gives. With KEY
# and FILE, presses KEY in Golly once FILE is there. Golly gets 40 seconds,
# within the tests' time limit.
#   run-golly.sh SCRIPT [KEY FILE]
set -eu
script=$1
key=${2:-}
when=${3:-}
numbers=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$numbers"' EXIT
for _ in $(seq 100); do
  [ -s "$numbers" ] && break
  sleep 0.1
done
[ -s "$numbers" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$numbers")
if [ -n "$key" ]; then
  (for _ in $(seq 300); do
     if [ -e "$when" ]; then
       xdotool key "$key"
       break
     fi
     sleep 0.1
   done) &
fi
timeout 40 /usr/games/golly "$script" 2>&1 | grep -v 'Debug:' || true
