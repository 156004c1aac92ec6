#!/usr/bin/env bash
# Runs bench/lock_bench (release build) against a private PulseAudio server with a null sink, so the
# desktop's own sound is never touched. Figures only.
# Needs: pulseaudio pulseaudio-utils.   bench/lockhold.sh [path/to/lock_bench]
set -euo pipefail
bench="${1:-$(dirname "$0")/../build/release/bench/lock_bench}"
work="$(mktemp -d /tmp/tunsel-lockhold-XXXXXX)"
chmod 700 "$work"
server=
recorder=
cleanup() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export PULSE_SERVER="unix:$work/native" PULSE_RUNTIME_PATH="$work/runtime" PULSE_STATE_PATH="$work/state"
export PULSE_CLIENTCONFIG="$work/client.conf" TUNSEL_AUDIO=pulse
unset SDL_AUDIODRIVER
mkdir -m 700 "$work/runtime"
echo "autospawn = no" >"$work/client.conf"
cat >"$work/default.pa" <<PA
load-module module-null-sink sink_name=bench rate=44100
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
set-default-sink bench
PA
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=no -n -F "$work/default.pa" \
  >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
# A recorder that wants little latency keeps the null sink's as a sound card's would be.
parec -d bench.monitor --latency-msec=10 >/dev/null &
recorder=$!
sleep 2
"$bench"
