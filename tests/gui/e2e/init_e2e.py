#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The initialisation end to end, as a new user meets it, through the accessibility tree (AT-SPI).

Run by ctest inside the network lab under Xvfb:
    scripts/lab.sh -- xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /usr/bin/python3 tests/gui/e2e/init_e2e.py

It starts the demo (scripts/demo.sh with a display) through the shared driver. Its fleet has one server fresh from the
factory, NAS-5A3C01: after the scan the console offers it in the prompt of uninitialised
servers. The run chooses it, keeps the 1-click setup, gives the server a new name and an
administrator password, starts, and expects "Congratulations" on the progress page. It declines
the registration that follows and expects the list to show the server initialised under its new
name. Then it ends the console as a session would (SIGTERM) and expects nothing left running.
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from configuration_e2e import key, poll, type_keys  # noqa: E402
from demodriver import Demo, click, fail, find, find_named, press, say, sensitive, wait_for  # noqa: E402
from mainwindow_e2e import PROMPT_TITLE, descendants, showing  # noqa: E402

FRESH = "NAS-5A3C01"
PREFIX = "New-"
PASSWORD = "s3cret"
CONGRATULATIONS = "Congratulations! Your NAS is now ready for use. You can close this wizard."
PORTAL_BOX = "Connect to web portal upon close"
KEY_HOME = 0xFF50


def wizard_button(dialog, prefix):
    for node in descendants(dialog):
        if node.getRoleName() == "push button" and node.name.replace("&", "").startswith(prefix) and showing(node):
            return node
    return None


def main():
    import pyatspi
    with Demo("init_e2e", keep_prompt=True) as demo:
        # The prompt lists the fresh server; choosing it enables Ok.
        prompt = wait_for("the prompt of uninitialised servers", lambda: find(demo.app, "dialog", PROMPT_TITLE),
                          timeout=15)
        ok = wait_for("the prompt's Ok", lambda: find(prompt, "push button", "Ok"))
        if sensitive(ok):
            fail("Ok is usable before a server is chosen")
        cell = wait_for("the fresh server in the prompt", lambda: find(prompt, "table cell", FRESH))
        for _ in range(3):
            click(cell)
            if poll(lambda: sensitive(ok), timeout=3):
                break
        else:
            fail("choosing the server did not enable Ok")
        press(ok)
        say("chose " + FRESH + " in the prompt")

        # The wizard: the 1-click setup is preset on its start page.
        wizard = wait_for("the initialisation wizard", lambda: find(demo.app, "dialog", "Vantorix"), timeout=15)
        one_click = wait_for("the 1-click choice", lambda: find(wizard, "radio button", "1-click Setup (Recommended)"))
        if not one_click.getState().contains(pyatspi.STATE_CHECKED):
            fail("the 1-click setup is not preset")
        press(wait_for("Next", lambda: wizard_button(wizard, "Next")))

        # Basic settings: a new name, the password twice, then Start.
        name = wait_for("the server name field", lambda: find(wizard, "text", "Enter the server name"))
        wait_for("the name preset", lambda: name.queryText().getText(0, -1) == FRESH, timeout=5)
        name.queryComponent().grabFocus()
        key(KEY_HOME)
        type_keys(PREFIX)
        wait_for("the typed name", lambda: name.queryText().getText(0, -1) == PREFIX + FRESH, timeout=5)
        for label in ("Enter the new password for 'admin'", "Confirm password"):
            field = wait_for("the field " + label, lambda: find(wizard, "password text", label))
            field.queryComponent().grabFocus()
            type_keys(PASSWORD)
        start = wait_for("Start", lambda: wizard_button(wizard, "Start"))
        wait_for("Start to be usable", lambda: sensitive(start), timeout=5)
        press(start)

        # The progress page follows the server to its end.
        result = wait_for("Congratulations", lambda: showing(find_named(wizard, CONGRATULATIONS)) and
                          find_named(wizard, CONGRATULATIONS), timeout=120)
        say(result.name)
        portal = wait_for("the portal box", lambda: find(wizard, "check box", PORTAL_BOX))
        if not portal.getState().contains(pyatspi.STATE_CHECKED):
            fail("the portal box is not ticked after a successful run")
        press(portal)
        wait_for("the portal box cleared", lambda: not portal.getState().contains(pyatspi.STATE_CHECKED), timeout=5)
        finish = wait_for("Finish", lambda: wizard_button(wizard, "Finish"))
        wait_for("Finish to be usable", lambda: sensitive(finish), timeout=5)
        press(finish)

        # The registration follows with the new account; this run declines it.
        register = wait_for("the registration wizard", lambda: find_named(demo.app, "Register your NAS"), timeout=30)
        dialog = register
        while dialog.parent is not None and dialog.getRoleName() != "dialog":
            dialog = dialog.parent
        press(wait_for("the registration's Cancel", lambda: wizard_button(dialog, "Cancel")))
        yes = wait_for("the question whether to quit", lambda: find(demo.app, "push button", "Yes"), timeout=10)
        press(yes)
        wait_for("the registration to close", lambda: find_named(demo.app, "Register your NAS") is None, timeout=20)

        wait_for("the list to show the new name (got %s)" % demo.names(), lambda: PREFIX + FRESH in demo.names(),
                 timeout=30)
        wait_for("its page to show it initialised",
                 lambda: not showing(find(demo.frame, "push button", "Start Initializing")), timeout=30)
        say("listed as " + ", ".join(demo.names()))

        demo.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())
