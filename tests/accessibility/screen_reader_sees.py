#!/usr/bin/python3
"""What a screen reader sees of both windows, through the desktop's accessibility bus (AT-SPI).

Run inside a private session bus: dbus-run-session -- /usr/bin/python3 screen_reader_sees.py TUNSEL.
Starts Xvfb, the accessibility bus and the player; opens the equalizer from the menu as a screen reader
user would; walks both windows' trees, prints them, and checks that every control a person can reach is
there with its name and the hidden ones are not. Exits 77 (skipped) when a tool is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

try:
    import pyatspi
except ImportError:
    print("skipped: needs python3-pyatspi (scripts/setup installs it)")
    sys.exit(SKIP)
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
if not shutil.which("Xvfb") or not os.path.exists(LAUNCHER) or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    print("skipped: needs Xvfb, at-spi2-core and a session bus (run under dbus-run-session)")
    sys.exit(SKIP)

MAIN_WINDOW = [("push button", n) for n in ("Previous", "Play", "Pause/Resume", "Stop", "Next", "Exit", "Loop", "Shuffle")] + [
    ("slider", "Volume"), ("slider", "Position"), ("list", "Playlist"), ("list", "File paths"),
    ("text", "Full path of file")]
EQUALIZER = [("slider", n) for n in ("80 Hz", "16 kHz")]
NEVER = ["Repeat Playlist", "Shuffle "]


def tree(accessible, depth=0, rows=None):
    rows = [] if rows is None else rows
    value = ""
    try:
        value = " = %g" % accessible.queryValue().currentValue
    except NotImplementedError:
        pass
    rows.append((depth, accessible.getRoleName(), accessible.name, value))
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            tree(child, depth + 1, rows)
    return rows


def find(accessible, test):
    if test(accessible):
        return accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        found = child is not None and find(child, test)
        if found:
            return found
    return None


def wait_for(what, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = what()
        if found:
            return found
        time.sleep(0.3)
    return None


def main():
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=os.path.join(work, "run"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", SDL_AUDIODRIVER="dummy")
    env.pop("PULSE_SERVER", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    started = []
    try:
        display_r, display_w = os.pipe()
        started.append(subprocess.Popen(["Xvfb", "-displayfd", str(display_w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                        pass_fds=[display_w], stderr=subprocess.DEVNULL))
        os.close(display_w)
        env["DISPLAY"] = ":" + os.read(display_r, 64).decode().strip()
        started.append(subprocess.Popen([LAUNCHER, "--launch-immediately"], env=env, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        started.append(subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

        def player():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and (app.name or "").lower() == "tunsel" and app.childCount > 0:
                    return app
            return None
        app = wait_for(player)
        if app is None:
            print("the player did not appear on the accessibility bus")
            return 1
        menu_item = wait_for(lambda: find(app, lambda a: a.getRoleName() == "menu item" and (a.name or "").startswith("Equalizer")))
        if menu_item is None:
            print("no Equalizer menu item")
            return 1
        menu_item.queryAction().doAction(0)
        equalizer = wait_for(lambda: find(app, lambda a: a.getRoleName() == "slider" and a.name == "80 Hz"))

        rows = tree(app)
        for depth, role, name, value in rows:
            print("  " * depth + "%s %r%s" % (role, name, value))
        seen = {(role, name) for _, role, name, _ in rows}
        failures = ["missing: %s %r" % c for c in MAIN_WINDOW + EQUALIZER if c not in seen]
        failures += ["offered though hidden: %r" % n for n in NEVER if any(name == n for _, _, name, _ in rows)]
        if equalizer is None:
            failures.append("the equalizer window did not open")
        for failure in failures:
            print("FAIL", failure)
        return 1 if failures else 0
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
