#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Wake-on-LAN and a power action end to end, as a user drives the desktop console through the
accessibility tree (AT-SPI).

Run inside the network lab under Xvfb:
    scripts/lab.sh -- xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /usr/bin/python3 tests/gui/e2e/power_e2e.py

Through the README's demo (demodriver.Demo; its servers listen for Wake-on-LAN on port 9009): it
remembers a server for Wake-on-LAN (WOL Setting, its first interface ticked), shuts it down (the
login dialog, the confirmation), sees it gone after a scan, wakes it from the Wake dialog and
sees it back after a scan. Then it ends the console with SIGTERM.
"""
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demodriver import (KEY_DOWN, KEY_RETURN, KEY_RIGHT, KEY_UP, Demo, click, find, find_named, keys,  # noqa: E402
                        press, say, sensitive, wait_for)

CHOSEN = "Office-NAS"
CONFIRM_SHUT_DOWN = "All connections will be terminated. Are you sure you want to shut down the server?"


def main():
    import pyatspi
    with Demo("power_e2e") as demo:
        app, frame = demo.app, demo.frame

        # Menus are popups, which the accessibility tree does not hold: the menu is opened with the
        # pointer and its items are chosen with the keyboard, as a user may. Up from no item goes
        # to the last one, the Wake-on-LAN submenu; Right opens it at WOL Setting.
        paths = {
            "WOL Setting": (KEY_UP, KEY_RIGHT, KEY_RETURN),
            "Wake": (KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_RETURN),
            "Shut Down": (KEY_UP, KEY_UP, KEY_RETURN),
        }

        def choose(item):
            """An Action menu command: the Action button clicked, then the item."""
            click(wait_for("the Action button", lambda: find(frame, "push button", "Action")))
            time.sleep(0.5)
            keys(*paths[item])

        def scan():
            press(wait_for("the Scan button", lambda: find(frame, "push button", "Scan")))
            demo.close_scan_wait()

        demo.select(CHOSEN)

        # Remember it for Wake-on-LAN: its first interface ticked, OK.
        choose("WOL Setting")
        wol = wait_for("the Wake-on-LAN setting", lambda: demo.window("dialog", "Wake-on-Lan (WOL)"))
        table = wait_for("its interface list", lambda: find(wol, "table"))
        cell = table.queryTable().getAccessibleAt(0, 0)
        # The box is at the left of the first cell: the pointer onto it, a click.
        x, y, w, h = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        for event in (pyatspi.MOUSE_ABS, pyatspi.MOUSE_B1P, pyatspi.MOUSE_B1R):
            pyatspi.Registry.generateMouseEvent(x + min(w // 2, 12), y + h // 2, event)
            time.sleep(0.2)
        wait_for("the tick", lambda: cell.getState().contains(pyatspi.STATE_CHECKED), timeout=5)
        press(find(wol, "push button", "Ok"))
        wait_for("the setting to close", lambda: demo.window("dialog", "Wake-on-Lan (WOL)") is None, timeout=10)

        # Shut it down: the account, then the confirmation.
        choose("Shut Down")
        login = wait_for("the login dialog", lambda: demo.window("dialog", "Login"))
        password = wait_for("the password field", lambda: find(login, "password text"))
        password.queryEditableText().setTextContents("admin")
        ok = find(login, "push button", "Ok")
        wait_for("Ok to be usable", lambda: sensitive(ok), timeout=5)
        press(ok)
        # The confirmation comes once the server has accepted the account (the wait in between).
        question = wait_for("the confirmation", lambda: find_named(app, CONFIRM_SHUT_DOWN), timeout=20)
        box = question
        while box.parent is not None and box.getRoleName() not in ("alert", "dialog", "window"):
            box = box.parent
        press(wait_for("the confirmation's Ok", lambda: find(box, "push button", "Ok")))
        wait_for("the confirmation to close", lambda: find_named(app, CONFIRM_SHUT_DOWN) is None, timeout=10)
        scan()
        wait_for("%s gone after a scan (got %s)" % (CHOSEN, demo.names()), lambda: CHOSEN not in demo.names(),
                 timeout=20)
        say("%s shut down and gone after a scan" % CHOSEN)

        # Wake it from the Wake dialog; a scan finds it again.
        choose("Wake")
        wake = wait_for("the Wake dialog", lambda: demo.window("dialog", "Wake"))
        table = wait_for("the remembered servers", lambda: find(wake, "table"))
        click(table.queryTable().getAccessibleAt(0, 0))
        wake_button = find(wake, "push button", "Wake")
        wait_for("Wake to be usable", lambda: sensitive(wake_button), timeout=5)
        press(wake_button)
        press(find(wake, "push button", "Close"))
        time.sleep(3)  # the server boots (1.5 s in the demo fleet) and announces itself
        scan()
        wait_for("%s back after a scan (got %s)" % (CHOSEN, demo.names()), lambda: CHOSEN in demo.names(),
                 timeout=30)
        say("%s woken and back after a scan" % CHOSEN)
        demo.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())
