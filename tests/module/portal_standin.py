#!/usr/bin/env python3
"""A stand-in for the desktop portal's file chooser on a private session bus.

    portal_standin.py MODE RECORD

It owns org.freedesktop.portal.Desktop, writes each OpenFile / SaveFile call it receives to the
file RECORD (JSON) and answers as MODE says, then prints "ready" once it can be called:
  choose:URI     the user chose URI
  cancel         the user cancelled
  fail           the dialog ended in failure (response 2)
  error          the call itself fails with a D-Bus error
  silent         the call is never answered
  elsewhere:URI  as choose, from a request path of the portal's own choosing
  spoof:URI      another bus client first sends the caller a forged answer, then as choose
"""
import json
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"


def plain(value):
    """D-Bus values as JSON: byte arrays as text without their final NUL."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "replace")
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


def response(path, code, uris, destination=None):
    message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
    if destination:
        message.set_destination(destination)
    results = {"uris": dbus.Array(uris, signature="s")} if uris else {}
    message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
    return message


class Portal(dbus.service.Object):
    def __init__(self, bus, mode, record):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode, _, self.uri = mode.partition(":")
        self.record = record
        self.calls = []
        self.forger = None

    def handle(self, method, parent, title, options, sender, reply, error):
        self.calls.append({"method": method, "parent": str(parent), "title": str(title),
                           "options": plain(options), "sender": str(sender)})
        with open(self.record, "w") as out:
            json.dump(self.calls, out)
        if self.mode == "silent":
            return
        if self.mode == "error":
            error(dbus.DBusException("no file chooser here", name="org.freedesktop.DBus.Error.UnknownMethod"))
            return
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        if self.mode == "elsewhere":
            path = PATH + "/request/other_place"
        reply(dbus.ObjectPath(path))
        code, uris = {"cancel": (1, []), "fail": (2, [])}.get(self.mode, (0, [self.uri] if self.uri else []))

        def forge():
            self.forger = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)
            self.forger.send_message(response(path, 0, ["file:///forged.vornbass"], sender))
            self.forger.flush()
            return False

        def answer():
            self.bus.send_message(response(path, code, uris))
            return False

        if self.mode == "spoof":
            GLib.timeout_add(50, forge)
        GLib.timeout_add(300, answer)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def OpenFile(self, parent, title, options, sender=None, reply=None, error=None):
        self.handle("OpenFile", parent, title, options, sender, reply, error)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def SaveFile(self, parent, title, options, sender=None, reply=None, error=None):
        self.handle("SaveFile", parent, title, options, sender, reply, error)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, sys.argv[1], sys.argv[2])
    name = dbus.service.BusName(PORTAL, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del portal, name


if __name__ == "__main__":
    main()
