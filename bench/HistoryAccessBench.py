#!/usr/bin/python3
"""The history page as a screen reader meets it: the time from pressing the sidebar's history
row, through the accessibility tree (AT-SPI), to the page's calendar being on screen in that
tree, for the main window of a signed-in account over a home of records.

Each round presses another page's row, waits until the calendar has left the screen, presses
the history row, and then walks the window's whole tree (every object, as a screen reader's
review of the window does) until a walk finds the calendar's "上个月" button showing. Reported
are the median and the slowest of the rounds, and how many objects the last walk met.

    build-bench/bench/StartupBench --make-home HOME          (PARVANE_BENCH_LESSONS=20000)
    dbus-run-session -- xvfb-run -a /usr/bin/python3 bench/HistoryAccessBench.py \\
        build-bench/bench/StartupBench HOME [ROUNDS]

HOME without records measures an empty account. Needs at-spi2-core and python3-pyatspi; the
program is `StartupBench --stay`, which opens the window on HOME's account.
"""
import os
import statistics
import subprocess
import sys
import time

import pyatspi

HISTORY = "历史日历"
OTHER = "课程表"
CALENDAR = "上个月"


def walk(node, found):
    """Every object below `node`, depth first; `found` collects the calendar's button."""
    count = 1
    try:
        children = node.childCount
    except Exception:
        return count
    for i in range(children):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        try:
            if child.name == CALENDAR and child.getState().contains(pyatspi.STATE_SHOWING):
                found.append(child)
        except Exception:
            pass
        count += walk(child, found)
    return count


def application(pid, ceiling):
    """The program's application object in the desktop's tree."""
    end = time.monotonic() + ceiling
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    raise SystemExit("the program did not reach the accessibility bus")


def named(node, name, role):
    """The first object below `node` with this name and role."""
    return pyatspi.findDescendant(node, lambda n: n.name == name and n.getRole() == role)


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def calendar_shown(window):
    found = []
    count = walk(window, found)
    return bool(found), count


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    program, home = sys.argv[1], os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    environment = dict(os.environ)
    environment.update({
        "HOME": home,
        "XDG_DATA_HOME": home + "/data",
        "XDG_CONFIG_HOME": home + "/config",
        "XDG_CACHE_HOME": home + "/cache",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "PARVANE_BENCH_STAY": "3600",
    })
    environment.pop("QT_QPA_PLATFORM", None)
    child = subprocess.Popen([program, "--stay"], env=environment)
    try:
        app = application(child.pid, 60)
        window = app.getChildAtIndex(0)
        history = named(window, HISTORY, pyatspi.ROLE_PUSH_BUTTON)
        other = named(window, OTHER, pyatspi.ROLE_PUSH_BUTTON)
        if history is None or other is None:
            raise SystemExit("the sidebar's rows were not found")
        # The program shows the history page by itself two seconds after its start.
        end = time.monotonic() + 120
        while not calendar_shown(window)[0]:
            if time.monotonic() > end:
                raise SystemExit("the history page did not show")
            time.sleep(0.2)
        times = []
        count = 0
        for _ in range(rounds):
            press(other)
            end = time.monotonic() + 120
            while calendar_shown(window)[0]:
                if time.monotonic() > end:
                    raise SystemExit("the history page did not go")
                time.sleep(0.1)
            time.sleep(1.0)
            start = time.monotonic()
            press(history)
            while True:
                shown, count = calendar_shown(window)
                if shown:
                    break
                if time.monotonic() - start > 300:
                    raise SystemExit("the calendar did not show")
            times.append(time.monotonic() - start)
            time.sleep(1.0)
        print("click to calendar: median %.3f s, slowest %.3f s over %d rounds (%s); %d objects "
              "in the window's tree" % (statistics.median(times), max(times), len(times),
                                        ", ".join("%.3f" % t for t in times), count))
    finally:
        child.terminate()
        child.wait()


if __name__ == "__main__":
    main()
