#!/usr/bin/env bash
# What playing costs the machine: CPU of the player and of the sound server that mixes for it, as a
# percentage of one core, plus context switches per second of every thread, while a 10-minute MP3 plays,
# a 10-minute FLAC plays (also with all ten equalizer bands at +3 dB), the MP3 is paused, and the player
# sits with nothing loaded. Runs everything on a
# private Xvfb display and a private sound server feeding a null sink (PulseAudio, or with -S pipewire
# PipeWire with pipewire-pulse and WirePlumber, all three counted as the server), so the desktop's own
# sound setup is never touched. Reports figures only; nothing here passes or fails on speed.
# Needs: pulseaudio pulseaudio-utils xvfb xdotool sox lame flac
#   (apt-get install pulseaudio pulseaudio-utils xvfb xdotool sox lame flac); audacious for -a.
#   bench/playcost.sh [-w SECONDS] [-s SECONDS] [-c CASES] [-t DIR] [-o OUTPUT] [-p CPU] [-S SERVER] [-a] [path/to/tunsel]
#     -w  measuring window per case (default 60)
#     -s  settling time after the start, before the window opens (default 5)
#     -c  comma-separated cases among mp3,flac,flac-eq,paused,idle (default all five)
#     -t  folder for the test tracks, kept and reused across runs (default: made afresh, then removed)
#     -o  the player's sound output: pulse (its own libpulse stream, the default on a desktop) or sdl
#         (SDL's PulseAudio driver)
#     -p  pin the sound server and the players to this one CPU (taskset), so that each wake-up's cost is
#         not spread over cores; unpinned by default
#     -S  the sound server: pulseaudio (default) or pipewire (needs pipewire pipewire-pulse wireplumber)
#     -a  also measure Audacious (audacious -H) playing the same MP3 and FLAC, for comparison
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
window=60
settle=5
cases=mp3,flac,flac-eq,paused,idle
tracks=
audacious=0
output=pulse
pin=()
server=pulseaudio
while getopts 'w:s:c:t:o:p:S:ah' opt; do
  case "$opt" in
    w) window=$OPTARG ;;
    s) settle=$OPTARG ;;
    c) cases=$OPTARG ;;
    t) tracks=$OPTARG ;;
    o) output=$OPTARG ;;
    p) pin=(taskset -c "$OPTARG") ;;
    S) server=$OPTARG ;;
    a) audacious=1 ;;
    h) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: $0 [-w SECONDS] [-s SECONDS] [-c CASES] [-t DIR] [-o pulse|sdl] [-p CPU] [-S pulseaudio|pipewire] [-a] [path/to/tunsel]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
binary="$(realpath "${1:-$root/build/release/app/tunsel}")"

fail() { echo "playcost: $*" >&2; exit 1; }
[ -x "$binary" ] || fail "no player binary at $binary"
for tool in Xvfb pulseaudio pactl xdotool sox lame flac; do
  command -v "$tool" >/dev/null || fail "$tool is missing (see the package list at the top of $0)"
done
[ "$audacious" -eq 0 ] || command -v audacious >/dev/null || fail "-a needs audacious (apt-get install audacious)"
[[ "$window" =~ ^[0-9]+$ && "$window" -gt 0 ]] || fail "-w wants a whole number of seconds"
[[ "$settle" =~ ^[0-9]+$ ]] || fail "-s wants a whole number of seconds"

work="$(mktemp -d)"
started=() # every process this script starts, stopped in reverse order on the way out

stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    stop_pid "${started[i]}"
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a command every tenth of a second until it succeeds or the deadline (seconds) passes.
wait_until() {
  local deadline=$1
  shift
  local end=$((SECONDS + deadline))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Nothing started from here may find the user's own X server, sound server or settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse-state"
export PULSE_SERVER="unix:$work/pulse/native" PULSE_CLIENTCONFIG="$work/client.conf"
case "$output" in
  pulse) export TUNSEL_AUDIO=pulse; unset SDL_AUDIODRIVER ;;
  sdl) export TUNSEL_AUDIO=sdl SDL_AUDIODRIVER=pulseaudio ;;
  *) fail "-o takes pulse or sdl, not $output" ;;
esac
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PULSE_SINK
mkdir -p "$HOME" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
chmod 700 "$work" "$PULSE_RUNTIME_PATH"

# -displayfd lets Xvfb pick a free display itself instead of guessing one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
wait_until 10 grep -q . "$work/display" || fail "Xvfb did not start within 10 s: $(tail -3 "$work/xvfb.log")"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY

monitor=bench.monitor
case "$server" in
  pulseaudio)
    cat >"$work/default.pa" <<EOF
load-module module-null-sink sink_name=bench sink_properties=device.description=bench
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink bench
EOF
    echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
    "${pin[@]}" pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=no -n -F "$work/default.pa" \
      --log-target=stderr --log-level=info >"$work/pulse.log" 2>&1 &
    servers=($!)
    started+=($!)
    ;;
  pipewire)
    for tool in pipewire pipewire-pulse wireplumber; do
      command -v "$tool" >/dev/null || fail "-S pipewire needs $tool (apt-get install pipewire pipewire-pulse wireplumber)"
    done
    # PipeWire puts its own socket in the runtime folder, and pipewire-pulse its PulseAudio socket in
    # PULSE_RUNTIME_PATH, where PULSE_SERVER already points. With no sound card WirePlumber makes a
    # null sink.
    export XDG_RUNTIME_DIR="$work/pw-runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    # WirePlumber needs a session bus; the players are kept off it, as with PulseAudio.
    dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
    started+=($!)
    wait_until 10 grep -q . "$work/bus" || fail "dbus-daemon did not start within 10 s"
    servers=()
    for daemon in pipewire wireplumber pipewire-pulse; do
      DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")" "${pin[@]}" "$daemon" >"$work/$daemon.log" 2>&1 &
      servers+=($!)
      started+=($!)
      sleep 1
    done
    : >"$work/pulse.log"
    monitor=@DEFAULT_MONITOR@
    ;;
  *) fail "-S takes pulseaudio or pipewire, not $server" ;;
esac
pulse=${servers[0]}
wait_until 10 pactl info || fail "the sound server did not answer within 10 s: $(tail -3 "$work/pulse.log")"

# A sine on the left and pink noise on the right: the noise keeps the FLAC decoder from having an
# unrealistically easy time predicting the signal.
if [ -z "$tracks" ]; then
  tracks="$work/tracks"
fi
mkdir -p "$tracks"
# Raw samples through the pipe: a WAV header written to a pipe cannot give the length.
tone() { sox -V1 -n -r 44100 -c 2 -b 16 -e signed -L -t raw - synth 600 sine 440 pinknoise gain -6; }

if [ ! -s "$tracks/tone.mp3" ]; then
  echo "making a 10-minute MP3..."
  tone | lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -b 192 - "$tracks/tone.mp3.part"
  mv "$tracks/tone.mp3.part" "$tracks/tone.mp3"
fi
if [ ! -s "$tracks/tone.flac" ]; then
  echo "making a 10-minute FLAC..."
  tone | flac --silent --force --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
    --sample-rate=44100 -o "$tracks/tone.flac.part" -
  mv "$tracks/tone.flac.part" "$tracks/tone.flac"
fi

# One line per thread: tid, nanoseconds on a CPU, voluntary and involuntary switches, name. The name is
# last because it may hold spaces. schedstat counts exact run time, where a thread that wakes hundreds of
# times a second for microseconds would be poorly seen by the tick-sampled times in stat.
threads() {
  local pid=$1 t stat comm sched
  for t in /proc/"$pid"/task/*; do
    { read -r stat <"$t/stat" && read -r comm <"$t/comm"; } 2>/dev/null || continue
    sched=$(cat "$t/schedstat" 2>/dev/null) || sched=
    awk -v tid="${t##*/}" -v stat="${stat##*) }" -v sched="$sched" -v comm="$comm" -v hz="$hz" '
      /^voluntary_ctxt_switches/ { v = $2 }
      /^nonvoluntary_ctxt_switches/ { n = $2 }
      END {
        split(stat, f, " ")
        ns = sched != "" ? sched + 0 : (f[12] + f[13]) * 1e9 / hz
        printf "%s %.0f %s %s %s\n", tid, ns, v, n, comm
      }' "$t/status" 2>/dev/null || true
  done
}

# The whole process's ticks, which unlike the sum over threads also count threads that have ended.
ticks() {
  local stat fields
  read -r stat <"/proc/$1/stat" || return 1
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

# Format, buffering and corked state of every stream the sound server is playing.
streams() {
  pactl list sink-inputs 2>/dev/null | awk '
    /^Sink Input #/ { if (n) print line; n++; line = "    stream " $3 }
    /application.name =/ { sub(/^[^=]*= /, ""); gsub(/"/, ""); line = line " " $0 }
    /application.process.id =/ { sub(/^[^=]*= /, ""); gsub(/"/, ""); line = line " pid " $0 }
    /: [a-z0-9]+ [0-9]+ch [0-9]+Hz$/ { sub(/^[^:]*: /, ""); line = line ", " $0 } # e.g. float32le 2ch 44100Hz
    /Corked:/ { line = line ", corked " $2 }
    /Buffer Latency:/ { line = line sprintf(", buffer %.1f ms", $3 / 1000) }
    /Sink Latency:/ { line = line sprintf(", sink %.1f ms", $3 / 1000) }
    END { if (n) print line; else print "    no stream open on the sound server" }'
  pactl list short sinks 2>/dev/null | awk '{ print "    sink " $2 ": " $NF }'
}

# The same over every process of the sound server.
server_ticks() {
  local pid sum=0
  for pid in "${servers[@]}"; do sum=$((sum + $(ticks "$pid"))); done
  echo "$sum"
}
server_threads() {
  local pid
  for pid in "${servers[@]}"; do threads "$pid"; done
}

hz=$(getconf CLK_TCK)
summary=()

# Samples the player and the sound server over the window and prints the figures for one case.
measure() {
  local label=$1 pid=$2
  local before_p before_s after_p after_s t0 t1 elapsed
  streams
  threads "$pid" >"$work/before.threads"
  server_threads >"$work/before.pulse"
  before_p=$(ticks "$pid") || fail "$label: the player ended before the window opened"
  before_s=$(server_ticks)
  t0=$EPOCHREALTIME
  sleep "$window"
  after_p=$(ticks "$pid") || fail "$label: the player ended during the window"
  after_s=$(server_ticks)
  t1=$EPOCHREALTIME
  threads "$pid" >"$work/after.threads"
  server_threads >"$work/after.pulse"
  elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  # Other work on the machine shows up as involuntary switches and a noisier figure; say how busy it was.
  echo "    load average at the end of the window: $(cut -d' ' -f1-3 /proc/loadavg)"

  # shellcheck disable=SC2016 # an awk program, expanded by awk
  local rates='
    NR == FNR { cpu[$1] = $2; vol[$1] = $3; inv[$1] = $4; next }
    ($1 in cpu) {
      name = $5; for (i = 6; i <= NF; i++) name = name " " $i
      if ($1 == pid) name = name " (main)"
      c = 100 * ($2 - cpu[$1]) / 1e9 / t
      printf "%012.4f\t    %-8s %-22s %6.2f%% %9.1f %9.1f\n", c, $1, name, c, ($3 - vol[$1]) / t, ($4 - inv[$1]) / t
      sv += $3 - vol[$1]; si += $4 - inv[$1]
    }
    END { printf "    %-31s %7s %9.1f %9.1f\n", "all threads", "", sv / t, si / t > "/dev/stderr" }'
  echo "  player threads, over ${elapsed} s:  tid  name  CPU  voluntary/s  involuntary/s"
  awk -v t="$elapsed" -v pid="$pid" "$rates" "$work/before.threads" "$work/after.threads" \
    2>"$work/total" | sort -rn | cut -f2-
  cat "$work/total"
  echo "  sound server threads:"
  awk -v t="$elapsed" -v pid="$pulse" "$rates" "$work/before.pulse" "$work/after.pulse" \
    2>"$work/server-total" | sort -rn | cut -f2-
  cat "$work/server-total"

  local player server switches
  player=$(awk -v a="$before_p" -v b="$after_p" -v hz="$hz" -v t="$elapsed" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / t }')
  server=$(awk -v a="$before_s" -v b="$after_s" -v hz="$hz" -v t="$elapsed" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / t }')
  switches=$(awk '{ printf "%.0f", $3 + $4 }' "$work/total")
  echo "  player ${player}%  sound server ${server}%  sum $(awk -v a="$player" -v b="$server" 'BEGIN { printf "%.2f", a + b }')%  (of one core)"
  summary+=("$(printf '%-16s %8s%% %8s%% %8s%% %10s' "$label" "$player" "$server" \
    "$(awk -v a="$player" -v b="$server" 'BEGIN { printf "%.2f", a + b }')" "$switches")")
}

player_stream() { pactl list sink-inputs | grep -q "application.process.id = \"$1\""; }
window_shown() { xdotool search --onlyvisible --pid "$1"; }

# Loudest sample reaching the sink over half a second, read from its monitor before the window opens
# (the recording stream would add to the server's work): tells a playing case from a silent one.
heard() {
  local peak
  peak=$({ timeout 3 parec --raw -d "$monitor" --format=float32le --rate=44100 --channels=2 2>/dev/null || true; } |
    head -c 176400 | sox -t raw -r 44100 -e floating-point -b 32 -c 2 - -n stat 2>&1 |
    awk '/Maximum amplitude/ { print $3 }')
  echo "    heard at the sink: peak ${peak:-unknown}$(awk -v p="${peak:-1}" 'BEGIN { if (p < 0.0001) print " (silence)" }')"
}

# How the server sized the buffers of the streams opened since the log had $1 lines: the client's
# tlength and minreq decide how often both sides wake.
negotiated() {
  tail -n +"$(($1 + 1))" "$work/pulse.log" | sed -n 's/.*protocol-native.c: \(Requested tlength.*\|Final latency.*\)/    server: \1/p'
}

# Starts a program in its own runtime folder (the player allows one copy per folder) and waits for it.
launch() {
  local name=$1
  shift
  mkdir -p -m 700 "$work/run-$name"
  (cd "$work/run-$name" && XDG_RUNTIME_DIR="$work/run-$name" exec "${pin[@]}" "$@" >"$work/$name.log" 2>&1) &
  started+=($!)
  last=$!
}

run_player() {
  local label=$1 track=${2:-}
  echo
  echo "== $label: ${binary##*/}${track:+ ${track##*/}}"
  local lines
  lines=$(wc -l <"$work/pulse.log")
  launch "$label" "$binary" ${track:+"$track"}
  local pid=$last
  wait_until 10 window_shown "$pid" || fail "$label: no window within 10 s: $(tail -3 "$work/$label.log")"
  if [ -n "$track" ]; then
    wait_until 10 player_stream "$pid" || fail "$label: no sound reached the server within 10 s"
  fi
  if [ "$label" = paused ]; then
    sleep 1
    # Without a window manager nobody gives the window focus, so give it before pressing the key.
    timeout 5 xdotool windowfocus --sync "$(xdotool search --onlyvisible --pid "$pid" | head -1)" key space ||
      fail "$label: could not press Space in the player window"
  fi
  sleep "$settle"
  negotiated "$lines"
  heard
  measure "$label" "$pid"
  if [ "$label" = paused ]; then
    # A player may let the sound device go while paused: Space again must bring the sound back.
    local resumed=$EPOCHREALTIME
    timeout 5 xdotool windowfocus --sync "$(xdotool search --onlyvisible --pid "$pid" | head -1)" key space ||
      fail "$label: could not press Space in the player window to resume"
    if wait_until 10 player_stream "$pid"; then
      echo "  resumed: a stream on the server $(awk -v a="$resumed" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s after Space"
      sleep 1
      heard
    else
      echo "  resumed: no stream reached the server within 10 s of Space"
    fi
  fi
  said "$label"
  stop_pid "$pid"
}

# Whatever the program printed (its standard output and error) while it ran.
said() {
  if [ -s "$work/$1.log" ]; then
    echo "  printed by the program:"
    head -20 "$work/$1.log" | sed 's/^/    | /'
  fi
}

run_audacious() {
  local label=$1 track=$2
  echo
  echo "== $label: audacious -H ${track##*/}"
  local lines
  lines=$(wc -l <"$work/pulse.log")
  launch "$label" audacious -H "$track"
  local pid=$last
  wait_until 10 player_stream "$pid" || fail "$label: no sound from audacious within 10 s: $(tail -3 "$work/$label.log")"
  sleep "$settle"
  negotiated "$lines"
  heard
  measure "$label" "$pid"
  said "$label"
  stop_pid "$pid"
}

echo "window ${window} s after ${settle} s settling; CPU in % of one core; display $DISPLAY; server $server; ${pin[*]:-unpinned}"
for c in ${cases//,/ }; do
  case "$c" in
    mp3) run_player mp3 "$tracks/tone.mp3" ;;
    flac) run_player flac "$tracks/tone.flac" ;;
    flac-eq)
      # A copy of the player keeps its settings beside itself: ten bands at +3 dB for it alone.
      mkdir -p "$work/eq"
      cp "$binary" "$work/eq/"
      { printf '[TrackBars]\r\n'; for i in $(seq 0 9); do printf 'Position%d=-3\r\n' "$i"; done; } >"$work/eq/Settings.ini"
      binary_was=$binary
      binary="$work/eq/${binary##*/}"
      run_player flac-eq "$tracks/tone.flac"
      binary=$binary_was
      ;;
    paused) run_player paused "$tracks/tone.mp3" ;;
    idle) run_player idle ;;
    *) fail "unknown case $c (mp3, flac, flac-eq, paused, idle)" ;;
  esac
done
if [ "$audacious" -eq 1 ]; then
  run_audacious audacious-mp3 "$tracks/tone.mp3"
  run_audacious audacious-flac "$tracks/tone.flac"
fi

echo
printf '%-16s %9s %9s %9s %10s\n' case player server sum 'switches/s'
printf '%s\n' "${summary[@]}"
