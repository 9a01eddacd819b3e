#!/usr/bin/env python3
"""The dialog against planted programs, boxes, failing and ending events and
a bad skin, driven by a person in a fresh prefix with the shipped
configuration and the recording events (dialog_events.lua):
- explorer.exe and cmd.exe planted beside the installer (and in the folder it
  is started from) never run: the start button and the script's starts by
  bare name take the system's own programs, and the product still starts;
- while QRVSE_BeforeInstall waits on a box, a second click on install starts
  nothing: one BeforeInstall, one OnInstall; the box of Lua_MsgBox is owned
  by the dialog, which takes no input while it is up;
- a QRVSE_OnInstall that fails past the error report (memory runs out, the
  report itself fails) ends the process with 1603: no end heard by the
  listen window, no QRVSE_BeforeComplete, no product started;
- os.exit(7) in QRVSE_OnInstall ends with 7 and does not close the script
  state under the window thread;
- with a skin whose bar has the maximum 0, the end is heard only after the
  worker's QRVSE_BeforeComplete.

window_guards.py SETUP_EXE ZERO_MAX_SETUP_EXE LISTEN_EXE CANARY_EXE REPORT_EXE WORK_DIR"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Prefix, Shot, Window, find_window, geometry, patience, xdo  # noqa
from window_cases import CLOSE_BUTTON, START_BUTTON, Installer  # noqa
from window_install import INSTALL_BUTTON, check, verdict  # noqa

# Wine hands a Windows exit code on as its low byte.
FAILED_EXIT_STATUS = 1603 & 0xFF
BOX = "KWBox"
BOX_OK_FROM_BOTTOM = 21  # the centre of a one-button box's OK button


def event_lines(run):
    if not os.path.exists(run.events_path):
        return []
    with open(run.events_path) as f:
        return [line.strip() for line in f if line.strip()]


def wait_for(condition, seconds):
    end = time.time() + patience(seconds)
    while time.time() < end and not condition():
        time.sleep(0.1)
    return condition()


def product_folder(prefix, report, name):
    """An install folder whose product (KWSweep.exe) reports its start."""
    folder = f"C:\\KWGuards\\{name}"
    os.makedirs(prefix.c_drive(folder), exist_ok=True)
    shutil.copy(report, os.path.join(prefix.c_drive(folder), "KWSweep.exe"))
    started = os.path.join(prefix.c_drive(folder), "report_args.txt")
    if os.path.exists(started):
        os.remove(started)
    return folder, started


class Listener:
    """The caller's window that hears of the end (message 3014)."""

    def __init__(self, prefix, listen, work, name):
        self.log = os.path.join(work, f"guards-listen-{name}.txt")
        if os.path.exists(self.log):
            os.remove(self.log)
        self.process = prefix.start(listen, "Z:" + self.log.replace("/", "\\"), "0")
        self.handle = None
        if wait_for(lambda: "window " in self.text(), 20):
            self.handle = self.text().split()[1]

    def text(self):
        return open(self.log).read() if os.path.exists(self.log) else ""

    def heard_end(self):
        return "finished" in self.text()

    def stop(self):
        self.process.kill()


def planted_programs(prefix, setup, canary, report, work):
    folder = os.path.join(work, "planted")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    planted_setup = os.path.join(folder, "KWSweepSetup.exe")
    shutil.copy(setup, planted_setup)
    for name in ("explorer.exe", "cmd.exe"):
        shutil.copy(canary, os.path.join(folder, name))
    install, started = product_folder(prefix, report, "planted")
    run = Installer(prefix, planted_setup, work, "planted", cwd=folder, KW_DIALOG_LAUNCHES="1")
    check(run.id is not None, "planted: the dialog shows")
    if not run.id:
        return
    run.type_path(install)
    run.window.click(*INSTALL_BUTTON)
    check(wait_for(lambda: "BeforeComplete" in event_lines(run), 30), "planted: the install ends")
    time.sleep(1.5)  # the next tick shows the completion view
    run.window.click(*START_BUTTON)
    check(wait_for(lambda: os.path.exists(started), 20), "planted: the start button starts the product")
    code = run.end()
    check(code == 0, f"planted: the installer ends with 0 ({code})")
    lines = event_lines(run)
    check("ShellExec true" in lines and "Exec true" in lines, f"planted: the script started cmd.exe ({lines})")
    for name in ("explorer.exe", "cmd.exe"):
        ran = os.path.exists(os.path.join(folder, name + ".loaded"))
        check(not ran, f"planted: the {name} beside the installer did not run")


def box_during_before_install(prefix, setup, listen, work):
    for kind in ("script", "native"):
        run = Installer(prefix, setup, work, f"box-{kind}", KW_DIALOG_BOX=kind)
        check(run.id is not None, f"box {kind}: the dialog shows")
        if not run.id:
            continue
        run.type_path(f"C:\\KWGuards\\box-{kind}")
        run.window.click(*INSTALL_BUTTON)
        box = find_window(BOX, 10)
        check(box is not None, f"box {kind}: QRVSE_BeforeInstall shows its box")
        if not box:
            run.end(1)
            continue
        time.sleep(0.5)
        if kind == "script":
            out = os.path.join(work, "box-owner.txt")
            if os.path.exists(out):
                os.remove(out)
            prefix.start(listen, "--box-owner", BOX, "Z:" + out.replace("/", "\\")).wait(timeout=patience(30))
            owner = open(out).read().strip() if os.path.exists(out) else ""
            check(owner == "owned 1 enabled 0", f"box {kind}: the dialog owns the box and is disabled ({owner!r})")
        Shot(os.path.join(work, "artefacts", f"guards-box-{kind}.png"))
        run.window.click(*INSTALL_BUTTON)
        time.sleep(1)
        Shot(os.path.join(work, "artefacts", f"guards-box-{kind}-clicked-again.png"))
        boxes = len(xdo("search", "--onlyvisible", "--name", BOX).split())
        check(boxes == 1, f"box {kind}: the second click shows no second box ({boxes})")
        for _ in range(4):
            box = find_window(BOX, 2)
            if not box:
                break
            # Its OK button, by mouse: the dialog clicked last has the keyboard.
            _, _, width, height = geometry(box)
            Window(box, 1).click(width // 2, height - BOX_OK_FROM_BOTTOM)
            time.sleep(0.5)
        wait_for(lambda: "BeforeComplete" in run.events(), 20)
        time.sleep(1.5)  # a second worker would have recorded by now
        events = run.events()
        once = events.count("BeforeInstall") == 1 and events.count("OnInstall") == 1
        check(once, f"box {kind}: one install ({events})")
        run.window.click(*CLOSE_BUTTON)
        code = run.end()
        check(code == 0, f"box {kind}: the close button ends the installer ({code})")


def failing_events(prefix, setup, listen, report, work):
    cases = [  # name, environment, expected exit status
        ("memory", {"KW_DIALOG_FAILURE": "memory"}, FAILED_EXIT_STATUS),
        ("handler", {"KW_DIALOG_FAILURE": "handler"}, FAILED_EXIT_STATUS),
        ("exit", {"KW_DIALOG_FAILURE": "exit", "KW_DIALOG_EXIT_CODE": "7"}, 7),
    ]
    for name, env, expected in cases:
        listener = Listener(prefix, listen, work, name)
        check(listener.handle is not None, f"{name}: the listen window exists")
        if listener.handle is None:
            listener.stop()
            continue
        install, started = product_folder(prefix, report, name)
        run = Installer(prefix, setup, work, name, "/InstallListenWnd", listener.handle, **env)
        check(run.id is not None, f"{name}: the dialog shows")
        if run.id:
            run.type_path(install)
            run.window.click(*INSTALL_BUTTON)
            code = run.end(40)
            check(code == expected, f"{name}: the installer ends with {expected} ({code})")
            events = run.events()
            check("BeforeComplete" not in events, f"{name}: QRVSE_BeforeComplete does not run ({events})")
            check("StateClosed" not in events, f"{name}: the script state is not closed on the way out ({events})")
            check(not listener.heard_end(), f"{name}: the listen window hears of no end")
            check(not os.path.exists(started), f"{name}: the product is not started")
        listener.stop()


def zero_progress_maximum(prefix, setup, listen, work):
    listener = Listener(prefix, listen, work, "zero-max")
    check(listener.handle is not None, "zero max: the listen window exists")
    if listener.handle is None:
        listener.stop()
        return
    run = Installer(prefix, setup, work, "zero-max", "/InstallListenWnd", listener.handle,
                    KW_DIALOG_INSTALL_SECONDS="3")
    check(run.id is not None, "zero max: the dialog shows")
    if run.id:
        run.type_path("C:\\KWGuards\\zero-max")
        run.window.click(*INSTALL_BUTTON)
        heard = wait_for(listener.heard_end, 30)
        check(heard, "zero max: the listen window hears of the end")
        events = run.events()
        check(heard and "BeforeComplete" in events, f"zero max: the end comes after the worker's ({events})")
        time.sleep(1)
        Shot(os.path.join(work, "artefacts", "guards-zero-max-complete.png"))
        run.window.click(*CLOSE_BUTTON)
        code = run.end()
        check(code == 0, f"zero max: the close button ends the installer ({code})")
    listener.stop()


def main():
    setup, zero_max_setup, listen, canary, report, work = sys.argv[1:7]
    os.makedirs(os.path.join(work, "artefacts"), exist_ok=True)
    prefix = Prefix(os.path.join(work, "prefix-guards"))
    try:
        planted_programs(prefix, setup, canary, report, work)
        box_during_before_install(prefix, setup, listen, work)
        failing_events(prefix, setup, listen, report, work)
        zero_progress_maximum(prefix, zero_max_setup, listen, work)
    finally:
        prefix.stop()


if __name__ == "__main__":
    main()
    verdict()
