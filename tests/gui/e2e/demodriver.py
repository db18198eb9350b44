# SPDX-License-Identifier: GPL-3.0-or-later
"""The README's demo as an end-to-end run drives it: the demo started as a new user
starts it (scripts/demo.sh with a display: nas-sim's default fleet on loopback, then vantorix,
which starts the discovery service itself), the console found on the accessibility bus (AT-SPI),
the ways a user acts on it, and a clean end.

    with Demo("power_e2e") as demo:            # the servers listed, the start-up scan's wait closed
        demo.select("Office-NAS")
        press(find(demo.frame, "push button", "Open"))
        demo.end()                             # SIGTERM; the demo must end and leave nothing behind

Run under xvfb-run and dbus-run-session, inside the network lab (see the scripts that use it).
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The tree's and the processes' helpers are the main window's run's.
from mainwindow_e2e import (BIN, EXPECTED, SOURCE, descendants, dismiss_prompt, find, find_named,  # noqa: E402,F401
                            make_home, press, processes_of, sensitive)

_PROGRAM = ["e2e"]


def fail(message):
    print("%s: FAIL: %s" % (_PROGRAM[0], message), flush=True)
    sys.exit(1)


def say(message):
    print("%s: %s" % (_PROGRAM[0], message), flush=True)


def wait_for(what, predicate, timeout=30.0, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except Exception:  # the tree changes under us while windows build themselves
            value = None
        if value:
            return value
        time.sleep(step)
    fail("timed out waiting for " + what)


def click(node):
    """The pointer onto the middle of the node, a click of the first button."""
    import pyatspi
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    cx, cy = x + w // 2, y + h // 2
    for event in (pyatspi.MOUSE_ABS, pyatspi.MOUSE_B1P, pyatspi.MOUSE_B1R):
        pyatspi.Registry.generateMouseEvent(cx, cy, event)
        time.sleep(0.2)


# X key symbols of the keys a user types in menus and dialogs.
KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_RETURN = 0xFF52, 0xFF54, 0xFF53, 0xFF0D


def keys(*symbols):
    """Keys typed one after the other, to whatever has the keyboard (an open menu, a dialog)."""
    import pyatspi
    for symbol in symbols:
        pyatspi.Registry.generateKeyboardEvent(symbol, None, pyatspi.KEY_SYM)
        time.sleep(0.3)


class Demo:
    """The demo with the desktop console, from its start to the default fleet listed."""

    def __init__(self, program, keep_prompt=False):
        """keep_prompt: the prompt of uninitialised servers that follows the start-up scan is left
        open for the run to answer."""
        _PROGRAM[0] = program
        self.keep_prompt = keep_prompt
        if not BIN or not os.path.exists(os.path.join(BIN, "vantorix")):
            fail("QUORVIX_BIN_DIR does not hold vantorix")
        if not SOURCE or not os.path.exists(os.path.join(SOURCE, "scripts", "demo.sh")):
            fail("QUORVIX_SOURCE_DIR does not hold scripts/demo.sh")
        if not os.environ.get("DISPLAY"):
            fail("no DISPLAY: run under xvfb-run")
        self.work = tempfile.mkdtemp(prefix="quorvix-e2e-")
        self.tmp = os.path.join(self.work, "tmp")
        os.mkdir(self.tmp, 0o700)
        xdg_runtime = os.path.join(self.work, "xdg")
        os.mkdir(xdg_runtime, 0o700)
        home, recorder, self.record = make_home(self.work)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_RUNTIME_DIR": xdg_runtime,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "TMPDIR": self.tmp,
            "BROWSER": recorder,
            "QUORVIX_BUILD_DIR": os.path.dirname(os.path.realpath(BIN)),
            "QUORVIX_TRACE": os.path.join(self.work, "trace.log"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        self.children = []

    def __enter__(self):
        self.children.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                              stderr=subprocess.DEVNULL))
        self.demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "demo.sh")], env=self.env)
        self.children.append(self.demo)

        def the_console():
            for pid, ppid, _ in processes_of(os.path.join(BIN, "vantorix")):
                if ppid == self.demo.pid:
                    return pid
            return None

        self.console = wait_for("the demo to start vantorix", the_console, timeout=60)

        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name in ("vantorix", "Vantorix"):
                    return app
            return None

        self.app = wait_for("the console on the accessibility bus", application)
        self.frame = wait_for("the main window", lambda: find(self.app, "frame", "Vantorix"))
        self.close_scan_wait(dismiss=not self.keep_prompt)
        self.listbox = wait_for("the server list", lambda: find(self.frame, "list", "Server"))
        wait_for("the default fleet in the list (got %s)" % self.names(), lambda: self.names() == EXPECTED,
                 timeout=20)
        say("listed " + ", ".join(self.names()))
        return self

    def __exit__(self, *exc):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    child.kill()
        return False

    def names(self):
        return [self.listbox.getChildAtIndex(i).name for i in range(self.listbox.childCount)]

    def close_scan_wait(self, dismiss=True):
        """A scan's wait dialog: its Cancel becomes usable once the scan has ended. The demo fleet
        has a server fresh from the factory, so the prompt of uninitialised servers follows: it is
        cancelled unless dismiss is false."""
        cancel = wait_for("the scan's wait dialog", lambda: find(self.app, "push button", "Cancel"))
        wait_for("the end of the scan", lambda: sensitive(cancel), timeout=30)
        press(cancel)
        if dismiss:
            dismiss_prompt(self.app)
        time.sleep(0.5)

    def select(self, name):
        """A server selected as a user would: the pointer onto its row, a click."""
        click(self.listbox.getChildAtIndex(self.names().index(name)))
        wait_for("the page of " + name, lambda: find(self.frame, "label", name), timeout=10)

    def window(self, role, name=None):
        """A top-level window of the console (a dialog, a message box) by role and title."""
        for i in range(self.app.childCount):
            node = self.app.getChildAtIndex(i)
            if node is not None and node.getRoleName() == role and (name is None or node.name == name):
                return node
        return None

    def end(self):
        """The session ends the console: a clean exit, and the demo stops what it started."""
        os.kill(self.console, signal.SIGTERM)
        try:
            code = self.demo.wait(timeout=40)
        except subprocess.TimeoutExpired:
            fail("the demo did not end within 40 s of the console's SIGTERM")
        if code != 0:
            fail("the demo ended with %d" % code)

        def left_behind(program):
            return [pid for pid, _, environ in processes_of(os.path.join(BIN, program))
                    if any(v.startswith(b"QUORVIX_RUNTIME_DIR=" + self.tmp.encode()) for v in environ)
                    or any(v == b"TMPDIR=" + self.tmp.encode() for v in environ)]

        for program in ("vantorix", "beaconry", "nas-sim"):
            if left_behind(program):
                fail("the demo left %s running" % program)
        say("passed")
