#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop console end to end, as a user drives it, through the accessibility tree (AT-SPI).

Run by ctest inside the network lab under Xvfb:
    scripts/lab.sh -- xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /usr/bin/python3 tests/gui/e2e/mainwindow_e2e.py

It starts the demo as a new user does (demodriver.Demo), waits for the servers to be listed,
closes the scan's wait dialog, selects a server, opens its portal, and checks the URL that
reached the desktop's URL handler: a recorder script, set up as the browser (BROWSER) and as the
xdg handler of http and https in a private HOME. Then it ends the console as a session would
(SIGTERM) and expects a clean exit of the console and of the demo, with no service left behind.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demodriver import Demo, fail, find, press, say, sensitive, wait_for  # noqa: E402

CHOSEN = "Office-NAS"
CHOSEN_URL = "http://127.0.0.2:8080/"


def main():
    with Demo("mainwindow_e2e") as demo:
        demo.select(CHOSEN)

        # Open its portal once the portal probe has answered.
        open_button = wait_for("the Open button", lambda: find(demo.frame, "push button", "Open"))
        wait_for("Open to be usable", lambda: sensitive(open_button), timeout=20)
        press(open_button)

        def opened():
            if not os.path.exists(demo.record):
                return None
            with open(demo.record, encoding="utf-8") as f:
                return [line.strip() for line in f if line.strip()]

        urls = wait_for("the URL handler to be called", opened, timeout=15)
        if urls != [CHOSEN_URL]:
            fail("the URL handler got %s, expected %s" % (urls, CHOSEN_URL))
        say("the portal opened at " + urls[0])
        demo.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())
