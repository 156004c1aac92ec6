#!/usr/bin/env bash
# Start-up time from launch to the player window being shown (median of 10 runs) and the resident
# memory at idle, under Xvfb. Needs: xvfb xdotool time (apt-get install xvfb xdotool time).
#   bench/startup.sh [path/to/tunsel]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$root/build/release/app/tunsel}"
runtime="$(mktemp -d)"
trap 'kill "${xvfb:-0}" 2>/dev/null || true; rm -rf "$runtime"' EXIT

export DISPLAY=:77 XDG_RUNTIME_DIR="$runtime"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1

# xdotool's own --sync waits half a second between looks; look as often as it can answer instead,
# for at most ten seconds, and give up at once when the player has died.
wait_for_window() {
  local deadline=$((SECONDS + 10))
  until xdotool search --onlyvisible --name '^Zozuderu$' >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the player ended before its window was shown" >&2
      exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "no player window after 10 s" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
  done
}

times=()
for _ in $(seq 10); do
  start=$(date +%s%N)
  "$binary" >/dev/null 2>&1 &
  pid=$!
  wait_for_window
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "launch to window shown, 10 runs (ms): ${times[*]}"
echo "median: $(((sorted[4] + sorted[5]) / 2)) ms"

"$binary" >/dev/null 2>&1 &
pid=$!
wait_for_window
sleep 2
echo "resident at idle: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
kill "$pid"; wait "$pid" 2>/dev/null || true

/usr/bin/time -v timeout -s INT 3 "$binary" 2>&1 >/dev/null | grep -E 'Maximum resident' || true
