#!/usr/bin/env python3
"""A person installs the demo product through the install dialog, by mouse
and keys, in a fresh 64-bit prefix; what lands on disk, in the registry and
in the shortcuts must equal what the silent run installs.

window_install.py SETUP_EXE WORK_DIR [--dpi 96|144]
Screenshots of the three views are kept in WORK_DIR/artefacts."""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Prefix, Shot, Window, clipboard, take_clipboard, differing_fraction, find_window, geometry, patience, window_gone  # noqa

TITLE = "KWSweep 磁盘清理 标准版安装"
DEFAULT_FOLDER = r"C:\Program Files (x86)\KWSweep"
TYPED_FOLDER = "C:\\KWDialog\\KWSweep\\"
FOLDER = TYPED_FOLDER.rstrip("\\")
PRODUCT = "KWSweep 磁盘清理 标准版"

# Unscaled client points of the shipped skin's controls.
INSTALL_BUTTON = (300, 273)
LICENCE_BOX = (205, 314)
PATH_FIELD = (250, 369)
START_BUTTON = (300, 407)
PROGRESS_ROW = (55, 330, 490)  # left, centre line, width
PATH_ROW = (65, 352, 235, 34)  # the field's text from its left padding on: left, top, width, height

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAIL: ") + message, flush=True)
    if not condition:
        failures.append(message)


def verdict():
    """Lists the failed checks and ends: 1 when there were any, else 0."""
    print("FAILED:" if failures else "PASSED", *failures, sep="\n  ")
    sys.exit(1 if failures else 0)


def installed_state(prefix):
    """Files (with digests), the product's registry keys and shortcuts."""
    state = {}
    folder = prefix.c_drive(FOLDER)
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                state["file " + os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    keys = [r"HKLM\SOFTWARE\KWSweep", r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\KWSweep",
            r"HKCU\SOFTWARE\KWSweep", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"]
    for key in keys:
        out = prefix.wine("reg", "query", key, "/s", "/reg:32", check=False).stdout.decode("utf-8", "replace")
        for line in out.splitlines():
            line = line.strip()
            # Install times differ between two runs by nature.
            if not line or re.search(r"(?i)time|date", line):
                continue
            state[f"reg {key} {line}"] = True
    users = os.path.join(prefix.path, "drive_c", "users")
    programdata = os.path.join(prefix.path, "drive_c", "ProgramData")
    for root in (users, programdata):
        for base, _, names in os.walk(root):
            for name in names:
                if name.endswith((".lnk", ".url")) and PRODUCT.split()[0] in (base + name):
                    state["link " + os.path.relpath(os.path.join(base, name), root)] = True
    return state


# The installer's icon (tools/make_icon.py): its disc colour as ARGB, at a
# point of the 32x32 image inside the disc and off the stripe.
ICON_DISC = 0xFF148CAA
ICON_DISC_POINT = (16, 4)


def window_icons(window):
    """The icons the window gave the window manager: {(width, height): pixels}."""
    out = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"],
                         capture_output=True, text=True).stdout
    _, _, values = out.partition("=")
    numbers = [int(v) for v in values.replace(",", " ").split() if v.isdigit()]
    icons = {}
    while len(numbers) >= 2:
        cx, cy = numbers[0], numbers[1]
        icons[(cx, cy)] = numbers[2:2 + cx * cy]
        numbers = numbers[2 + cx * cy:]
    return icons


def progress_value(shot, window_origin, scale):
    left, row, width = PROGRESS_ROW
    ox, oy = window_origin
    y = oy + round(row * scale)
    filled = 0
    for x in range(ox + round(left * scale), ox + round((left + width) * scale)):
        r, g, b = shot.pixel(x, y)
        if g > r + 40:
            filled += 1
    return 100.0 * filled / (width * scale)


def ink_rows(shot, window_origin, scale):
    """First and one past the last row of dark text in the path field, in
    unscaled points from the field's top."""
    left, top, width, height = (round(v * scale) for v in PATH_ROW)
    ox, oy = window_origin
    rows = [y for y in range(height)
            if any(max(shot.pixel(ox + left + x, oy + top + y)) < 0x80 for x in range(width))]
    return (rows[0] / scale, (rows[-1] + 1) / scale) if rows else (0, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("work")
    parser.add_argument("--dpi", type=int, default=96)
    args = parser.parse_args()
    scale = args.dpi / 96
    artefacts = os.path.join(args.work, "artefacts")
    os.makedirs(artefacts, exist_ok=True)
    tag = str(args.dpi)

    prefix = Prefix(os.path.join(args.work, f"prefix-{tag}"), dpi=args.dpi)
    try:
        setup = prefix.start(args.setup)
        window_id = find_window(TITLE)
        check(window_id is not None, f"a window titled {TITLE!r} shows")
        if not window_id:
            return
        time.sleep(1.5)
        x, y, cx, cy = geometry(window_id)
        check((cx, cy) == (round(600 * scale), round(460 * scale)), f"the window is {cx}x{cy} at {args.dpi} DPI")
        window = Window(window_id, scale)
        origin = (x, y)
        first = Shot(os.path.join(artefacts, f"view-init-{tag}.png"))
        # The icon comes after the first frame, but it comes (not Wine's default).
        icon = window_icons(window_id).get((32, 32), [])
        ix, iy = ICON_DISC_POINT
        check(len(icon) == 32 * 32 and icon[iy * 32 + ix] == ICON_DISC, "the window carries the installer's icon")
        top, bottom = ink_rows(first, origin, scale)
        field_height = PATH_ROW[3]
        # Both in unscaled points: a font that missed the scale stays small and at the top.
        check(bottom - top > 10 and abs((top + bottom) / 2 - field_height / 2) <= 2,
              f"the path's text ({top:.1f}..{bottom:.1f} of {field_height}) is full size and centred")

        # The path field shows the resolved global_install_path.
        window.click(*PATH_FIELD)
        window.keys("ctrl+a")
        window.keys("ctrl+c")
        time.sleep(0.3)
        shown = clipboard()
        check(shown == DEFAULT_FOLDER, f"the path field shows {shown!r}")
        take_clipboard()

        # The licence box enables the install button.
        bx, by = window.point(*INSTALL_BUTTON)
        button = (x + bx - round(100 * scale), y + by - round(15 * scale), round(200 * scale), round(30 * scale))
        window.click(*LICENCE_BOX)
        unticked = Shot(os.path.join(artefacts, f"licence-unticked-{tag}.png"))
        check(differing_fraction(first.region(*button), unticked.region(*button)) > 0.2,
              "unticking the licence changes the install button (disabled)")
        window.click(*INSTALL_BUTTON)
        time.sleep(0.5)
        still = Shot()
        check(differing_fraction(unticked.region(x, y, cx, cy), still.region(x, y, cx, cy)) < 0.05,
              "a click on the disabled install button does nothing")
        window.click(*LICENCE_BOX)
        window.keys("ctrl+a")  # the focus is elsewhere; harmless
        ticked = Shot()
        check(differing_fraction(first.region(*button), ticked.region(*button)) < 0.05,
              "ticking the licence again enables the install button")

        # A typed folder with a trailing backslash.
        window.replace_text(*PATH_FIELD, TYPED_FOLDER)
        window.click(*INSTALL_BUTTON)
        started = time.time()
        samples = []
        complete = None
        reference = None
        while time.time() - started < patience(120):
            shot = Shot()
            value = progress_value(shot, origin, scale)
            now = time.time() - started
            if reference is None and value > 0:
                reference = shot
                Shot(os.path.join(artefacts, f"view-install-{tag}.png"))
            if reference is not None and differing_fraction(reference.region(x, y, cx, round(300 * scale)),
                                                            shot.region(x, y, cx, round(300 * scale))) > 0.3:
                complete = shot
                break
            samples.append((now, value))
            time.sleep(0.15)
        check(complete is not None, "the completion view shows")
        climbing = [s for s in samples if 0 < s[1] < 97]
        print("progress samples:", [(round(t, 2), round(v, 1)) for t, v in samples[:12]], "...")
        if len(climbing) >= 2:
            (t0, v0), (t1, v1) = climbing[0], climbing[-1]
            rate = (v1 - v0) / max(t1 - t0, 0.001) * 0.3
            if os.environ.get("KW_WINE_VM") == "1":
                # Under software emulation the window's timer fires late and a
                # screenshot takes seconds: only "never faster" can be seen.
                check(0 < rate < 2.8, f"the bar climbs, never by more than 2 per 300 ms ({rate:.2f})")
            else:
                check(t1 - t0 < 0.6 or 1.2 < rate < 2.8, f"the bar climbs by about 2 per 300 ms ({rate:.2f})")
        check(os.path.isdir(prefix.c_drive(FOLDER)), f"{TYPED_FOLDER} was created")
        time.sleep(0.5)
        Shot(os.path.join(artefacts, f"view-complete-{tag}.png"))

        window.click(*START_BUTTON)
        try:
            code = setup.wait(timeout=patience(30))
        except subprocess.TimeoutExpired:
            code = None
            print(subprocess.run(["ps", "-eo", "pid,ppid,stat,args"], capture_output=True, text=True).stdout)
        check(code == 0, f"the installer ends with exit code 0 ({code})")
        check(window_gone(window_id), "the window has closed")
        time.sleep(1.5)
        running = subprocess.run(["pgrep", "-f", r"KWDialog\\KWSweep\\KWSweep\.exe"], capture_output=True,
                                 text=True).stdout.split()
        check(bool(running), "the installed program runs")
        windowed = installed_state(prefix)
        check(any(k.startswith("file ") for k in windowed), "files were installed")
    finally:
        prefix.stop()

    # The silent run into the same folder, in a prefix of its own.
    silent_prefix = Prefix(os.path.join(args.work, f"prefix-{tag}-silent"))
    try:
        # The silent run may start the product; only the installer is waited for.
        silent_prefix.start(args.setup, "/InstallSlience", "true", "/path:" + FOLDER).wait(timeout=patience(300))
        silent = installed_state(silent_prefix)
    finally:
        silent_prefix.stop()
    only_windowed = sorted(set(windowed) - set(silent))
    only_silent = sorted(set(silent) - set(windowed))
    changed = sorted(k for k in set(windowed) & set(silent) if windowed[k] != silent[k])
    for k in only_windowed + only_silent + changed:
        print("  differs:", k, file=sys.stderr)
    check(not only_windowed and not only_silent and not changed,
          f"files, registry and shortcuts equal the silent run's ({len(silent)} entries)")


if __name__ == "__main__":
    main()
    verdict()
