#!/usr/bin/env python3
"""A person installs the English example (NoteBox by Acme Tools, packed by
kwpack from the prebuilt engine) through its window, by mouse and keys, in a
fresh 64-bit prefix. Every text of the window and its boxes is the vendor's:
the skin's string table names every text the engine knows and holds no
Chinese, the title and the close box read the vendor's words, and the
progress text the engine writes at run time is the vendor's short English
one. While the install waits for a file another program holds open, the
install view is photographed; then NoteBox is installed and started (and,
at 96 DPI, uninstalled by the engine's uninstaller).

window_notebox.py SETUP_EXE LISTEN_EXE HOLDER_EXE SOURCE_DIR WORK_DIR --dpi 96|144
Screenshots of the three views stay in WORK_DIR/artefacts (notebox-*-DPI.png)."""
import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (Prefix, Shot, Window, box_text, find_window, geometry, patience, wait_or_kill, window_gone,  # noqa
                     xdo)
from window_install import check, verdict  # noqa

TITLE = "NoteBox Setup"
CLOSE_BOX = "Quit NoteBox Setup"
FOLDER = r"C:\NoteBox"
HELD_FILE = FOLDER + r"\Notes\welcome.txt"

# Unscaled client points of the example's skin (examples/notebox/skin).
CLOSE_BUTTON = (532, 24)
PATH_FIELD = (250, 232)
INSTALL_BUTTON = (280, 348)
START_BUTTON = (280, 238)
PROGRESS_ROW = (60, 220, 440)  # left, centre line, width
PROGRESS_TEXT = (180, 238, 200, 20)  # left, top, width, height

CJK = re.compile("[\u3000-\u9fff\uff00-\uffef]")


def skin_texts_known(source):
    """The String names the engine knows (src/ui/base/skin_texts.h)."""
    with open(os.path.join(source, "src", "ui", "base", "skin_texts.h"), encoding="utf-8") as f:
        table = f.read().split("kSkinTexts[] = {", 1)[1].split("};", 1)[0]
    return re.findall(r'\{TextId::\w+, L"(\w+)"', table)


def check_skin_files(source):
    """The example's string table gives every text the engine knows, and no
    file of the skin holds a Chinese character."""
    skin = os.path.join(source, "examples", "notebox", "skin")
    with open(os.path.join(skin, "strings.xml"), encoding="utf-8") as f:
        given = dict(re.findall(r'<String name="(\w+)" value="([^"]*)"', f.read()))
    known = skin_texts_known(source)
    check(len(known) > 20, f"the engine knows {len(known)} texts")
    missing = [name for name in known if not given.get(name)]
    check(not missing, f"the string table gives every text the engine knows (missing: {missing})")
    for base, _, names in os.walk(skin):
        for name in names:
            if name.endswith((".xml", ".svg")):
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    found = CJK.findall(f.read())
                check(not found, f"{name} holds no Chinese ({''.join(found)[:20]!r})")


def ink_columns(shot, origin, scale):
    """The columns of the progress text's area that hold dark (text) pixels."""
    x, y, cx, cy = (round(v * scale) for v in PROGRESS_TEXT)
    rows = shot.region(origin[0] + x, origin[1] + y, cx, cy)
    return [column for column in range(cx) if any(sum(row[column * 3:column * 3 + 3]) < 3 * 160 for row in rows)]


def progress_value(shot, origin, scale):
    """The filled part of the bar, in percent: the amber fill."""
    left, row, width = PROGRESS_ROW
    y = origin[1] + round(row * scale)
    filled = sum(1 for x in range(origin[0] + round(left * scale), origin[0] + round((left + width) * scale))
                 if shot.pixel(x, y)[0] > shot.pixel(x, y)[2] + 80)
    return 100.0 * filled / (width * scale)


def start_button_shows(shot, origin, scale):
    """The completion view's start button (indigo) is where the install view
    has white."""
    x, y = (round(v * scale) for v in (START_BUTTON[0] - 70, START_BUTTON[1] + 10))
    r, g, b = shot.pixel(origin[0] + x, origin[1] + y)
    return b > r + 60


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("listen")
    parser.add_argument("holder")
    parser.add_argument("source")
    parser.add_argument("work")
    parser.add_argument("--dpi", type=int, default=96)
    args = parser.parse_args()
    scale = args.dpi / 96
    tag = str(args.dpi)
    artefacts = os.path.join(args.work, "artefacts")
    os.makedirs(artefacts, exist_ok=True)
    check_skin_files(args.source)

    prefix = Prefix(os.path.join(args.work, f"prefix-notebox-{tag}"), dpi=args.dpi)
    release = os.path.join(args.work, f"notebox-release-{tag}")
    for stale in (release, release + ".held"):
        if os.path.exists(stale):
            os.remove(stale)
    try:
        setup = prefix.start(args.setup)
        window_id = find_window(TITLE)
        check(window_id is not None, f"a window titled {TITLE!r} shows")
        if not window_id:
            setup.kill()
            verdict()
        name = xdo("getwindowname", window_id).strip()
        check(name == TITLE, f"the title is the product's name and the vendor's suffix ({name!r})")
        time.sleep(1.5)
        x, y, cx, cy = geometry(window_id)
        origin = (x, y)
        check((cx, cy) == (round(560 * scale), round(400 * scale)), f"the window is {cx}x{cy} at {args.dpi} DPI")
        window = Window(window_id, scale)
        Shot(os.path.join(artefacts, f"notebox-init-{tag}.png"))

        # The close box: the vendor's caption and text; Cancel keeps the installer.
        window.click(*CLOSE_BUTTON)
        box = find_window(CLOSE_BOX, 10)
        check(box is not None, f"closing asks in a box titled {CLOSE_BOX!r}")
        if box:
            text = box_text(prefix, args.listen, CLOSE_BOX, os.path.join(args.work, f"notebox-box-{tag}.txt"))
            check(text == "Do you want to quit NoteBox Setup?", f"the close box asks in the vendor's words ({text!r})")
            xdo("key", "--window", box, "Escape")
            end = time.time() + patience(10)
            while time.time() < end and not window_gone(box):
                time.sleep(0.2)
            check(window_gone(box), "Escape answers the close box")

        # A note of an earlier NoteBox held open: the install waits for it.
        notes = os.path.dirname(prefix.c_drive(HELD_FILE))
        os.makedirs(notes, exist_ok=True)
        holder = prefix.start(args.holder, HELD_FILE, "Z:" + release.replace("/", "\\"))
        end = time.time() + patience(30)
        while time.time() < end and not os.path.exists(release + ".held"):
            time.sleep(0.1)
        check(os.path.exists(release + ".held"), "another program holds a note of the install folder open")

        window.replace_text(*PATH_FIELD, FOLDER)
        window.click(*INSTALL_BUTTON)
        end = time.time() + patience(30)
        value = 0
        while time.time() < end and value < 10:
            time.sleep(0.3)
            value = progress_value(Shot(), origin, scale)
        check(value >= 10, f"the bar moves while the install waits ({value:.0f} %)")
        shot = Shot(os.path.join(artefacts, f"notebox-install-{tag}.png"))
        # "N% done" in Tahoma is far narrower than the default "安装中...  (N％)".
        columns = ink_columns(shot, origin, scale)
        width = (columns[-1] - columns[0] + 1) / scale if columns else 0
        check(0 < width < 85, f"the progress text is the vendor's short text ({width:.0f} points wide)")
        check(not start_button_shows(shot, origin, scale), "the install view shows while the note is held")

        open(release, "w").close()
        wait_or_kill(holder, 30)
        end = time.time() + patience(60)
        complete = None
        while time.time() < end and complete is None:
            shot = Shot()
            if start_button_shows(shot, origin, scale):
                complete = shot
            time.sleep(0.3)
        check(complete is not None, "the completion view shows once the note is let go")
        time.sleep(0.5)
        Shot(os.path.join(artefacts, f"notebox-complete-{tag}.png"))

        installed = prefix.c_drive(FOLDER)
        for file in ("NoteBox.exe", "Uninstall.exe", "Uninst.dar0", "Uninst.dar1", "readme.txt", r"Notes\welcome.txt"):
            check(os.path.isfile(os.path.join(installed, *file.split("\\"))), f"{file} is installed")
        out = prefix.wine("reg", "query", r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\NoteBox",
                          "/v", "DisplayName", "/reg:32", check=False).stdout.decode("utf-8", "replace")
        check("NoteBox" in out, "the uninstall entry names NoteBox")

        window.click(*START_BUTTON)
        code = wait_or_kill(setup, 30)
        check(code == 0, f"the start button ends the installer ({code})")
        check(find_window("^NoteBox$", 30) is not None, "NoteBox starts")

        if args.dpi == 96:
            # The engine's uninstaller in the payload runs the example's
            # uninstall chunk: NoteBox ends, its folder and keys go.
            prefix.start(FOLDER + r"\Uninstall.exe")
            end = time.time() + patience(60)
            while time.time() < end and os.path.exists(installed):
                time.sleep(0.3)
            check(not os.path.exists(installed), "the uninstaller removes the install folder")
            out = prefix.wine("reg", "query", r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\NoteBox",
                              "/reg:32", check=False).stdout.decode("utf-8", "replace")
            check("DisplayName" not in out, "the uninstaller removes the uninstall entry")
    finally:
        prefix.stop()
    verdict()


if __name__ == "__main__":
    main()
