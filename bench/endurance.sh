#!/usr/bin/env bash
# A long day of use: the release build plays a folder of short and long tracks in a loop for a given
# time, under a steady storm of commands from the keyboard (Space, Return, Escape, Ctrl+N, Ctrl+P),
# the session bus (play, pause, next, previous, seek, volume, loop) and second starts that hand a file
# over, with the equalizer moved now and then. Each interval it records the player's resident memory,
# open files, threads and CPU, and at the end prints them as a table, draws them into a PNG beside it,
# sends SIGTERM and checks that every entry the player held was saved. Runs on a private Xvfb display
# with a window manager, a private PulseAudio (null sink) and a private session bus, so the desktop's
# own are never touched. Reports figures; the only verdicts are the saved entries and the answers.
# Needs: xvfb openbox xdotool pulseaudio pulseaudio-utils dbus-daemon playerctl sox lame flac python3
#   bench/endurance.sh [-d SECONDS] [-i SECONDS] [-o DIR] [path/to/tunsel]
#     -d  how long to run (default 3600)
#     -i  sampling interval (default 60)
#     -o  where the table (endurance.txt), the samples (endurance.csv) and the plot (endurance.png) go
#         (default bench/results)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
duration=3600
interval=60
out="$root/bench/results"
while getopts 'd:i:o:h' opt; do
  case "$opt" in
    d) duration=$OPTARG ;;
    i) interval=$OPTARG ;;
    o) out=$OPTARG ;;
    h) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: $0 [-d SECONDS] [-i SECONDS] [-o DIR] [path/to/tunsel]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
binary="$(realpath "${1:-$root/build/release/app/tunsel}")"

fail() { echo "endurance: $*" >&2; exit 1; }
[ -x "$binary" ] || fail "no player binary at $binary"
for tool in Xvfb openbox xdotool pulseaudio pactl dbus-daemon playerctl sox lame flac python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (see the package list at the top of $0)"
done
[[ "$duration" =~ ^[0-9]+$ && "$interval" =~ ^[0-9]+$ && "$interval" -gt 0 ]] || fail "-d and -i want whole seconds"
mkdir -p "$out"
out="$(realpath "$out")"

work="$(mktemp -d)"
started=()
stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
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

wait_until() {
  local deadline=$1
  shift
  local end=$((SECONDS + deadline))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
export PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse-state"
export PULSE_SERVER="unix:$work/pulse/native" PULSE_CLIENTCONFIG="$work/client.conf"
export TUNSEL_AUDIO=pulse QT_LOGGING_RULES="tunsel.instance.debug=true"
unset SDL_AUDIODRIVER WAYLAND_DISPLAY PULSE_SINK QT_QPA_PLATFORM
mkdir -p "$HOME" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$XDG_RUNTIME_DIR"
chmod 700 "$work" "$PULSE_RUNTIME_PATH" "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
wait_until 10 grep -q . "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
started+=($!)

cat >"$work/default.pa" <<EOF
load-module module-null-sink sink_name=bench
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink bench
EOF
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=no -n -F "$work/default.pa" \
  >"$work/pulse.log" 2>&1 &
started+=($!)
wait_until 10 pactl info || fail "PulseAudio did not start: $(tail -3 "$work/pulse.log")"

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
started+=($!)
wait_until 10 grep -q . "$work/bus" || fail "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS

# Short and long tracks, MP3 and FLAC, and files to hand over one by one (each new to the playlist).
music="$work/music"
mkdir -p "$music/handed"
make_track() { # name seconds frequency
  sox -q -n -r 44100 -c 2 -b 16 "$work/$1.wav" synth "$2" sine "$3" vol 0.3
  case "$1" in
    *mp3) lame --silent -V 4 "$work/$1.wav" "$music/$1.mp3" ;;
    *) flac --silent -o "$music/$1.flac" "$work/$1.wav" ;;
  esac
  rm -f "$work/$1.wav"
}
make_track short-a-mp3 4 440
make_track short-b-flac 6 523
make_track long-a-mp3 150 330
make_track long-b-flac 240 262
make_track mid-mp3 30 392
for i in $(seq -w 1 400); do
  ln "$music/short-a-mp3.mp3" "$music/handed/handed-$i.mp3"
done
find "$music" -maxdepth 1 -type f | sort >"$work/start.m3u"

# A copy of its own: the player keeps its state beside a binary in a folder it may write to.
mkdir -p "$work/app"
cp "$binary" "$work/app/tunsel"
binary="$work/app/tunsel"
# Started without a file: a run given a file on its command line is a one-off that saves nothing. The
# tracks come as a playlist handed over by a second start.
"$binary" >"$work/player.log" 2>&1 &
player=$!
started+=($player)
wait_until 20 xdotool search --onlyvisible --pid "$player" || fail "the player's window did not show: $(tail -5 "$work/player.log")"
wait_until 20 playerctl -p tunsel status || fail "the player is not on the session bus"
timeout 70 "$binary" "$work/start.m3u" || fail "the playlist could not be handed over"
# Loop on, by the bus; the player says so in a box, which the user closes with Enter.
loop_on() {
  [ "$(playerctl -p tunsel loop 2>/dev/null)" != Playlist ] || return 0
  playerctl -p tunsel loop Playlist
  sleep 0.7
  xdotool key --clearmodifiers Return
}
loop_on
playerctl -p tunsel play

# Times one command; a slow answer is noted with what it was.
answers="$work/answers"
timed() {
  local kind=$1
  shift
  local begin end
  begin=$(date +%s%N)
  "$@" >/dev/null 2>&1 || echo "$kind" >>"$work/refused"
  end=$(date +%s%N)
  echo "$kind $(((end - begin) / 1000000))" >>"$answers"
}

key() {
  local window
  window="$(xdotool search --onlyvisible --pid "$player" --name '^Tunsel' | head -1)"
  [ -n "$window" ] || window="$(xdotool search --onlyvisible --pid "$player" | head -1)"
  xdotool windowactivate --sync "$window" key --clearmodifiers "$1"
}

# A second start hands a file over: a new one each time, so that the saved list can be checked; the
# hand-off turns looping off, so it goes back on.
hand_off() {
  local next=$(($(grep -c . "$work/handed" 2>/dev/null || true) + 1))
  timeout 70 "$binary" "$(printf '%s/handed/handed-%03d.mp3' "$music" "$next")" || return 1
  echo "$next" >>"$work/handed"
  loop_on
}
# The equalizer: shown, a band moved up or down, shown again (the main window comes first).
equalizer_move() {
  key F10
  sleep 0.5
  xdotool key --clearmodifiers Tab "$([ $((RANDOM % 2)) -eq 0 ] && echo Up || echo Down)"
}
storm() {
  local step=0 keys=(space Return Escape ctrl+n ctrl+p space) bus=(play pause next previous) command
  while :; do
    step=$((step + 1))
    case $((step % 10)) in
      0 | 5) command=${bus[RANDOM % 4]}; timed "bus-$command" playerctl -p tunsel "$command" ;;
      1) timed bus-seek playerctl -p tunsel position "$((RANDOM % 20))" ;;
      2) timed bus-volume playerctl -p tunsel volume "0.$((RANDOM % 9 + 1))" ;;
      3 | 7) timed key key "${keys[RANDOM % ${#keys[@]}]}" ;;
      4) timed bus-loop loop_on ;;
      6) timed bus-play playerctl -p tunsel play ;;
      8) ((step % 30 != 8)) || timed hand-off hand_off ;;
      9) ((step % 60 != 9)) || timed equalizer equalizer_move ;;
    esac
    sleep 1
  done
}
storm &
storm_pid=$!
started+=($storm_pid)

# Resident memory (KB), open files, threads, and CPU (% of one core since the last sample).
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$player/stat"; }
sample() {
  local rss threads files
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$player/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$player/status")
  files=$(find "/proc/$player/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  echo "$rss $files $threads"
}
echo "minute,rss_kb,open_files,threads,cpu_percent" >"$out/endurance.csv"
begin=$SECONDS
last_ticks=$(cpu_ticks)
last_time=$(date +%s%N)
while [ $((SECONDS - begin)) -lt "$duration" ]; do
  sleep "$interval"
  kill -0 "$player" 2>/dev/null || fail "the player ended after $((SECONDS - begin)) s: $(tail -20 "$work/player.log")"
  now_ticks=$(cpu_ticks)
  now_time=$(date +%s%N)
  cpu=$(awk -v t="$((now_ticks - last_ticks))" -v hz="$ticks" -v ns="$((now_time - last_time))" \
    'BEGIN { printf "%.2f", 100 * t / hz / (ns / 1e9) }')
  last_ticks=$now_ticks
  last_time=$now_time
  read -r rss files threads < <(sample)
  echo "$(awk -v s=$((SECONDS - begin)) 'BEGIN { printf "%.1f", s / 60 }'),$rss,$files,$threads,$cpu" >>"$out/endurance.csv"
done

stop_pid "$storm_pid"
# The saved list after SIGTERM holds every entry the player last said it held.
last_count=$(grep -o '[0-9]* in the playlist' "$work/player.log" | tail -1 | cut -d' ' -f1)
handed=$(grep -c . "$work/handed" 2>/dev/null || true)
kill -TERM "$player"
wait "$player" 2>/dev/null || true
saved=0
[ -f "$work/app/playlist.txt" ] && saved=$(grep -c . "$work/app/playlist.txt" || true)
expected=$(($(grep -c . "$work/start.m3u") + ${handed:-0}))

python3 - "$out" "$answers" "$saved" "$expected" "${last_count:-?}" "$duration" "$interval" <<'PY'
import collections, csv, struct, sys, zlib

out, answers_path, saved, expected, last_count, duration, interval = sys.argv[1:]
rows = list(csv.DictReader(open(f"{out}/endurance.csv")))
lines = [f"Endurance: {int(duration) // 60} min, sampled every {interval} s",
         "", f"{'minute':>6} {'RSS MB':>8} {'files':>6} {'threads':>8} {'CPU %':>6}"]
for r in rows:
    lines.append(f"{r['minute']:>6} {int(r['rss_kb']) / 1024:8.2f} {r['open_files']:>6} {r['threads']:>8} {float(r['cpu_percent']):6.2f}")
if len(rows) >= 2:
    first, last = rows[0], rows[-1]
    hours = max((float(last['minute']) - float(first['minute'])) / 60, 1e-9)
    growth = (int(last['rss_kb']) - int(first['rss_kb'])) / 1024 / hours
    lines += ["", f"after the first sample: memory {growth:+.2f} MB per hour, "
              f"files {int(last['open_files']) - int(first['open_files']):+d}, threads {int(last['threads']) - int(first['threads']):+d}"]
times = collections.defaultdict(list)
for line in open(answers_path) if __import__('os').path.exists(answers_path) else []:
    kind, ms = line.split()
    times[kind].append(int(ms))
lines += ["", f"{'command':<14} {'count':>6} {'median ms':>10} {'max ms':>8}"]
for kind in sorted(times):
    t = sorted(times[kind])
    lines.append(f"{kind:<14} {len(t):>6} {t[len(t) // 2]:>10} {t[-1]:>8}")
lines += ["", f"saved after SIGTERM: {saved} entries; expected {expected} (the player last said {last_count})"]
text = "\n".join(lines) + "\n"
open(f"{out}/endurance.txt", "w").write(text)
print(text)

# Four small line charts, one per measure, drawn into a PNG with no library beyond the standard one.
W, H, PAD = 640, 480, 24
pixels = [[(255, 255, 255)] * W for _ in range(H)]
def plot(panel, key, scale, color):
    x0, y0, w, h = (panel % 2) * W // 2 + PAD, (panel // 2) * H // 2 + PAD, W // 2 - 2 * PAD, H // 2 - 2 * PAD
    for x in range(x0, x0 + w + 1):
        pixels[y0 + h][x] = (0, 0, 0)
    for y in range(y0, y0 + h + 1):
        pixels[y][x0] = (0, 0, 0)
    values = [float(r[key]) * scale for r in rows]
    if not values:
        return
    # From zero, so that a change looks as large as it is.
    lo, hi = 0.0, max(max(values) * 1.1, 1e-9)
    tops.append(f"{hi:g}")
    points = [(x0 + round(i * w / max(len(values) - 1, 1)), y0 + h - round((v - lo) / (hi - lo) * h)) for i, v in enumerate(values)]
    for (ax, ay), (bx, by) in zip(points, points[1:] or points):
        steps = max(abs(bx - ax), abs(by - ay), 1)
        for s in range(steps + 1):
            x, y = ax + (bx - ax) * s // steps, ay + (by - ay) * s // steps
            for dx in (0, 1):
                for dy in (0, 1):
                    if 0 <= y + dy < H and 0 <= x + dx < W:
                        pixels[y + dy][x + dx] = color
tops = []
plot(0, "rss_kb", 1 / 1024, (200, 40, 40))
plot(1, "open_files", 1, (40, 120, 40))
plot(2, "threads", 1, (40, 40, 200))
plot(3, "cpu_percent", 1, (160, 100, 0))
raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
open(f"{out}/endurance.png", "wb").write(png)
print(f"plot: {out}/endurance.png, each axis from 0: memory (MB, to {tops[0]}) top left, open files (to {tops[1]}) "
      f"top right, threads (to {tops[2]}) bottom left, CPU (%, to {tops[3]}) bottom right")
PY
# A sanitizer build of the player reports here what it found at the end (a leak, a race).
grep -A40 -E "ERROR: (LeakSanitizer|AddressSanitizer)|WARNING: ThreadSanitizer" "$work/player.log" || true
# Previous on the first entry, a seek with nothing loaded, a command while a box is open: refused
# with an answer, as the player should.
[ -s "$work/refused" ] && { echo "commands answered with a refusal:"; sort "$work/refused" | uniq -c; }
[ "$saved" -eq "$expected" ] || fail "the saved list holds $saved entries, not $expected"
