#!/usr/bin/env bash
# Start-up and memory, side by side in one run with the floor: launch to the mapped window for the
# player and for a bare Qt 6 Widgets window (bench/bare_window.cpp), alternating, each launch with a
# fresh home; then the resident memory of each at idle, where the player's goes (smaps), and the
# player's while it plays. Everything runs on a private Xvfb display, session bus and sound server
# (a PulseAudio null sink), as a desktop has them, so the user's own are never touched. Reports
# figures only; nothing here passes or fails on speed.
# Needs: xvfb dbus pulseaudio pulseaudio-utils sox lame, and a release build with the benchmarks
#   (scripts/run builds one; cmake --build build/release --target bare_window window_mapped).
#   bench/startup.sh [-n LAUNCHES] [-c OTHER] [path/to/tunsel]
#     -c  also launch OTHER (another build of the player, an older one say) in the same alternation
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
launches=20
other=
while getopts 'n:c:h' opt; do
  case "$opt" in
    n) launches=$OPTARG ;;
    c) other=$(realpath "$OPTARG") ;;
    h) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: $0 [-n LAUNCHES] [-c OTHER] [path/to/tunsel]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
binary="$(realpath "${1:-$root/build/release/app/tunsel}")"
tools="$root/build/release/bench"
bare="$tools/bare_window"
mapped="$tools/window_mapped"

fail() { echo "startup: $*" >&2; exit 1; }
[ -x "$binary" ] || fail "no player binary at $binary"
[ -z "$other" ] || [ -x "$other" ] || fail "no player binary at $other"
[ -x "$bare" ] && [ -x "$mapped" ] || fail "no $bare or $mapped: build the targets bare_window and window_mapped"
for tool in Xvfb dbus-daemon pulseaudio pactl lame; do
  command -v "$tool" >/dev/null || fail "$tool is missing (see the package list at the top of $0)"
done
[[ "$launches" =~ ^[0-9]+$ && "$launches" -gt 0 ]] || fail "-n wants a whole number"

work="$(mktemp -d)"
started=()
cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    wait "${started[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

export PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse-state"
export PULSE_SERVER="unix:$work/pulse/native" PULSE_CLIENTCONFIG="$work/client.conf"
unset WAYLAND_DISPLAY PULSE_SINK SDL_AUDIODRIVER TUNSEL_AUDIO QT_QPA_PLATFORM
mkdir -p -m 700 "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
wait_until 10 grep -q . "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
started+=($!)
wait_until 10 grep -q . "$work/bus" || fail "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS

cat >"$work/default.pa" <<EOF
load-module module-null-sink sink_name=bench
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink bench
EOF
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=no -n -F "$work/default.pa" \
  >"$work/pulse.log" 2>&1 &
started+=($!)
wait_until 10 pactl info || fail "the sound server did not answer"

# One launch with a home of its own: the milliseconds to the mapped window in $launched_ms, the pid in
# $launched.
launch() {
  local home answer
  home="$(mktemp -d -p "$work")"
  answer=$(cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home" "$mapped" Zozuderu "$@" 2>>"$work/launch.log") || fail "no window: $(tail -3 "$work/launch.log")"
  launched=${answer#* }
  launched_ms=${answer%% *}
}
finish() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

bare_times=() player_times=() other_times=() bare_rss=() player_rss=() other_rss=()
for _ in $(seq "$launches"); do
  launch "$bare"; bare_times+=("$launched_ms"); finish "$launched"
  launch "$binary"; player_times+=("$launched_ms"); finish "$launched"
  if [ -n "$other" ]; then
    launch "$other"; other_times+=("$launched_ms"); finish "$launched"
  fi
done
echo "launch to the mapped window, $launches launches each, alternating (ms):"
echo "  bare Qt window: ${bare_times[*]}"
echo "  tunsel:         ${player_times[*]}"
bm=$(median "${bare_times[@]}")
pm=$(median "${player_times[@]}")
echo "  median: bare $bm ms, tunsel $pm ms, ratio $(awk -v a="$pm" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')"
if [ -n "$other" ]; then
  om=$(median "${other_times[@]}")
  echo "  other ($other): ${other_times[*]}"
  echo "  median: other $om ms, ratio to bare $(awk -v a="$om" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')"
fi

# Idle: three seconds after the window is mapped.
for _ in 1 2 3; do
  launch "$bare"; pid=$launched; sleep 3; bare_rss+=("$(rss "$pid")"); finish "$pid"
  launch "$binary"; pid=$launched; sleep 3; player_rss+=("$(rss "$pid")")
  smaps="$work/smaps"
  cp "/proc/$pid/smaps" "$smaps"
  finish "$pid"
  if [ -n "$other" ]; then
    launch "$other"; pid=$launched; sleep 3; other_rss+=("$(rss "$pid")"); finish "$pid"
  fi
done
echo "resident at idle, 3 s after the window (kB): bare ${bare_rss[*]}, tunsel ${player_rss[*]}${other:+, other ${other_rss[*]}}"
echo "tunsel at idle, by mapping (kB of the last launch; shared-library pages count whole):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "") ? "[anonymous]" : $6 }
     /^Rss:/ { rss[name] += $2 }
     END {
       for (n in rss) {
         kind = n ~ /\.so/ ? "libraries" : n ~ /\/fonts\/|\.tt[fc]$|\.otf$/ ? "fonts" : n ~ /^\[heap\]$/ ? "heap" : n ~ /memfd:pulseaudio/ ? "sound server memory" : n ~ /^\[anonymous\]$/ ? "anonymous (thread stacks, Qt caches, images)" : "other"
         sum[kind] += rss[n]; total += rss[n]
       }
       for (k in sum) printf "  %-46s %6d\n", k, sum[k]
       printf "  %-46s %6d\n", "total", total
     }' "$smaps"
echo "  largest libraries:"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 } /^Rss:/ { if (name ~ /\.so/) rss[name] += $2 }
     END { for (n in rss) printf "    %6d %s\n", rss[n], n }' "$smaps" | sort -rn | head -12

# Playing: a 44.1 kHz MP3 ten seconds in.
if command -v sox >/dev/null; then
  sox -n -r 44100 -c 2 -b 16 -t wav - synth 60 sine 440 vol 0.3 2>/dev/null | lame --quiet - "$work/tone.mp3"
  launch "$binary" "$work/tone.mp3"; pid=$launched
  sleep 10
  echo "tunsel playing an MP3, 10 s after the window: $(rss "$pid") kB resident"
  finish "$pid"
  if [ -n "$other" ]; then
    launch "$other" "$work/tone.mp3"; pid=$launched
    sleep 10
    echo "other playing an MP3, 10 s after the window: $(rss "$pid") kB resident"
    finish "$pid"
  fi
else
  echo "(sox is missing: no figure while playing)"
fi
