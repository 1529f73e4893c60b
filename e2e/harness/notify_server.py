#!/usr/bin/python3
"""A desktop notification server for end-to-end runs.

Owns org.freedesktop.Notifications on the session bus and appends every Notify call to a file as one JSON
line, so that tests can read what the launcher showed. Writes its process id into the file given by
--ready once the bus name is owned. GetCapabilities answers the JSON list of strings in the file given by
--capabilities, read at each call, so that a test can choose what the server announces; without that file
it answers DEFAULT_CAPABILITIES.

Usage: notify_server.py --log FILE [--ready FILE] [--capabilities FILE]
"""
import argparse
import json
import os
import signal
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
CLOSED_BY_CALL = 3
# A server that shows the body as plain text.
DEFAULT_CAPABILITIES = ["body", "actions", "persistence", "sound"]


def read_capabilities(path):
    """The capability list a test chose in `path`, or DEFAULT_CAPABILITIES when there is none."""
    if not path:
        return DEFAULT_CAPABILITIES
    try:
        with open(path, encoding="utf-8") as chosen:
            capabilities = json.load(chosen)
    except FileNotFoundError:
        return DEFAULT_CAPABILITIES
    if not isinstance(capabilities, list) or not all(isinstance(c, str) for c in capabilities):
        raise ValueError(f"{path} holds no list of strings")
    return capabilities


def plain(value):
    """Turns D-Bus values into JSON-friendly Python values."""
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (dbus.Byte,)):
        return int(value)
    if isinstance(value, (dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64, int)):
        return int(value)
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature, str)):
        return str(value)
    if isinstance(value, dbus.ByteArray):
        return {"bytes": len(value)}
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        items = list(value)
        # Image data (iiibiiay) and other byte payloads are summarised, not dumped.
        if items and all(isinstance(i, dbus.Byte) for i in items):
            return {"bytes": len(items)}
        return [plain(i) for i in items]
    return repr(value)


class Notifications(dbus.service.Object):
    def __init__(self, bus, log_path, capabilities_path):
        super().__init__(bus, OBJECT_PATH)
        self.log_path = log_path
        self.capabilities_path = capabilities_path
        self.next_id = 1

    @dbus.service.method(BUS_NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("qh-e2e-notifications", "quintara", "1.0", "1.2")

    @dbus.service.method(BUS_NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(read_capabilities(self.capabilities_path), signature="s")

    @dbus.service.method(BUS_NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        if replaces_id:
            notification_id = int(replaces_id)
        else:
            notification_id = self.next_id
            self.next_id += 1
        record = {
            "id": notification_id,
            "time": time.time(),
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": plain(hints),
            "expire_timeout": int(expire_timeout),
        }
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, ensure_ascii=False) + "\n")
        return dbus.UInt32(notification_id)

    @dbus.service.method(BUS_NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, CLOSED_BY_CALL)

    @dbus.service.signal(BUS_NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(BUS_NAME, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready")
    parser.add_argument("--capabilities")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    service = Notifications(bus, args.log, args.capabilities)
    open(args.log, "a").close()

    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    if args.ready:
        with open(args.ready, "w") as ready:
            ready.write(str(os.getpid()) + "\n")
    loop.run()
    del service, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
