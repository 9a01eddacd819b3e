#!/usr/bin/env python3
"""An English vendor's installer (the shipped skin with a string table, the
product named NoteBox): the window's title, the close box and the progress
text are the vendor's, in a real window driven by a person.

window_vendor.py SETUP_EXE WORK_DIR
The install view's screenshot stays in WORK_DIR/artefacts/vendor-progress.png."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Prefix, Shot, Window, find_window, geometry, patience, wait_or_kill, window_gone, xdo  # noqa
from window_install import INSTALL_BUTTON, PATH_FIELD, check, failures  # noqa
from window_cases import CLOSE_BUTTON, PROGRESS_TEXT  # noqa

TITLE = "NoteBox Setup"
CLOSE_BOX = "Quit NoteBox Setup"


def ink_columns(shot, origin):
    """The columns of the progress text's area that hold dark (text) pixels."""
    x, y, cx, cy = PROGRESS_TEXT
    rows = shot.region(origin[0] + x, origin[1] + y, cx, cy)
    return [column for column in range(cx)
            if any(sum(row[column * 3:column * 3 + 3]) < 3 * 140 for row in rows)]


def main():
    setup, work = sys.argv[1:3]
    os.makedirs(os.path.join(work, "artefacts"), exist_ok=True)
    prefix = Prefix(os.path.join(work, "prefix-vendor"))
    events = os.path.join(work, "events-vendor.txt")
    if os.path.exists(events):
        os.remove(events)
    try:
        process = prefix.start(setup, env={"KW_DIALOG_EVENTS": "Z:" + events.replace("/", "\\"),
                                           "KW_DIALOG_INSTALL_SECONDS": "6"})
        window_id = find_window(TITLE)
        check(window_id is not None, f"a window titled {TITLE!r} shows")
        if not window_id:
            process.kill()
            return
        name = xdo("getwindowname", window_id).strip()
        check(name == TITLE, f"the title is the product's name and the vendor's suffix ({name!r})")
        time.sleep(1.5)
        window = Window(window_id, 1)
        x, y, _, _ = geometry(window_id)

        # The close box: the vendor's caption; Cancel keeps the installer.
        window.click(*CLOSE_BUTTON)
        box = find_window(CLOSE_BOX, 10)
        check(box is not None, f"closing asks in a box titled {CLOSE_BOX!r}")
        if box:
            xdo("key", "--window", box, "Escape")
            end = time.time() + patience(10)
            while time.time() < end and not window_gone(box):
                time.sleep(0.2)

        window.replace_text(*PATH_FIELD, r"C:\NoteBox")
        window.click(*INSTALL_BUTTON)
        time.sleep(2.5)
        shot = Shot(os.path.join(work, "artefacts", "vendor-progress.png"))
        # "N% done" is much narrower than "安装中...  (N％)" at the same font.
        columns = ink_columns(shot, (x, y))
        width = columns[-1] - columns[0] + 1 if columns else 0
        check(0 < width < 70, f"the progress text is the vendor's short text ({width} px wide)")

        end = time.time() + patience(30)
        while time.time() < end and not (os.path.exists(events) and "BeforeComplete" in open(events).read()):
            time.sleep(0.2)
        time.sleep(2)
        window.click(*CLOSE_BUTTON)
        code = wait_or_kill(process, 30)
        check(code == 0, f"the completion view closes the installer ({code})")
    finally:
        prefix.stop()


if __name__ == "__main__":
    main()
    print("FAILED:" if failures else "PASSED", *failures, sep="\n  ")
    sys.exit(1 if failures else 0)
