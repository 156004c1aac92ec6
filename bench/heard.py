#!/usr/bin/env python3
"""What a listener hears, and when: from a command to the change in a recording of the sound server.

Everything runs on a private sound server with a null sink (PulseAudio, or with -S pipewire PipeWire with
WirePlumber and pipewire-pulse), a private session bus and Xvfb; the sink's monitor is recorded, with
the wall-clock time of every frame. Commands are given over the bus (MPRIS, as the desktop's media keys
give them), and each is timed from its giving to the first 10 ms of the recording where the sound has
changed. Cases, chosen with -c (a comma-separated list, or all):

  changes  (default) a volume move, Pause and Play (the resume), over and over, on a long tone.
  fresh    a fresh start with a track: launch to the first sound, then, within the first seconds of
           sound, a volume move, Pause, Play and a seek; and a fresh start with nothing to play, then a
           track opened over the bus and Play: Play to the first sound.
  rested   Stop, a rest of the output (3.5 s of silence), Play: Play to the first sound, the tries that
           stay silent, and whether the server's stream was corked before Play and playing after.
  fade     volume moves every 13 ms up to the fade-out of a 10 s tone: the level left at 8.6 s.
  late     the player started while no server runs (each message box it shows closed with Return),
           then the server, then Play of the track given at start or opened over the bus: whether and
           when sound came.
  restart  the server killed 5 s into a track whose every frame names itself and started again 3 s
           later: what was skipped, drop-outs after, the delay to sound, the position shown meanwhile.

Every start of the player is a fresh one: a copy of the program, with a home of its own. On PulseAudio the null sink starts
suspended and runs once a recorder wanting 10 ms is there; on PipeWire, WirePlumber's null sink runs at
44.1 kHz. Either way it behaves as a sound card would from its first frame.

With --gaps SECONDS it instead records that long while stress-ng keeps every core busy, and counts the
10 ms stretches in which the tone dropped out. Prints the figures; nothing passes or fails.

Needs: pulseaudio pulseaudio-utils xvfb dbus-daemon playerctl sox flac, xdotool x11-utils (late),
pipewire pipewire-pulse wireplumber (-S pipewire), stress-ng (--gaps).
    bench/heard.py [-S pulseaudio|pipewire] [-c CASES] [-o pulse|sdl] [-n REPEATS] [-v] [--gaps SECONDS]
                   [path/to/tunsel]
"""
import argparse
import array
import bisect
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
WINDOW = RATE // 100  # 10 ms of frames
# A 10 ms stretch this loud (-60 dBFS) is sound: the null sink is otherwise exactly silent, and a fade-in
# from nothing passes it within its first hundredth.
AUDIBLE = 0.001
# A change counts once it has held for this many 10 ms windows in a row: PipeWire here drops a few
# milliseconds now and then, which is no change anyone made.
HOLD = 3
MPRIS = ["org.mpris.MediaPlayer2.tunsel", "/org/mpris/MediaPlayer2"]


def wait_until(done, timeout, step=0.02):
    """Polls done() until it gives something true or the timeout (seconds) passes; gives its last answer."""
    end = time.monotonic() + timeout
    while True:
        answer = done()
        if answer or time.monotonic() > end:
            return answer
        time.sleep(step)


def sleep_until(when):
    time.sleep(max(0.0, when - time.monotonic()))


def spread(values, digits=0):
    """Every value, then the median: a handful of runs is better shown whole than summed up."""
    found = [v for v in values if v is not None]
    shown = lambda v: "%.*f" % (digits, round(v, digits) + 0.0)  # no "-0"
    text = " ".join(shown(v) for v in found) or "none"
    if len(found) > 2:
        text += "  (median %s)" % shown(statistics.median(found))
    missing = len(values) - len(found)
    return text + ("  (%d not found)" % missing if missing else "")


class Recorder:
    """parec on the sink's monitor: every frame, and when each piece of them arrived."""

    def __init__(self, server):
        self.samples = array.array("f")
        self.ends = []  # frames recorded once each piece had arrived
        self.arrivals = []  # when it arrived
        self.process = server.record("--raw", "--format=float32le", "--rate=%d" % RATE, "--channels=2",
                                     stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        carried = b""  # a frame cut in two by the pipe waits for its other half
        while True:
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return
            now = time.monotonic()
            data = carried + chunk
            whole = len(data) // 8 * 8
            carried = data[whole:]
            self.samples.frombytes(data[:whole])
            self.ends.append(len(self.samples) // 2)
            self.arrivals.append(now)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.thread.join()

    @property
    def length(self):
        """Frames recorded with a known time; a piece still being added is left out."""
        return self.ends[-1] if self.ends else 0

    def time_of(self, frame):
        """When a frame was heard: as long before its piece arrived as the rest of the piece lasts."""
        piece = min(bisect.bisect_right(self.ends, frame), len(self.ends) - 1)
        return self.arrivals[piece] - (self.ends[piece] - frame) / RATE

    def frame_at(self, when):
        """The frame heard at a moment; None until the recording reaches it."""
        piece = bisect.bisect_left(self.arrivals, when)
        if piece >= len(self.ends):
            return None
        return max(0, self.ends[piece] - int((self.arrivals[piece] - when) * RATE))

    def wait_past(self, when, timeout=10):
        return wait_until(lambda: self.arrivals and self.arrivals[-1] >= when, timeout)

    def level(self, at, channel=0):
        """RMS of one channel over the 10 ms starting at frame `at`."""
        part = self.samples[2 * at + channel: 2 * (at + WINDOW): 2]
        return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0

    def steady_level(self, at):
        """The median level of five 10 ms windows from frame `at`, which a drop-out in one does not move."""
        return statistics.median(self.level(at + k * WINDOW) for k in range(5))

    def level_before(self, when):
        """The level just before a moment, once the recording has reached it."""
        self.wait_past(when)
        return self.steady_level(max(0, self.frame_at(when) - 6 * WINDOW))

    def _holds(self, at, found):
        return all(found(self.level(at + k * WINDOW)) for k in range(HOLD))

    def _first_window(self, since, until, found, lead=0.0):
        """Milliseconds from `since` to the first 10 ms window (from `lead` seconds before it, up to `until`)
        whose level found() takes."""
        start = self.frame_at(since - lead)
        if start is None:
            return None
        end = self.frame_at(until) if until is not None else None
        end = self.length if end is None else end
        for at in range(start, end - HOLD * WINDOW, WINDOW // 2):
            if self._holds(at, found):
                return (self.time_of(at) - since) * 1000
        return None

    def first_sound_after(self, when, until=None):
        return self._first_window(when, until, lambda level: level > AUDIBLE)

    def first_silence_after(self, when, until=None):
        return self._first_window(when, until, lambda level: level <= AUDIBLE)

    def first_change_after(self, when, before_level, until=None):
        """From `when` to the first window whose level differs from before_level by 5 %. A 500 Hz tone has
        exactly five periods in 10 ms, so its level is steady to far less than that; a fade shows within
        its first 50 ms. Looks from a little before, to see a change that came early."""
        return self._first_window(when, until, lambda level: abs(level - before_level) > 0.05 * before_level,
                                  lead=0.05)

    def wait_sound_after(self, when, timeout):
        """Waits for the first sound after a moment: milliseconds to it, or None when none came in time.
        Goes on from where the last look ended, so a long wait does not read the recording over and over."""
        deadline = time.monotonic() + timeout
        if not self.wait_past(when, timeout):
            return None
        at = self.frame_at(when)
        while time.monotonic() < deadline:
            for at in range(at, self.length - HOLD * WINDOW, WINDOW // 2):
                if self._holds(at, lambda level: level > AUDIBLE):
                    return (self.time_of(at) - when) * 1000
            time.sleep(0.02)
        return None

    def first_nonzero_frame(self):
        for at in range(self.length):
            if self.samples[2 * at] != 0.0 or self.samples[2 * at + 1] != 0.0:
                return at
        return None

    def ramp_frame(self, at):
        """The frame of the ramp track heard at recorded frame `at` (see Tracks.ramp)."""
        return round(self.samples[2 * at + 1] * 32768) * 30000 + round(self.samples[2 * at] * 32768)


class Session:
    """The private folder, display and session bus everything here runs in; every process started here
    is stopped at the end, and nothing else."""

    def __init__(self, output, verbose):
        self.verbose = verbose
        self.work = tempfile.mkdtemp(prefix="tunsel-heard-")
        os.chmod(self.work, 0o700)
        self.started = []
        env = dict(os.environ)
        for name in ["DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY", "PULSE_SINK", "SDL_AUDIODRIVER",
                     "TUNSEL_AUDIO", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"]:
            env.pop(name, None)
        home = self.folder("home")
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_STATE_HOME=home + "/.local/state",
                   XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                   XDG_RUNTIME_DIR=self.folder("runtime"), PULSE_RUNTIME_PATH=self.folder("pulse"),
                   PULSE_STATE_PATH=self.folder("pulse-state"), PULSE_SERVER="unix:%s/pulse/native" % self.work,
                   PULSE_CLIENTCONFIG=self.work + "/client.conf", QT_QPA_PLATFORM="xcb",
                   QT_LOGGING_RULES="tunsel.audio.info=true", TUNSEL_AUDIO=output)
        if output == "sdl":
            env["SDL_AUDIODRIVER"] = "pulseaudio"
        self.env = env
        with open(self.work + "/client.conf", "w") as f:
            f.write("autospawn = no\n")

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def spawn(self, command, env=None, log=None, stdout=None, text=False):
        """Starts a program, its output into a log file of the session's when named, and keeps it to end."""
        if stdout is None:
            stdout = open(os.path.join(self.work, log), "a") if log else subprocess.DEVNULL
        process = subprocess.Popen(command, env=env or self.env, stdout=stdout,
                                   stderr=subprocess.STDOUT if log else subprocess.DEVNULL, text=text)
        self.started.append(process)
        return process

    def start(self):
        display = self.spawn(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                             stdout=subprocess.PIPE, text=True)
        self.env["DISPLAY"] = ":" + display.stdout.readline().strip()
        # The player's bus; a PipeWire server has one of its own, which goes away with it.
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                         text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    def close(self):
        for process in reversed(self.started):
            end(process)
        shutil.rmtree(self.work, ignore_errors=True)


def end(process):
    """Asks a process started here to end, and kills it when it does not within 5 s."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def pactl(session, *arguments):
    return subprocess.run(["pactl"] + list(arguments), env=session.env, capture_output=True, text=True).stdout


class SoundServer:
    """A private sound server with a null sink, which can be killed as a crash would and started again."""

    monitor = None
    name = None

    def __init__(self, session):
        self.session = session
        self.processes = []
        self.answered_at = None  # when it last came to answer with a default sink

    def start(self):
        self.launch()
        self.settle()

    def launch(self):
        """Starts the server and returns once it answers with a default sink."""
        self._spawn()
        if not wait_until(self._has_default_sink, 20, step=0.05):
            sys.exit("heard: the %s server made no sink; see %s/server.log" % (self.name, self.session.work))
        self.answered_at = time.monotonic()
        # A recorder that wants little latency keeps the null sink as a sound card would be.
        self.processes.append(self.record())
        self._wake()

    def _has_default_sink(self):
        sinks = [line.split("\t")[1] for line in pactl(self.session, "list", "short", "sinks").splitlines()]
        return pactl(self.session, "get-default-sink").strip() in sinks

    def record(self, *arguments, stdout=subprocess.DEVNULL):
        """parec on the sink's monitor, once the server lists it: a stream opened just after a start can
        fail, or be left unlinked, so it is opened again until it takes."""
        for _ in range(20):
            process = self.session.spawn(["parec", "-d", self.monitor, "--latency-msec=10"] + list(arguments),
                                         stdout=stdout)
            listed = 'application.process.id = "%d"' % process.pid
            if wait_until(lambda: process.poll() is None and listed in pactl(self.session, "list", "source-outputs"),
                          2, step=0.02):
                return process
            end(process)
        sys.exit("heard: the %s server's monitor cannot be recorded" % self.name)

    def _wake(self):
        pass

    def settle(self):
        """Waits until the sink has caught up with the low latency wanted of it."""
        wait_until(lambda: 0 <= self.sink_latency_us() <= 200000, 10, step=0.1)

    def sink_latency_us(self):
        for line in pactl(self.session, "list", "sinks").splitlines():
            if line.strip().startswith("Latency:"):
                return int(line.split()[1])
        return -1

    def kill(self):
        """All at once, as a crash takes a server away."""
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        self.stop()

    def stop(self):
        while self.processes:
            end(self.processes.pop())

    def ensure_running(self):
        if not self.processes:
            self.start()


class PulseAudio(SoundServer):
    monitor = "bench.monitor"
    name = "PulseAudio"

    def _spawn(self):
        config = self.session.work + "/default.pa"
        with open(config, "w") as f:
            f.write("load-module module-null-sink sink_name=bench rate=%d\n"
                    "load-module module-native-protocol-unix socket=%s/pulse/native auth-anonymous=1\n"
                    "set-default-sink bench\n"
                    "suspend-sink bench 1\n" % (RATE, self.session.work))
        self.processes.append(self.session.spawn(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "--use-pid-file=no", "-n",
             "-F", config, "--log-target=stderr"], log="server.log"))

    def _wake(self):
        """A fresh null sink renders two seconds ahead, records nothing meanwhile, and follows a stream's
        latency only after that: it starts suspended, and runs once the recorder that wants little
        latency is there, as a sound card would from its first frame."""
        pactl(self.session, "suspend-sink", "bench", "0")


class PipeWire(SoundServer):
    """PipeWire, WirePlumber (which makes a null sink where there is no sound card) and pipewire-pulse,
    on a session bus of their own."""

    monitor = "@DEFAULT_MONITOR@"
    name = "PipeWire"

    def _spawn(self):
        home = self.session.folder("pipewire-home")
        runtime = self.session.folder("pipewire-runtime")
        # At the player's rate, so that nothing is resampled and a recorded frame is the frame played.
        os.makedirs(home + "/.config/pipewire/pipewire.conf.d", exist_ok=True)
        with open(home + "/.config/pipewire/pipewire.conf.d/rate.conf", "w") as f:
            f.write("context.properties = { default.clock.rate = %d default.clock.allowed-rates = [ %d ] }\n"
                    % (RATE, RATE))
        bus = runtime + "/bus"
        # Sockets left by a server that was killed are not the new one's.
        for stale in [bus, runtime + "/pipewire-0", runtime + "/pipewire-0-manager",
                      self.session.work + "/pulse/native"]:
            if os.path.exists(stale):
                os.remove(stale)
        env = dict(self.session.env, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_STATE_HOME=home + "/.local/state", XDG_RUNTIME_DIR=runtime,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus, PIPEWIRE_LOG_SYSTEMD="false")
        self.processes.append(self.session.spawn(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus],
                                                 log="server.log"))
        wait_until(lambda: os.path.exists(bus), 10)
        self.processes.append(self.session.spawn(["pipewire"], env=env, log="server.log"))
        wait_until(lambda: os.path.exists(runtime + "/pipewire-0"), 10)
        for daemon in ["wireplumber", "pipewire-pulse"]:
            self.processes.append(self.session.spawn([daemon], env=env, log="server.log"))


SERVERS = {"pulseaudio": PulseAudio, "pipewire": PipeWire}


class Tracks:
    """The test tracks, each made the first time it is asked for."""

    def __init__(self, session):
        self.folder = session.folder("tracks")

    def _sox(self, name, *effects):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", path] + list(effects), check=True)
        return path

    def tone(self):
        """Ten minutes of 500 Hz at half scale: five whole periods in every 10 ms window."""
        return self._sox("tone.flac", "synth", "600", "sine", "500", "vol", "0.5")

    def short_tone(self):
        return self._sox("short.flac", "synth", "10", "sine", "500", "vol", "0.5")

    def steps(self):
        """30 s of the tone, at half its level from 15 s on, so a seek there is heard as a change."""
        path = os.path.join(self.folder, "steps.flac")
        if not os.path.exists(path):
            loud = self._sox("loud.flac", "synth", "15", "sine", "500", "vol", "0.5")
            quiet = self._sox("quiet.flac", "synth", "15", "sine", "500", "vol", "0.25")
            subprocess.run(["sox", loud, quiet, path], check=True)
        return path

    def ramp(self):
        """60 s whose every frame names itself: the left channel counts to 30000, the right counts the
        rounds, in 16-bit steps, so a recording at full volume is read back exactly."""
        path = os.path.join(self.folder, "ramp.flac")
        if not os.path.exists(path):
            frames = 60 * RATE
            samples = array.array("h", (v for i in range(frames) for v in (i % 30000, i // 30000)))
            if sys.byteorder != "little":
                samples.byteswap()
            subprocess.run(["flac", "--silent", "--force", "--force-raw-format", "--endian=little",
                            "--sign=signed", "--channels=2", "--bps=16", "--sample-rate=%d" % RATE, "-o", path, "-"],
                           input=samples.tobytes(), check=True)
        return path


class Player:
    """One start of the player, with a copy of the program and a home of its own: its saved state, its
    one-copy lock and its settings are its own, and the next start is a fresh one."""

    count = 0

    def __init__(self, session, binary, track=None):
        Player.count += 1
        self.session = session
        self.folder = session.folder("player-%d" % Player.count)
        # The program keeps its state beside itself when it may write there: beside this copy.
        program = os.path.join(self.folder, "tunsel")
        shutil.copy(binary, program)
        self.env = dict(session.env, HOME=self.folder, XDG_CONFIG_HOME=self.folder + "/config",
                        XDG_RUNTIME_DIR=session.folder("player-%d/runtime" % Player.count))
        self.log = "player-%d.log" % Player.count
        self.launched_at = time.monotonic()
        self.process = session.spawn([program] + ([track] if track else []), env=self.env, log=self.log)

    def ctl(self, *arguments):
        return subprocess.run(["playerctl", "-p", "tunsel"] + list(arguments), env=self.env, capture_output=True,
                              text=True)

    def status(self):
        return self.ctl("status").stdout.strip()

    def position(self):
        answer = self.ctl("position").stdout.strip()
        try:
            return float(answer)
        except ValueError:
            return None

    def send_volume(self, volume):
        """Sets the volume without waiting for anything: playerctl looks the player up on the bus at every
        call and would take longer than the pace wanted."""
        return subprocess.Popen(["dbus-send", "--session", "--type=method_call", "--dest=" + MPRIS[0], MPRIS[1],
                                 "org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
                                 "string:Volume", "variant:double:%.2f" % volume], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               env=self.env, capture_output=True, text=True)
        return found.stdout.split()

    def boxes(self):
        """The player's message boxes on screen: its windows that say they are dialogs."""
        return [w for w in self.windows() if "_NET_WM_WINDOW_TYPE_DIALOG" in subprocess.run(
            ["xprop", "-id", w, "_NET_WM_WINDOW_TYPE"], env=self.env, capture_output=True, text=True).stdout]

    def close_boxes(self, quiet=2.5, timeout=20):
        """Presses Return in every message box the player shows until none has come for `quiet` seconds
        with a window of its own on screen (a box can follow another after the player's wait before a
        track); gives how many were closed."""
        closed = 0
        calm_since = time.monotonic()
        deadline = calm_since + timeout
        while time.monotonic() < deadline:
            boxes = self.boxes()
            if boxes:
                # Without a window manager nobody gives the box focus: give it before pressing the key.
                subprocess.run(["xdotool", "windowfocus", "--sync", boxes[0], "key", "Return"], env=self.env,
                               capture_output=True, timeout=10)
                closed += 1
                calm_since = time.monotonic()
            elif self.windows() and time.monotonic() > calm_since + quiet:
                break
            time.sleep(0.2)
        return closed

    def said(self):
        """What the player printed: with the session's logging rules, which sound output it chose and
        what became of it."""
        with open(os.path.join(self.session.work, self.log), errors="replace") as f:
            return [line.rstrip() for line in f]

    def quit(self):
        end(self.process)
        if self.session.verbose:
            for line in self.said():
                print("    | " + line)


class PositionSampler:
    """The position the player reports over the bus, every tenth of a second, in the background."""

    def __init__(self, player):
        self.samples = []  # (when, seconds)
        self.running = True
        self.thread = threading.Thread(target=self._sample, args=(player,), daemon=True)
        self.thread.start()

    def _sample(self, player):
        while self.running:
            asked = time.monotonic()
            seconds = player.position()
            if seconds is not None:
                self.samples.append((asked, seconds))
            sleep_until(asked + 0.1)

    def stop(self):
        self.running = False
        self.thread.join()


def start_playing(session, server, binary, track):
    """A fresh player playing a track, past its fade-in, and a recording from before its start."""
    server.ensure_running()
    recorder = Recorder(server)
    time.sleep(0.3)
    player = Player(session, binary, track)
    if recorder.wait_sound_after(player.launched_at, 15) is None:
        player.quit()
        sys.exit("heard: no sound from the player within 15 s; it printed:\n" + "\n".join(player.said()))
    time.sleep(2.5)  # past the fade-in
    return player, recorder


def case_changes(session, server, tracks, runs, binary):
    player, recorder = start_playing(session, server, binary, tracks.tone())
    results = {"volume": [], "pause": [], "resume": []}
    try:
        for _ in range(runs):
            for name, command, settle in [("volume", ["volume", "0.25"], 1.0), ("volume", ["volume", "0.5"], 1.0),
                                          ("pause", ["pause"], 2.0), ("resume", ["play"], 2.0)]:
                before = recorder.level_before(time.monotonic())
                given = time.monotonic()
                player.ctl(*command)
                sleep_until(given + settle)
                if name == "resume":  # from silence: the sound coming back is the change
                    results[name].append(recorder.first_sound_after(given, given + settle))
                else:
                    results[name].append(recorder.first_change_after(given, before, given + settle))
    finally:
        recorder.stop()
        player.quit()
    print("From a command over the bus to the change in the sink's monitor (ms), %s, %d runs:" % (server.name, runs))
    for name, values in results.items():
        print("  %-7s %s" % (name, spread(values)))
    print("  (a command's own way through playerctl and the bus is included; the recording adds about 10 ms)")


# Each command of a fresh start, at its time after the first sound: the fade-in is over by 2 s, Pause
# fades out over a second, Play fades back in over one. The seek lands where the track is half as loud.
FRESH_COMMANDS = [(2.3, "volume 0.5 to 0.25", ["volume", "0.25"], "change"),
                  (2.7, "pause", ["pause"], "change"),
                  (4.0, "play", ["play"], "sound"),
                  (5.2, "seek to 20 s", ["position", "20"], "change")]


def fresh_run(session, server, binary, track):
    """One fresh start: launch to the first sound, then each command to its change (ms)."""
    recorder = Recorder(server)
    time.sleep(0.3)
    player = Player(session, binary, track)
    try:
        first = recorder.wait_sound_after(player.launched_at, 15)
        if first is None:
            return [None] * (1 + len(FRESH_COMMANDS))
        sound_at = player.launched_at + first / 1000
        given = []
        for offset, _, command, _ in FRESH_COMMANDS:
            sleep_until(sound_at + offset)
            before = recorder.level_before(time.monotonic())
            given.append((time.monotonic(), before))
            player.ctl(*command)
        recorder.wait_past(sound_at + FRESH_COMMANDS[-1][0] + 1.0)
        times = [first]
        for i, (at, before) in enumerate(given):
            until = given[i + 1][0] if i + 1 < len(given) else None
            kind = FRESH_COMMANDS[i][3]
            times.append(recorder.first_sound_after(at, until) if kind == "sound"
                         else recorder.first_change_after(at, before, until))
        return times
    finally:
        recorder.stop()
        player.quit()


def empty_start_run(session, server, binary, track):
    """A fresh start with nothing to play, whose output opens at once and rests; then a track opened over
    the bus and Play: milliseconds from Play to the first sound."""
    recorder = Recorder(server)
    player = Player(session, binary)
    try:
        # The player takes its name on the bus and opens its output at about the same moment.
        wait_until(player.status, 10, step=0.05)
        wait_until(lambda: corked(session) == "yes", 10, step=0.05)
        player.ctl("open", "file://" + track)
        time.sleep(1)
        played_at = time.monotonic()
        player.ctl("play")
        return recorder.wait_sound_after(played_at, 8)
    finally:
        recorder.stop()
        player.quit()


def case_fresh(session, server, tracks, runs, binary):
    track = tracks.steps()
    server.ensure_running()
    results = [fresh_run(session, server, binary, track) for _ in range(runs)]
    empty = [empty_start_run(session, server, binary, track) for _ in range(runs)]
    print("A fresh start with a track, %s, %d runs (ms):" % (server.name, runs))
    names = ["launch to first sound"] + ["%s (%.1f s in)" % (c[1], c[0]) for c in FRESH_COMMANDS]
    for i, name in enumerate(names):
        print("  %-30s %s" % (name, spread([r[i] for r in results])))
    print("  (the commands are timed from playerctl's start; the first sound comes after the player's own"
          " 1.5 s wait)")
    print("A fresh start with nothing to play, then a track opened over MPRIS and Play, %d runs:" % runs)
    print("  %-30s %s" % ("Play to first sound (ms)", spread(empty)))


def corked(session):
    """The player's stream as the server lists it: 'yes', 'no', or None when it has none."""
    for line in pactl(session, "list", "sink-inputs").splitlines():
        if line.strip().startswith("Corked:"):
            return line.split()[1]
    return None


def rested_try(session, player, recorder):
    """Stop, 3.5 s of silence, Play: what was seen, in a dictionary."""
    seen = {}
    stopped_at = time.monotonic()
    player.ctl("stop")
    silent = wait_until(lambda: recorder.first_silence_after(stopped_at), 5, step=0.05)
    seen["silence"] = silent
    quiet_from = stopped_at + (silent or 0) / 1000
    # Watch the rest come while waiting.
    while time.monotonic() < quiet_from + 3.5:
        if corked(session) == "yes" and "rest" not in seen:
            seen["rest"] = (time.monotonic() - quiet_from) * 1000
        time.sleep(0.1)
    seen["before"] = corked(session)
    played_at = time.monotonic()
    player.ctl("play")
    seen["sound"] = recorder.wait_sound_after(played_at, 6)
    seen["after"] = corked(session)
    time.sleep(2.5)  # past the fade-in
    return seen


def case_rested(session, server, tracks, runs, binary):
    player, recorder = start_playing(session, server, binary, tracks.tone())
    try:
        tries = [rested_try(session, player, recorder) for _ in range(runs)]
    finally:
        recorder.stop()
        player.quit()
    print("Play after a rested Stop, %s, %d tries:" % (server.name, runs))
    print("  Stop to silence (ms)              %s" % spread([t["silence"] for t in tries]))
    print("  silence to the stream corked (ms) %s" % spread([t.get("rest") for t in tries]))
    print("  corked before Play                %s" % " ".join(str(t["before"]) for t in tries))
    print("  Play to first sound (ms)          %s" % spread([t["sound"] for t in tries]))
    print("  silent tries (nothing in 6 s)     %d" % sum(t["sound"] is None for t in tries))
    print("  corked after Play                 %s" % " ".join(str(t["after"]) for t in tries))


def fade_run(session, server, binary, track):
    """Volume moves every 13 ms from 5.5 s of the track until just before its fade point (6 s) is heard:
    the moves sent, the last heard, and the levels at 7.0 s and at 8.6 s relative to the playing level."""
    recorder = Recorder(server)
    time.sleep(0.3)
    player = Player(session, binary, track)
    try:
        if recorder.wait_sound_after(player.launched_at, 15) is None:
            return None
        # The fade-in starts from nothing, so the first frame not silent is the track's first.
        start = recorder.first_nonzero_frame()
        started_at = recorder.time_of(start)
        track_frame = lambda seconds: start + int(seconds * RATE)
        recorder.wait_past(started_at + 5.0)
        playing = recorder.steady_level(track_frame(4.9))
        sleep_until(started_at + 5.5)
        moves = []
        while time.monotonic() < started_at + 5.99:
            moves.append(player.send_volume(0.49 if len(moves) % 2 == 0 else 0.50))
            sleep_until(started_at + 5.5 + 0.013 * len(moves))
        for move in moves:
            move.wait()
        recorder.wait_past(started_at + 9.0)
        # Each level centred on its moment.
        level_at = lambda seconds: recorder.steady_level(track_frame(seconds) - 2 * WINDOW - WINDOW // 2) / playing
        return {"moves": len(moves), "last move": last_move_heard(recorder, track_frame, playing),
                "7.0": level_at(7.0), "8.6": level_at(8.6)}
    finally:
        recorder.stop()
        player.quit()


def last_move_heard(recorder, track_frame, playing):
    """The last moment before the fade point (6 s of the track) where the volume is heard at 0.49, not at
    the 0.50 it plays at: a window 1 % to 10 % below the playing level (lower is a drop-out)."""
    for at in range(track_frame(6.0) - WINDOW, track_frame(5.5), -(WINDOW // 2)):
        if 0.9 * playing < recorder.level(at) < 0.99 * playing:
            return (at + WINDOW - track_frame(0)) / RATE
    return None


def case_fade(session, server, tracks, runs, binary):
    server.ensure_running()
    results = [fade_run(session, server, binary, tracks.short_tone()) for _ in range(runs)]
    done = [r for r in results if r]
    print("Volume moves (0.49/0.50 every 13 ms) up to the fade-out at 6 s of a 10 s tone, %s, %d runs:"
          % (server.name, runs))
    print("  moves sent                       %s" % spread([r["moves"] for r in done]))
    print("  last move heard (s of the track) %s" % spread([r["last move"] for r in done], digits=3))
    print("  level at 7.0 s / playing level   %s" % spread([r["7.0"] for r in done], digits=3))
    print("  level at 8.6 s / playing level   %s  (the fade-out ends at 8 s)" % spread([r["8.6"] for r in done], digits=3))
    if len(done) < len(results):
        print("  %d runs never sounded" % (len(results) - len(done)))


def late_run(session, server, binary, track, given_at_start):
    """The player started with no server (its boxes closed), the server started, the track opened over
    the bus unless it was given at start, then Play: what happened, in a dictionary."""
    seen = {}
    player = Player(session, binary, track if given_at_start else None)
    recorder = None
    try:
        wait_until(player.windows, 20, step=0.2)
        seen["boxes"] = player.close_boxes()
        wait_until(lambda: player.status(), 10, step=0.2)
        server.start()
        recorder = Recorder(server)
        if not given_at_start:
            time.sleep(0.5)
            player.ctl("open", "file://" + track)  # adds the track to the list, as a hand-off does
        time.sleep(2)
        seen["before"] = recorder.first_sound_after(server.answered_at)
        given = time.monotonic()
        player.ctl("play")
        seen["sound"] = recorder.wait_sound_after(given, 8)
        seen["status"] = player.status()
        return seen
    finally:
        if recorder:
            recorder.stop()
        player.quit()
        server.stop()


def case_late(session, server, tracks, runs, binary):
    for tool in ["xdotool", "xprop"]:
        if not shutil.which(tool):
            sys.exit("heard: the late case needs %s" % tool)
    server.stop()
    print("A server that starts after the player, %s, %d runs each:" % (server.name, runs))
    track = tracks.tone()
    for given_at_start, name in [(True, "track given at start, then Play"),
                                 (False, "no track at start, the track opened over MPRIS, then Play")]:
        runs_seen = [late_run(session, server, binary, track, given_at_start) for _ in range(runs)]
        print("  %s:" % name)
        print("    message boxes closed         %s" % " ".join(str(s["boxes"]) for s in runs_seen))
        print("    sound before Play (ms)       %s" % " ".join(
            "none" if s["before"] is None else "%.0f" % s["before"] for s in runs_seen))
        print("    Play to first sound (ms)     %s" % spread([s["sound"] for s in runs_seen]))
        print("    status after                 %s" % " ".join(s["status"] or "-" for s in runs_seen))


def ramp_story(recorder, start, end):
    """How the ramp ran between two recorded frames: the frames of silence and the stretches of them
    (drop-outs), and the jumps, where a frame heard is not the one after the last heard."""
    story = {"silent": 0, "stretches": 0, "jumps": 0}
    was, quiet = None, False
    for at in range(start, min(end, recorder.length)):
        if recorder.samples[2 * at] == 0.0 and recorder.samples[2 * at + 1] == 0.0:
            story["silent"] += 1
            story["stretches"] += not quiet
            quiet = True
            continue
        now = recorder.ramp_frame(at)
        story["jumps"] += was is not None and now != was + 1
        was, quiet = now, False
    return story


def told(stories):
    return " ".join("%d (%d ms, %d)" % (s["stretches"], s["silent"] * 1000 // RATE, s["jumps"]) for s in stories)


def position_story(samples, killed_at, back_at, last_heard):
    """From the positions the player reported: the largest step back, and how far past what was last heard
    it went while nothing was heard."""
    back = max([a[1] - b[1] for a, b in zip(samples, samples[1:])], default=0.0)
    silent = [s for when, s in samples if killed_at <= when <= back_at]
    ahead = max(silent, default=last_heard) - last_heard
    return back, ahead


def restart_run(session, server, binary, track):
    server.start()
    player, before = start_playing(session, server, binary, track)
    sampler = None
    after = None
    try:
        player.ctl("volume", "1")  # the frames are read back only at full volume
        sampler = PositionSampler(player)
        full_from = before.length + RATE // 5  # once the volume's glide is over
        wait_until(lambda: before.length and before.ramp_frame(before.length - 1) >= 5 * RATE, 10)
        killed_at = time.monotonic()
        server.kill()
        before.stop()
        last = before.length - 1
        last_heard = before.ramp_frame(last)
        sleep_until(killed_at + 3)
        server.launch()
        after = Recorder(server)  # at once: the player may come back before the sink has settled
        server.settle()
        if not wait_until(lambda: after.first_nonzero_frame() is not None, 10, step=0.05):
            return None
        first = after.first_nonzero_frame()
        back_at = after.time_of(first)
        after.wait_past(back_at + 5.2)
        sampler.stop()
        back, ahead = position_story(sampler.samples, killed_at, back_at, last_heard / RATE)
        return {"skipped": (after.ramp_frame(first) - last_heard) * 1000 / RATE,
                "last": last_heard / RATE,
                "before": ramp_story(before, full_from, last), "before_seconds": (last - full_from) / RATE,
                "after": ramp_story(after, first, first + 5 * RATE),
                "answered": (back_at - server.answered_at) * 1000,
                "restarted": (back_at - (killed_at + 3)) * 1000,
                "back": back * 1000, "ahead": ahead * 1000}
    finally:
        if sampler and sampler.running:
            sampler.stop()
        for recorder in [before, after]:
            if recorder:
                recorder.stop()
        player.quit()
        server.stop()


def case_restart(session, server, tracks, runs, binary):
    track = tracks.ramp()
    server.stop()
    results = [restart_run(session, server, binary, track) for _ in range(runs)]
    done = [r for r in results if r]
    print("The server killed 5 s into a track and started again 3 s later, %s, %d runs:" % (server.name, runs))
    print("  last heard before the kill (s)       %s" % spread([r["last"] for r in done], digits=3))
    print("  skipped at the return (ms)           %s" % spread([r["skipped"] for r in done]))
    print("  drop-outs (silence, jumps) in the %.1f s before the kill: %s"
          % (min([r["before_seconds"] for r in done], default=0), told([r["before"] for r in done])))
    print("  drop-outs (silence, jumps) in the 5 s after sound came back: %s" % told([r["after"] for r in done]))
    print("  server answering to sound (ms)       %s" % spread([r["answered"] for r in done]))
    print("  server restarted to sound (ms)       %s" % spread([r["restarted"] for r in done]))
    print("  position shown: largest step back (ms)  %s" % spread([r["back"] for r in done]))
    print("  position shown: furthest past the last heard, before sound came back (ms)  %s"
          % spread([r["ahead"] for r in done]))
    if len(done) < len(results):
        print("  %d runs never sounded again" % (len(results) - len(done)))


def count_gaps(session, server, tracks, seconds, binary):
    """Records the playing tone while every core is loaded; counts the 10 ms stretches below half its
    level, and the longest run of them."""
    if not shutil.which("stress-ng"):
        sys.exit("heard: --gaps needs stress-ng")
    player, recorder = start_playing(session, server, binary, tracks.tone())
    try:
        steady = recorder.level_before(time.monotonic())
        load = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count() or 2), "--timeout", "%ds" % seconds],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = recorder.length
        load.wait()
        end = recorder.length
    finally:
        recorder.stop()
        player.quit()
    gaps = longest = run = 0
    for at in range(start, end - WINDOW, WINDOW):
        if recorder.level(at) < 0.5 * steady:
            gaps += 1
            run += 1
            longest = max(longest, run)
        else:
            run = 0
    print("%s, %d s recorded with stress-ng on every core: %d of %d stretches of 10 ms dropped out,"
          " the longest run %d ms (steady level %.3f)" % (server.name, (end - start) // RATE, gaps,
                                                         (end - start) // WINDOW, longest * 10, steady))


CASES = {"changes": (case_changes, 5), "fresh": (case_fresh, 5), "rested": (case_rested, 5),
         "fade": (case_fade, 3), "late": (case_late, 2), "restart": (case_restart, 2)}


def needed_tools(args):
    tools = ["parec", "pactl", "Xvfb", "dbus-daemon", "playerctl", "sox", "flac", "dbus-send"]
    tools += ["pulseaudio"] if args.server == "pulseaudio" else ["pipewire", "wireplumber", "pipewire-pulse"]
    return tools


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-S", "--server", default="pulseaudio", choices=sorted(SERVERS))
    parser.add_argument("-c", "--cases", default="changes", help="comma-separated among %s, or all" % ", ".join(CASES))
    parser.add_argument("-o", "--output", default="pulse", choices=["pulse", "sdl"])
    parser.add_argument("-n", "--repeats", type=int, help="runs of each case (by default 5; fade 3, late and restart 2)")
    parser.add_argument("-v", "--verbose", action="store_true", help="also print what the player logged")
    parser.add_argument("--gaps", type=int, default=0, metavar="SECONDS")
    parser.add_argument("binary", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                                    "release", "app", "tunsel"))
    args = parser.parse_args()
    cases = list(CASES) if args.cases == "all" else args.cases.split(",")
    for name in cases:
        if name not in CASES:
            sys.exit("heard: no case %s (%s)" % (name, ", ".join(CASES)))
    for tool in needed_tools(args):
        if not shutil.which(tool):
            sys.exit("heard: needs %s" % tool)
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("heard: no player at %s" % binary)

    session = Session(args.output, args.verbose)
    server = SERVERS[args.server](session)
    try:
        session.start()
        tracks = Tracks(session)
        print("Server %s, output %s, %s" % (server.name, args.output, binary))
        if args.gaps:
            count_gaps(session, server, tracks, args.gaps, binary)
            return
        for name in cases:
            case, runs = CASES[name]
            case(session, server, tracks, args.repeats or runs, binary)
    finally:
        server.stop()
        session.close()


if __name__ == "__main__":
    main()
