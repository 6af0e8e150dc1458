"""A screen reader's view of a program: a virtual X display, the accessibility
bus on the session bus this process runs on, and the program's windows read
over AT-SPI, polled with a deadline, the way Orca reads them."""

import os
import select
import subprocess
import time

# How long anything may take to appear: a window, a focus, the bus.
DEADLINE = 20.0
POLL = 0.1

# Qt gives a static text the role "label"; newer AT-SPI names it "static".
STATIC_TEXT_ROLES = ("label", "static")


class Skip(Exception):
    """What this machine cannot give the test, in words."""


def poll(what, attempt, deadline=DEADLINE):
    """attempt() until it answers something other than None; a failure of
    the bus on the way (a window that went while it was read) is retried."""
    end = time.monotonic() + deadline
    last_error = None
    while time.monotonic() < end:
        try:
            found = attempt()
            if found is not None:
                return found
        except Exception as error:  # noqa: BLE001 - AT-SPI raises GLib errors of every kind
            last_error = error
        time.sleep(POLL)
    raise AssertionError(f"{what}: nothing within {deadline:.0f} s" + (f" ({last_error})" if last_error else ""))


class Display:
    """Xvfb on a display number of its own choosing."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], POLL)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.close()
            raise Skip("Xvfb did not start")
        self.name = ":" + number.strip().decode()

    def close(self):
        self.process.terminate()
        self.process.wait()


class AccessibilityBus:
    """at-spi-bus-launcher on the session bus, for the display given."""

    def __init__(self, launcher, display):
        from gi.repository import Gio, GLib

        self.process = subprocess.Popen([launcher, "--launch-immediately"], env=dict(os.environ, DISPLAY=display),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def address():
            reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                      GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
            return reply.unpack()[0] or None

        try:
            poll("the accessibility bus", address, deadline=10)
        except AssertionError as error:
            self.close()
            raise Skip(f"the accessibility bus does not start here: {error}") from None

    def close(self):
        self.process.terminate()
        self.process.wait()


def pyatspi():
    """The AT-SPI client, loaded once the bus is up: it looks for the bus
    the first time it is used."""
    import pyatspi as client
    return client


def descendants(accessible):
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def showing(accessible):
    return accessible.getState().contains(pyatspi().STATE_SHOWING)


def focused(accessible):
    return accessible.getState().contains(pyatspi().STATE_FOCUSED)


def press(accessible):
    """The button's own press action, as a screen reader's user gives it."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


class Program:
    """One run of the program under test, on the display given."""

    def __init__(self, executable, args, env):
        self.process = subprocess.Popen([executable, "-platform", "xcb", *args], env=env)

    def application(self):
        desktop = pyatspi().Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid:
                # Read afresh each time: the client's cache may hold states
                # from before the last event.
                app.clear_cache()
                return app
        return None

    def showing_window(self, name, description=None):
        app = self.application()
        if app is None:
            return None
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if (window is not None and window.name == name and showing(window) and
                    (description is None or window.description == description)):
                return window
        return None

    def window(self, name, description=None):
        """The top-level window showing with that name (and description)."""
        try:
            what = f"window «{name}»" + (f" reading {description.splitlines()[0]!r}" if description else "")
            return poll(what, lambda: self.showing_window(name, description))
        except AssertionError as error:
            raise AssertionError(f"{error}; showing: {self.showing_windows()!r}") from None

    def showing_windows(self):
        try:
            app = self.application()
            windows = [app.getChildAtIndex(i) for i in range(app.childCount)] if app is not None else []
            return [(w.getRoleName(), w.name, w.description) for w in windows if w is not None and showing(w)]
        except Exception as error:  # noqa: BLE001 - only words for a failure already told
            return [str(error)]

    def window_gone(self, name, description=None):
        """Until that window no longer shows: a button's action is a click
        still to come, and the window under a box takes nothing until then."""
        poll(f"window «{name}» to close", lambda: self.showing_window(name, description) is None or None)

    def button(self, window, name):
        for accessible in descendants(window):
            if accessible.getRoleName() == "push button" and accessible.name == name:
                return accessible
        raise AssertionError(f"no button «{name}» in «{window.name}»")

    def close_window(self, title):
        """What a window manager sends when its close box is pressed."""
        from Xlib import X, display, protocol

        x = display.Display(os.environ["DISPLAY"])
        try:
            atom = x.intern_atom
            for window in x.screen().root.query_tree().children:
                pid = window.get_full_property(atom("_NET_WM_PID"), X.AnyPropertyType)
                name = window.get_full_property(atom("_NET_WM_NAME"), atom("UTF8_STRING"))
                if pid and pid.value[0] == self.process.pid and name and name.value.decode() == title:
                    window.send_event(protocol.event.ClientMessage(
                        window=window, client_type=atom("WM_PROTOCOLS"),
                        data=(32, [atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
                    # A round trip, not a flush: a request still unread
                    # when the connection closes may be dropped by the server.
                    x.sync()
                    return
        finally:
            x.close()
        raise AssertionError(f"no window «{title}» of the program on the display")

    def wait(self):
        try:
            return self.process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the program did not end") from None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
