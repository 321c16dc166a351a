# Writes the accessibility events a screen reader listens to, one JSON object a line, to the file
# named by the first argument, as they arrive on the accessibility bus: what the screen-reader
# test compares with what the window should say. "ready" is the first line, once listening.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

EVENTS = [
    "object:state-changed:showing",
    "object:state-changed:focused",
    "object:text-changed",
    "object:property-change:accessible-name",
    "window:activate",
]

out = open(sys.argv[1], "w", buffering=1, encoding="utf-8")


def told(event):
    source = event.source
    try:
        role, name = source.get_role_name(), source.get_name()
        application = source.get_application().get_name()
    except Exception as error:  # the object may be gone by now
        role = name = application = "gone: %s" % error
    data = event.any_data if isinstance(event.any_data, str) else None
    out.write(json.dumps({"type": event.type, "application": application, "role": role, "name": name,
                          "detail1": event.detail1, "data": data}, ensure_ascii=False) + "\n")


listener = Atspi.EventListener.new(told)
for kind in EVENTS:
    listener.register(kind)
out.write("ready\n")
Atspi.event_main()
