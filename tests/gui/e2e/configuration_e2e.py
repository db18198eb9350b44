#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Configuration end to end, as a user drives it, through the accessibility tree (AT-SPI).

Run by ctest inside the network lab under Xvfb:
    scripts/lab.sh -- xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /usr/bin/python3 tests/gui/e2e/configuration_e2e.py

It starts the demo as a new user does (scripts/demo.sh with a display), waits for the servers to
be listed, selects Office-NAS, presses Configuration, logs in with the demo's account (admin /
admin) by typing into the login dialog, types a new beginning into the server name on the
sheet's Server page, presses Ok, and expects the list to show the server under its new name at
its new place (first). Then it ends the console as a session would (SIGTERM).
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mainwindow_e2e import find, press, sensitive  # noqa: E402

CHOSEN = "Office-NAS"
PREFIX = "Aa-"
BEFORE = ["Archive", "Backup-Vault", "NAS-5A3C01", "Office-NAS", "Secure-Store", "経理部ファイルサーバ"]
AFTER = ["Aa-Office-NAS", "Archive", "Backup-Vault", "NAS-5A3C01", "Secure-Store", "経理部ファイルサーバ"]
KEY_HOME = 0xFF50


def fail(message):
    print("configuration_e2e: FAIL: " + message, flush=True)
    sys.exit(1)


def poll(predicate, timeout, step=0.2):
    """The predicate's first true value within the time, else None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except Exception:  # the tree changes under us while windows build themselves
            value = None
        if value:
            return value
        time.sleep(step)
    return None


def wait_for(what, predicate, timeout=30.0):
    value = poll(predicate, timeout)
    if not value:
        fail("timed out waiting for " + what)
    return value


def type_keys(text):
    """Types text on the keyboard, a key press and release for each character."""
    import pyatspi
    for ch in text:
        pyatspi.Registry.generateKeyboardEvent(ord(ch), None, pyatspi.KEY_SYM)
        time.sleep(0.05)


def key(keysym):
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    time.sleep(0.05)


def click(node):
    """A click at the middle of the node, as a user with a mouse."""
    import pyatspi
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for event in (pyatspi.MOUSE_ABS, pyatspi.MOUSE_B1P, pyatspi.MOUSE_B1R):
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, event)
        time.sleep(0.15)


def main():
    from demodriver import Demo
    with Demo("configuration_e2e") as demo:
        app, frame, listbox = demo.app, demo.frame, demo.listbox
        names = demo.names
        if names() != BEFORE:
            fail("the list shows %s" % names())
        # The first click can reach the window while it is still taking the focus back from the
        # scan's wait dialog: a user clicks again.
        for _ in range(3):
            click(listbox.getChildAtIndex(BEFORE.index(CHOSEN)))
            if poll(lambda: find(frame, "label", CHOSEN), timeout=5):
                break
        else:
            fail("timed out waiting for the server's page")

        configuration = wait_for("the Configuration button", lambda: find(frame, "push button", "Configuration"))
        wait_for("Configuration to be usable", lambda: sensitive(configuration), timeout=10)
        press(configuration)

        # The login dialog: the user name is preset, the password field has the keyboard.
        login = wait_for("the login dialog", lambda: find(app, "dialog", "Login"))
        user = wait_for("the user name field", lambda: find(login, "text", "Username"))
        if user.queryText().getText(0, -1) != "admin":
            fail("the user name is not preset to admin")
        ok = wait_for("the login's Ok", lambda: find(login, "push button", "Ok"))
        if sensitive(ok):
            fail("Ok is usable before a password was typed")
        password = wait_for("the password field", lambda: find(login, "password text", "Password"))
        password.queryComponent().grabFocus()
        type_keys("admin")
        wait_for("Ok to be usable once a password is typed", lambda: sensitive(ok), timeout=5)
        press(ok)
        print("configuration_e2e: logged in", flush=True)

        # The sheet's Server page: a new beginning for the name, then Ok.
        sheet = wait_for("the configuration sheet", lambda: find(app, "dialog", "Configuration"), timeout=20)
        name = wait_for("the server name field", lambda: find(sheet, "text", "Server name"))
        if name.queryText().getText(0, -1) != CHOSEN:
            fail("the name field shows %r" % name.queryText().getText(0, -1))
        name.queryComponent().grabFocus()
        key(KEY_HOME)
        type_keys(PREFIX)
        wait_for("the typed name", lambda: name.queryText().getText(0, -1) == PREFIX + CHOSEN, timeout=5)
        press(wait_for("the sheet's Ok", lambda: find(sheet, "push button", "Ok")))

        wait_for("the list to show the new name at its place (got %s)" % names(), lambda: names() == AFTER,
                 timeout=70)
        wait_for("the sheet to close", lambda: find(app, "dialog", "Configuration") is None, timeout=10)
        print("configuration_e2e: renamed, listed as " + ", ".join(names()), flush=True)

        os.kill(demo.console, signal.SIGTERM)
        try:
            code = demo.demo.wait(timeout=40)
        except subprocess.TimeoutExpired:
            fail("the demo did not end within 40 s of the console's SIGTERM")
        if code != 0:
            fail("the demo ended with %d" % code)
        print("configuration_e2e: passed", flush=True)
        return 0


if __name__ == "__main__":
    sys.exit(main())
