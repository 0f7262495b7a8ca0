#!/usr/bin/env python3
# A GTK 3 text view as applications built on GTK read keys: through the input
# method module GTK_IM_MODULE names. It writes its text and the focus changes
# its window saw (as GTK tells them) to the state file after each change, and
# prints its X window id once it has the focus.
#   gtk-text-window.py STATE_FILE
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401

state_file = sys.argv[1]
focus_outs = 0
printed = False

window = Gtk.Window(title="GTK Text Window")
window.set_default_size(400, 200)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()


def write_state(*_):
    start, end = buffer.get_bounds()
    temporary = state_file + ".new"
    with open(temporary, "w", encoding="utf-8") as out:
        json.dump({"text": buffer.get_text(start, end, True), "focusOuts": focus_outs}, out)
    os.replace(temporary, state_file)


def on_focus_in(*_):
    global printed
    if not printed:
        printed = True
        print(window.get_window().get_xid(), flush=True)
    return False


def on_focus_out(*_):
    global focus_outs
    focus_outs += 1
    write_state()
    return False


buffer.connect("changed", write_state)
window.connect("focus-in-event", on_focus_in)
window.connect("focus-out-event", on_focus_out)
window.connect("destroy", Gtk.main_quit)
window.show_all()
view.grab_focus()
write_state()
Gtk.main()
