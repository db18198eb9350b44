#!/usr/bin/python3
"""Power actions and Wake-on-LAN end to end, as a user drives the desktop console through the
accessibility tree (AT-SPI).

Run by ctest inside the network lab under Xvfb:
    scripts/lab.sh -- xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /usr/bin/python3 tests/gui/e2e/power_e2e.py

Through the README's demo (scripts/demo.sh: nas-sim's default fleet on loopback, Wake-on-LAN on
port 9009, then vantorix): it remembers a server for Wake-on-LAN (WOL Setting, one interface
ticked), shuts it down (the login dialog, the confirmation), sees it gone after a scan, wakes it
from the Wake dialog and sees it back after a scan. Then it ends the console with SIGTERM.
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


def fail(message):
    print("power_e2e: FAIL: " + message, flush=True)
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
    home, recorder, _ = make_home(work)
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

        listbox = wait_for("the server list", lambda: find(frame, "list", "Server"))

        def names():
            return [listbox.getChildAtIndex(i).name for i in range(listbox.childCount)]

        wait_for("the default fleet in the list (got %s)" % names(), lambda: names() == EXPECTED, timeout=20)
        print("power_e2e: listed " + ", ".join(names()), flush=True)

        def click(node):
            x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            cx, cy = x + w // 2, y + h // 2
            for event in (pyatspi.MOUSE_ABS, pyatspi.MOUSE_B1P, pyatspi.MOUSE_B1R):
                pyatspi.Registry.generateMouseEvent(cx, cy, event)
                time.sleep(0.2)

        def window(role, name=None):
            """A top-level window of the console (a dialog or a message box) by role and title."""
            for i in range(app.childCount):
                node = app.getChildAtIndex(i)
                if node is not None and node.getRoleName() == role and (name is None or node.name == name):
                    return node
            return None

        def choose(item):
            """An Action menu command, as a user picks it: the Action button, then the item."""
            press(wait_for("the Action button", lambda: find(frame, "push button", "Action")))
            if item in ("WOL Setting", "Wake"):
                submenu = wait_for("the Wake-on-LAN submenu", lambda: find(app, "menu", "Wake-on-LAN"))
                click(submenu)
            entry = wait_for("the menu item " + item, lambda: find(app, "menu item", item))
            press(entry)

        def scan():
            press(wait_for("the Scan button", lambda: find(frame, "push button", "Scan")))
            cancel = wait_for("the scan's wait dialog", lambda: find(app, "push button", "Cancel"))
            wait_for("the end of the scan", lambda: sensitive(cancel), timeout=30)
            press(cancel)
            time.sleep(0.5)

        def select(name):
            row = listbox.getChildAtIndex(names().index(name))
            click(row)
            wait_for("the page of " + name, lambda: find(frame, "label", name), timeout=10)

        select(CHOSEN)

        # Remember it for Wake-on-LAN: its first interface ticked, OK.
        choose("WOL Setting")
        wol = wait_for("the Wake-on-LAN setting", lambda: window("dialog", "Wake-on-Lan (WOL)"))
        table = wait_for("its interface list", lambda: find(wol, "table"))
        cell = table.queryTable().getAccessibleAt(0, 0)
        cell.queryAction().doAction(0)
        wait_for("the tick", lambda: cell.getState().contains(pyatspi.STATE_CHECKED), timeout=5)
        press(find(wol, "push button", "Ok"))
        wait_for("the setting to close", lambda: window("dialog", "Wake-on-Lan (WOL)") is None, timeout=10)

        # Shut it down: the account, the confirmation.
        choose("Shut Down")
        login = wait_for("the login dialog", lambda: window("dialog", "Login"))
        password = wait_for("the password field", lambda: find(login, "password text"))
        password.queryEditableText().setTextContents("admin")
        ok = find(login, "push button", "Ok")
        wait_for("Ok to be usable", lambda: sensitive(ok), timeout=5)
        press(ok)
        confirm = wait_for("the confirmation", lambda: find(app, "push button", "Ok") if window("dialog", "Login") is None else None,
                           timeout=20)
        press(confirm)
        scan()
        wait_for("%s gone after a scan (got %s)" % (CHOSEN, names()), lambda: CHOSEN not in names(), timeout=20)
        print("power_e2e: %s shut down and gone after a scan" % CHOSEN, flush=True)

        # Wake it from the Wake dialog; a scan finds it again.
        choose("Wake")
        wake = wait_for("the Wake dialog", lambda: window("dialog", "Wake"))
        table = wait_for("the remembered servers", lambda: find(wake, "table"))
        click(table.queryTable().getAccessibleAt(0, 0))
        wake_button = find(wake, "push button", "Wake")
        wait_for("Wake to be usable", lambda: sensitive(wake_button), timeout=5)
        press(wake_button)
        press(find(wake, "push button", "Close"))
        time.sleep(3)  # the server boots (1.5 s in the demo fleet) and announces itself
        scan()
        wait_for("%s back after a scan (got %s)" % (CHOSEN, names()), lambda: CHOSEN in names(), timeout=30)
        print("power_e2e: %s woken and back after a scan" % CHOSEN, flush=True)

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
        print("power_e2e: passed", flush=True)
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
