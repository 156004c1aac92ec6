#!/usr/bin/env python3
"""What a listener hears, and when: from a command to the change in a recording of the sound server.

Starts a private PulseAudio server with a null sink, a private session bus and Xvfb, plays a long tone
in the player, records the sink's monitor, and times, from the moment a command is given over the bus
(MPRIS, as the desktop's media keys give it) to the first 10 ms of the recording where the sound has
changed: a volume move, Pause, and Play (the resume). With --gaps SECONDS it instead records that long
while stress-ng keeps both cores busy, and counts the 10 ms stretches in which the tone dropped out.
Prints the figures; nothing passes or fails.

Needs: pulseaudio pulseaudio-utils xvfb dbus-daemon playerctl sox (stress-ng for --gaps).
    bench/heard.py [-o pulse|sdl] [-n REPEATS] [--gaps SECONDS] [path/to/tunsel]
"""
import argparse
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
WINDOW = RATE // 100  # 10 ms of frames


class Recorder:
    """parec on the sink's monitor, with the wall-clock time of every frame it delivered."""

    def __init__(self, env):
        self.frames = array.array("f")
        self.first_frame_at = None
        self.process = subprocess.Popen(
            ["parec", "--raw", "-d", "bench.monitor", "--format=float32le", "--rate=%d" % RATE, "--channels=2",
             "--latency-msec=10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read(4096)
            if not chunk:
                return
            now = time.monotonic()
            samples = array.array("f")
            samples.frombytes(chunk[: len(chunk) // 8 * 8])
            if self.first_frame_at is None:
                # The chunk's last frame arrived now: its first came as long before as the chunk lasts.
                self.first_frame_at = now - len(samples) / 2 / RATE
            self.frames.extend(samples)

    def stop(self):
        self.process.terminate()
        self.process.wait()

    def level(self, at):
        """RMS of the left channel over the 10 ms starting at frame `at`."""
        part = self.frames[2 * at: 2 * (at + WINDOW): 2]
        return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0

    def frame_at(self, when):
        return max(0, int((when - self.first_frame_at) * RATE))

    def first_sound_after(self, when, playing_level):
        """Milliseconds from `when` to the first 10 ms window at a tenth of the playing level."""
        total = len(self.frames) // 2
        for at in range(self.frame_at(when), total - WINDOW, WINDOW // 2):
            if self.level(at) > 0.1 * playing_level:
                return (self.first_frame_at + at / RATE - when) * 1000
        return None

    def first_change_after(self, when, before_level):
        """Milliseconds from `when` to the first 10 ms window whose level differs by 5 %. The tone has
        exactly five periods in 10 ms, so its level is steady to far less than that; a fade shows within
        its first 50 ms."""
        start = self.frame_at(when) - RATE // 20  # a little before, to see a change that came early
        total = len(self.frames) // 2
        for at in range(max(0, start), total - WINDOW, WINDOW // 2):
            if abs(self.level(at) - before_level) > 0.05 * before_level:
                return (self.first_frame_at + at / RATE - when) * 1000
        return None


def count_gaps(env, seconds, output):
    """Records the playing tone while both cores are loaded; counts the 10 ms stretches below half its
    level, and the longest run of them."""
    if not shutil.which("stress-ng"):
        sys.exit("heard: --gaps needs stress-ng")
    recorder = Recorder(env)
    time.sleep(1)
    steady = recorder.level(len(recorder.frames) // 2 - WINDOW * 3)
    load = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count() or 2), "--timeout", "%ds" % seconds],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = len(recorder.frames) // 2
    load.wait()
    end = len(recorder.frames) // 2
    recorder.stop()
    gaps = longest = run = 0
    for at in range(start, end - WINDOW, WINDOW):
        if recorder.level(at) < 0.5 * steady:
            gaps += 1
            run += 1
            longest = max(longest, run)
        else:
            run = 0
    print("Output %s, %d s recorded with stress-ng on every core: %d of %d stretches of 10 ms dropped out,"
          " the longest run %d ms (steady level %.3f)" % (output, (end - start) // RATE, gaps,
                                                           (end - start) // WINDOW, longest * 10, steady))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", "--output", default="pulse", choices=["pulse", "sdl"])
    parser.add_argument("-n", "--repeats", type=int, default=5)
    parser.add_argument("--gaps", type=int, default=0, metavar="SECONDS")
    parser.add_argument("binary", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                                    "release", "app", "tunsel"))
    args = parser.parse_args()
    for tool in ["pulseaudio", "parec", "pactl", "Xvfb", "dbus-daemon", "playerctl", "sox"]:
        if not shutil.which(tool):
            sys.exit("heard: needs %s" % tool)

    work = tempfile.mkdtemp(prefix="tunsel-heard-")
    os.chmod(work, 0o700)
    env = dict(os.environ)
    for name in ["DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "PULSE_SINK", "SDL_AUDIODRIVER", "TUNSEL_AUDIO"]:
        env.pop(name, None)
    env.update(HOME=work, XDG_CONFIG_HOME=work + "/config", XDG_RUNTIME_DIR=work + "/runtime",
               PULSE_RUNTIME_PATH=work + "/pulse", PULSE_STATE_PATH=work + "/pulse-state",
               PULSE_SERVER="unix:%s/pulse/native" % work, PULSE_CLIENTCONFIG=work + "/client.conf",
               QT_QPA_PLATFORM="xcb")
    if args.output == "sdl":
        env.update(TUNSEL_AUDIO="sdl", SDL_AUDIODRIVER="pulseaudio")
    for folder in ["config", "runtime", "pulse"]:
        os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
    with open(work + "/client.conf", "w") as f:
        f.write("autospawn = no\n")
    with open(work + "/default.pa", "w") as f:
        f.write("load-module module-null-sink sink_name=bench\n"
                "load-module module-native-protocol-unix socket=%s/pulse/native auth-anonymous=1\n"
                "set-default-sink bench\n" % work)
    started = []
    try:
        started.append(subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "--use-pid-file=no", "-n",
             "-F", work + "/default.pa"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        # A fresh null sink renders two seconds ahead before it follows a stream's latency; a recorder
        # that wants little keeps it as a sound card would be.
        started.append(subprocess.Popen(["parec", "-d", "bench.monitor", "--latency-msec=10"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
                               stdout=subprocess.PIPE, text=True)
        started.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        display = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        started.append(display)
        env["DISPLAY"] = ":" + display.stdout.readline().strip()
        tone = work + "/tone.flac"
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", tone, "synth", "600", "sine", "500", "vol", "0.5"],
                       check=True)
        time.sleep(2.5)

        player = subprocess.Popen([os.path.abspath(args.binary), tone], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        started.append(player)
        ctl = lambda *a: subprocess.run(["playerctl", "-p", "tunsel"] + list(a), env=env, capture_output=True)
        for _ in range(100):
            if ctl("status").stdout.strip() == b"Playing":
                break
            time.sleep(0.1)
        time.sleep(3)  # past the fade-in

        if args.gaps:
            count_gaps(env, args.gaps, args.output)
            return
        results = {"volume": [], "pause": [], "resume": []}
        recorder = Recorder(env)
        time.sleep(1.5)
        playing_level = recorder.level(len(recorder.frames) // 2 - WINDOW * 3)
        for i in range(args.repeats):
            for name, command, settle in [("volume", ["volume", "0.25"], 1.0), ("volume", ["volume", "0.5"], 1.0),
                                          ("pause", ["pause"], 2.0), ("resume", ["play"], 2.0)]:
                before = recorder.level(len(recorder.frames) // 2 - WINDOW * 3)
                given = time.monotonic()
                ctl(*command)
                time.sleep(settle)
                if name == "resume":  # from silence: the sound coming back is the change
                    change = recorder.first_sound_after(given, playing_level)
                else:
                    change = recorder.first_change_after(given, before)
                results[name].append(change)
        recorder.stop()

        print("From a command over the bus to the change in the sink's monitor (ms), output %s, %d runs:"
              % (args.output, args.repeats))
        for name, values in results.items():
            found = [v for v in values if v is not None]
            text = " ".join("%.0f" % v for v in found) or "none"
            missing = len(values) - len(found)
            print("  %-7s %s%s" % (name, text, "  (%d not found)" % missing if missing else ""))
        print("  (a command's own way through playerctl and the bus is included; the recording adds about"
              " 10 ms)")
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
