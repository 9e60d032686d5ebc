#!/usr/bin/python3
"""What a screen reader sees of one process, read from the AT-SPI bus.

    atspi_probe.py PID

Prints "ready" once its listeners are registered, then one line per event
whose source belongs to PID:

    event TYPE ROLE DETAIL1 NAME

NAME is the source's name when the event is handled: Qt's bridge (6.4) sends
a name change with the object, not the new name, so every reader asks for the
name afterwards. Two changes in quick succession therefore print the later
name twice; settle between changes to read each one.

and answers commands read from standard input, one per line:

    rows    one line "row NAME<TAB>DESCRIPTION" per child of the first list
            (or table) of PID's window, then "end"
    find ROLE
            one line "found ROLE NAME<TAB>ACTIONS" (action names joined by
            commas) per object of ROLE (spaces as dashes) in PID's
            application, then "end"
    press ROLE
            runs the action named press (any case) of the first object of
            ROLE, then prints "end"

It ends when standard input closes. Names and descriptions are printed with
tabs and newlines escaped, so one event or row is one line.
"""

import sys

import pyatspi
from gi.repository import GLib

EVENTS = [
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:state-changed:showing",
    "object:announcement",
]


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def flat(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def role_name(acc):
    try:
        return acc.getRoleName().replace(" ", "-")
    except Exception:  # the object went away meanwhile
        return "gone"


def main():
    pid = int(sys.argv[1])

    def on_event(event):
        try:
            if event.source.get_process_id() != pid:
                return
            name = event.source.name
        except Exception:
            return
        say("event %s %s %d %s" % (event.type, role_name(event.source), event.detail1, flat(name)))

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def first_list(acc):
        if acc.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE):
            return acc
        for child in acc:
            if child is None:
                continue
            found = first_list(child)
            if found is not None:
                return found
        return None

    def rows():
        app = application()
        found = first_list(app) if app is not None else None
        if found is not None:
            for row in found:
                if row is not None:
                    say("row %s\t%s" % (flat(row.name), flat(row.description)))
        say("end")

    def each(acc, depth=0):
        yield acc
        if depth > 12:
            return
        for child in acc:
            if child is not None:
                yield from each(child, depth + 1)

    def actions(acc):
        try:
            action = acc.queryAction()
        except NotImplementedError:
            return []
        return [action.getName(i) for i in range(action.nActions)]

    def found(role):
        app = application()
        return [acc for acc in (each(app) if app is not None else []) if role_name(acc) == role]

    def find(role):
        for acc in found(role):
            say("found %s %s\t%s" % (role, flat(acc.name), ",".join(actions(acc))))
        say("end")

    def press(role):
        for acc in found(role)[:1]:
            names = [name.lower() for name in actions(acc)]
            if "press" in names:
                acc.queryAction().doAction(names.index("press"))
        say("end")

    def on_stdin(channel, condition):
        line = channel.readline()
        if not line:
            pyatspi.Registry.stop()
            return False
        words = line.split()
        if words == ["rows"]:
            rows()
        elif len(words) == 2 and words[0] == "find":
            find(words[1])
        elif len(words) == 2 and words[0] == "press":
            press(words[1])
        return True

    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, kind)
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      on_stdin)
    GLib.idle_add(lambda: say("ready") and False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
