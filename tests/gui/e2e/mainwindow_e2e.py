#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop console end to end, as a user drives it, through the accessibility tree (AT-SPI).

Run by ctest inside the network lab under Xvfb:
    scripts/lab.sh -- xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /usr/bin/python3 tests/gui/e2e/mainwindow_e2e.py

It starts the demo as a new user does (scripts/demo.sh with a display: nas-sim's default fleet on
loopback, then vantorix, which starts the discovery service itself), waits for the servers to be
listed, closes the scan's wait dialog, selects a server, opens its portal, and checks the URL that
reached the desktop's URL handler: a recorder script, set up as the browser (BROWSER) and as the
xdg handler of http, https and ftp in a private HOME. It opens the Connect and Action menus through
their buttons, reads their items (texts and enabled states) from the tree, and chooses Connect via
FTP there. It kills the discovery service (SIGKILL), expects the console to say so once, and a
Scan to start a new service and list the fleet again. Then it ends the console as a session would
(SIGTERM) and expects a clean exit of the console and of the demo, with no service left behind.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("QUORVIX_BIN_DIR", "")
SOURCE = os.environ.get("QUORVIX_SOURCE_DIR", "")
EXPECTED = ["Archive", "Backup-Vault", "NAS-5A3C01", "Office-NAS", "Secure-Store", "経理部ファイルサーバ"]
CHOSEN = "Office-NAS"
CHOSEN_URL = "http://127.0.0.2:8080/"
CHOSEN_FTP = "ftp://127.0.0.2"
# The menus' items and whether they can be chosen with Office-NAS selected (initialised, able to
# sleep) and no server remembered for Wake-on-LAN.
CONNECT_ITEMS = {"Map Local Network Drive": True, "Create Remote File Folder": True, "Connect via FTP": True}
ACTION_ITEMS = {"Software Update": True, "Restart": True, "Sleep": True, "Shut Down": True, "Wake-on-LAN": True}
WOL_ITEMS = {"WOL Setting": True, "Wake": False}
ESCAPE_KEYSYM = 0xff1b
SERVICE_STOPPED = "The discovery service has stopped. Click Scan to start it again."


def fail(message):
    print("mainwindow_e2e: FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, predicate, timeout=30.0, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except Exception:  # the tree changes under us while the window builds itself
            value = None
        if value:
            return value
        time.sleep(step)
    fail("timed out waiting for " + what)


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def make_home(work):
    """A private HOME whose URL handler is a recorder, for xdg-open and for Qt's fallback alike."""
    home = os.path.join(work, "home")
    record = os.path.join(work, "opened.txt")
    recorder = os.path.join(work, "browser")
    write(recorder, '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % record, 0o755)
    apps = os.path.join(home, ".local", "share", "applications")
    write(os.path.join(apps, "recorder.desktop"),
          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
          "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/ftp;\n" % recorder)
    write(os.path.join(home, ".config", "mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
          "x-scheme-handler/https=recorder.desktop\nx-scheme-handler/ftp=recorder.desktop\n")
    return home, recorder, record


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def sensitive(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def showing(node):
    import pyatspi
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


def child_nodes(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find_button(root, name):
    """A push button, or a button with a menu, by its name."""
    return find(root, "push button", name) or find(root, "button menu", name)


def menu_items(menu):
    """The items of a menu by name (separators have none), with whether they can be chosen."""
    return {item.name: sensitive(item) for item in child_nodes(menu) if item.getRoleName() == "menu item" and item.name}


def find_named(root, name):
    for node in descendants(root):
        if node.name == name:
            return node
    return None


def open_menu(button, what):
    """Presses a menu button and returns its menu (the button's child) once it shows."""
    press(button)

    def shown_menu():
        menus = child_nodes(button)
        return menus[0] if menus and showing(menus[0]) else None

    return wait_for(what, shown_menu, timeout=10)


PROMPT_TITLE = "Initialize NAS server"


def dismiss_prompt(app):
    """The demo fleet has a server fresh from the factory: every scan ends with the prompt that
    offers to initialise it, which these runs decline."""
    dialog = wait_for("the prompt of uninitialised servers", lambda: find(app, "dialog", PROMPT_TITLE), timeout=15)
    press(wait_for("the prompt's Cancel", lambda: find(dialog, "push button", "Cancel")))
    wait_for("the prompt to close", lambda: find(app, "dialog", PROMPT_TITLE) is None, timeout=10)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            return action.doAction(i)
    return action.doAction(0)


def processes_of(exe):
    """Process ids running the given program, with their environment."""
    exe = os.path.realpath(exe)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % pid) != exe:
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/stat" % pid, encoding="utf-8") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        yield int(pid), ppid, environ


def main():
    if not BIN or not os.path.exists(os.path.join(BIN, "vantorix")):
        fail("QUORVIX_BIN_DIR does not hold vantorix")
    if not SOURCE or not os.path.exists(os.path.join(SOURCE, "scripts", "demo.sh")):
        fail("QUORVIX_SOURCE_DIR does not hold scripts/demo.sh")
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run under xvfb-run")
    work = tempfile.mkdtemp(prefix="quorvix-e2e-")
    tmp = os.path.join(work, "tmp")
    os.mkdir(tmp, 0o700)
    xdg_runtime = os.path.join(work, "xdg")
    os.mkdir(xdg_runtime, 0o700)
    home, recorder, record = make_home(work)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_RUNTIME_DIR": xdg_runtime,
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "TMPDIR": tmp,
        "BROWSER": recorder,
        "QUORVIX_BUILD_DIR": os.path.dirname(os.path.realpath(BIN)),
        "QUORVIX_TRACE": os.path.join(work, "trace.log"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    })
    children = []
    try:
        children.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         stderr=subprocess.DEVNULL))
        demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "demo.sh")], env=env)
        children.append(demo)

        def the_console():
            for pid, ppid, _ in processes_of(os.path.join(BIN, "vantorix")):
                if ppid == demo.pid:
                    return pid
            return None

        console = wait_for("the demo to start vantorix", the_console, timeout=60)

        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name in ("vantorix", "Vantorix"):
                    return app
            return None

        app = wait_for("the console on the accessibility bus", application)
        frame = wait_for("the main window", lambda: find(app, "frame", "Vantorix"))

        # The scan at start-up: its wait dialog's Cancel becomes usable once the scan has ended.
        cancel = wait_for("the scan's wait dialog", lambda: find(app, "push button", "Cancel"))
        wait_for("the end of the scan", lambda: sensitive(cancel), timeout=30)
        press(cancel)
        dismiss_prompt(app)

        listbox = wait_for("the server list", lambda: find(frame, "list", "Server"))

        def names():
            return [listbox.getChildAtIndex(i).name for i in range(listbox.childCount)]

        wait_for("the default fleet in the list (got %s)" % names(), lambda: names() == EXPECTED, timeout=20)
        print("mainwindow_e2e: listed " + ", ".join(names()), flush=True)

        # Select a server as a user would: the pointer onto its row, a click.
        row = listbox.getChildAtIndex(EXPECTED.index(CHOSEN))
        x, y, w, h = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        cx, cy = x + w // 2, y + h // 2
        for event in (pyatspi.MOUSE_ABS, pyatspi.MOUSE_B1P, pyatspi.MOUSE_B1R):
            pyatspi.Registry.generateMouseEvent(cx, cy, event)
            time.sleep(0.2)
        wait_for("the server's page", lambda: find(frame, "label", CHOSEN), timeout=10)

        # Open its portal once the portal probe has answered.
        open_button = wait_for("the Open button", lambda: find(frame, "push button", "Open"))
        wait_for("Open to be usable", lambda: sensitive(open_button), timeout=20)
        press(open_button)

        def opened():
            if not os.path.exists(record):
                return None
            with open(record, encoding="utf-8") as f:
                return [line.strip() for line in f if line.strip()]

        urls = wait_for("the URL handler to be called", opened, timeout=15)
        if urls != [CHOSEN_URL]:
            fail("the URL handler got %s, expected %s" % (urls, CHOSEN_URL))
        print("mainwindow_e2e: the portal opened at " + urls[0], flush=True)

        # The Connect menu through the tree: its items and their states, then one chosen.
        connect_button = wait_for("the Connect button", lambda: find_button(frame, "Connect"))
        wait_for("Connect to be usable", lambda: sensitive(connect_button), timeout=10)
        connect_menu = open_menu(connect_button, "the Connect menu to open")
        items = menu_items(connect_menu)
        if items != CONNECT_ITEMS:
            fail("the Connect menu shows %s, expected %s" % (items, CONNECT_ITEMS))
        ftp = [item for item in child_nodes(connect_menu) if item.name == "Connect via FTP"][0]
        press(ftp)
        wait_for("the FTP site to open", lambda: CHOSEN_FTP in (opened() or []), timeout=15)
        wait_for("the Connect menu to close", lambda: not showing(connect_menu), timeout=10)
        print("mainwindow_e2e: chose Connect via FTP from the tree: " + CHOSEN_FTP, flush=True)

        # The Action menu and its Wake-on-LAN submenu: read, then closed with Escape.
        action_button = wait_for("the Action button", lambda: find_button(frame, "Action"))
        action_menu = open_menu(action_button, "the Action menu to open")
        items = menu_items(action_menu)
        if items != ACTION_ITEMS:
            fail("the Action menu shows %s, expected %s" % (items, ACTION_ITEMS))
        wol_item = [item for item in child_nodes(action_menu) if item.name == "Wake-on-LAN"][0]
        wol_menus = child_nodes(wol_item)
        if len(wol_menus) != 1 or menu_items(wol_menus[0]) != WOL_ITEMS:
            fail("the Wake-on-LAN submenu shows %s, expected %s"
                 % ([menu_items(m) for m in wol_menus], WOL_ITEMS))
        pyatspi.Registry.generateKeyboardEvent(ESCAPE_KEYSYM, None, pyatspi.KEY_SYM)
        wait_for("the Action menu to close", lambda: not showing(action_menu), timeout=10)
        print("mainwindow_e2e: read the Action menu from the tree", flush=True)

        def the_services():
            return [pid for pid, _, environ in processes_of(os.path.join(BIN, "beaconry"))
                    if any(v.startswith(b"QUORVIX_RUNTIME_DIR=" + tmp.encode()) for v in environ)]

        # The service dies under the console: said once, and the next Scan brings it all back.
        killed = wait_for("the discovery service", the_services)
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        message = wait_for("the message that the service stopped", lambda: find_named(app, SERVICE_STOPPED))
        box = message
        while box.parent is not None and box.getRoleName() not in ("alert", "dialog", "window"):
            box = box.parent
        ok = wait_for("the message's OK button", lambda: find(box, "push button", "Ok"))
        press(ok)
        wait_for("the message to close", lambda: find_named(app, SERVICE_STOPPED) is None, timeout=10)
        time.sleep(1)
        if find_named(app, SERVICE_STOPPED) is not None:
            fail("the stopped service was reported more than once")
        press(wait_for("the Scan button", lambda: find(frame, "push button", "Scan")))
        cancel = wait_for("the scan's wait dialog", lambda: find(app, "push button", "Cancel"))
        wait_for("the end of the scan", lambda: sensitive(cancel), timeout=30)
        press(cancel)
        dismiss_prompt(app)
        wait_for("the fleet listed again (got %s)" % names(), lambda: names() == EXPECTED, timeout=20)
        restarted = [pid for pid in the_services() if pid not in killed]
        if not restarted:
            fail("no new discovery service runs after the Scan")
        print("mainwindow_e2e: the killed service was reported once and restarted by Scan", flush=True)

        # The session ends the console: a clean exit, and the demo stops what it started.
        os.kill(console, signal.SIGTERM)
        try:
            code = demo.wait(timeout=40)
        except subprocess.TimeoutExpired:
            fail("the demo did not end within 40 s of the console's SIGTERM")
        if code != 0:
            fail("the demo ended with %d" % code)

        def left_behind(program):
            return [pid for pid, _, environ in processes_of(os.path.join(BIN, program))
                    if any(v.startswith(b"QUORVIX_RUNTIME_DIR=" + tmp.encode()) for v in environ)
                    or any(v == b"TMPDIR=" + tmp.encode() for v in environ)]

        for program in ("vantorix", "beaconry", "nas-sim"):
            if left_behind(program):
                fail("the demo left %s running" % program)
        print("mainwindow_e2e: passed", flush=True)
        return 0
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    child.kill()


if __name__ == "__main__":
    sys.exit(main())
