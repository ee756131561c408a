#!/usr/bin/python3
# A file manager on the session bus for the tests: owns org.freedesktop.FileManager1, appends each
# ShowItems call's URIs (one a line) to the record file, and touches the ready file once it owns
# the name. Usage: filemanager.py <record file> <ready file>
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""

record, ready = sys.argv[1], sys.argv[2]
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    uris, _ = parameters.unpack()
    with open(record, "a") as out:
        for uri in uris:
            out.write(uri + "\n")
    invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)


def on_name(connection, name):
    open(ready, "w").close()


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *args: loop.quit())
loop.run()
