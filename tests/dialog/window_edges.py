#!/usr/bin/env python3
"""The dialog's guards, driven by a person in a fresh prefix: a relative
folder gets the invalid-folder box; the close button before the install asks
and Cancel keeps the window; a second installer brings this window to the
front and ends; Alt+F4 while the worker runs is refused and the install goes
on; the close button on the completion view ends the installer with 0; a
damaged package shows its box, changes nothing and ends with 1620; an
upgrade whose extraction fills its volume ends with the script's box and
leaves the installed version exactly as it was.

window_edges.py SETUP_EXE LISTEN_EXE WORK_DIR ANY_SPACE_SETUP_EXE PAYLOAD_DIR
(ANY_SPACE_SETUP_EXE: the demo installer asking for no free space of its own;
PAYLOAD_DIR: the product folder it carries)"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (Prefix, Shot, Window, answer_box, differing_fraction, ended_with, find_window, is_mapped,  # noqa
                     patience, small_drive, wait_or_kill, where_wine_runs, window_gone, xdo)
from window_install import INSTALL_BUTTON, PATH_FIELD, TITLE, check, failures  # noqa

CLOSE_BUTTON = (571, 22)
DAMAGED_TEXT = "安装包已损坏，请重新下载安装包后再安装！"
# The payload as stored: a 7z archive whose first two bytes are exchanged.
STORED_SIGNATURE = b"\x7a\x37\xbc\xaf\x27\x1c"


def damaged_package(prefix, setup_exe, listen_exe, work):
    """One flipped byte in the payload: the box says the package is damaged,
    OK ends the installer with 1620, and nothing was installed."""
    data = bytearray(open(setup_exe, "rb").read())
    payload = data.find(STORED_SIGNATURE)
    check(payload > 0, "the installer carries its payload")
    data[payload + 4096] ^= 0x20
    damaged = os.path.join(work, "KWSweepSetup-damaged.exe")
    with open(damaged, "wb") as f:
        f.write(data)
    run = prefix.start(damaged)
    text = answer_box(prefix, listen_exe, "错误", os.path.join(work, "artefacts", "damaged-package-box.png"),
                      os.path.join(work, "damaged-box-text.txt"))
    check(text is not None, "a damaged package shows the box captioned 错误")
    check(text in (None, DAMAGED_TEXT), f"the box says the package is damaged ({text!r})")
    code = wait_or_kill(run, 30)
    check(ended_with(prefix, code, 1620), f"the damaged package ends with 1620 ({code})")
    check(not os.path.exists(prefix.c_drive(r"C:\Program Files (x86)\KWSweep")), "no install folder was made")
    key = prefix.wine("reg", "query", r"HKLM\SOFTWARE\KWSweep", "/reg:32", check=False).returncode
    check(key != 0, "no registry key was written")


EXTRACTION_FAILED_CAPTION = "KWSweep 磁盘清理 标准版 - 安装"
EXTRACTION_FAILED_TEXT = "释放文件时出现错误，安装程序将终止！"
PAGE = 4096


def open_dialog(prefix, setup_exe):
    """Starts the installer and waits for its dialog to show. Returns the
    process and the dialog's Window (None when it did not show)."""
    process = prefix.start(setup_exe)
    wid = find_window(TITLE)
    check(wid is not None, "the dialog shows")
    if not wid:
        return process, None
    time.sleep(1.5)
    return process, Window(wid, 1)


def install_into(window, folder):
    """Types `folder` into the path field and presses the install button."""
    window.replace_text(*PATH_FIELD, folder)
    window.click(*INSTALL_BUTTON)


def volume_state(volume):
    """Every entry of the volume where Wine runs: its folders, and each other
    entry's kind, path, size, mode, modification time and, for files, the
    SHA-256 of the bytes. (A folder's own time follows its entries.)"""
    listing = where_wine_runs("sh", "-c", 'cd "$1" && { find . -type d -printf "d %p\\n"; '
                              'find . ! -type d -printf "%y %p %s %m %T@\\n"; '
                              'find . -type f -exec sha256sum {} +; } | sort', "state", volume,
                              capture_output=True, text=True)
    return listing.stdout if listing.returncode == 0 else f"<cannot list {volume}: {listing.stderr}>"


def failed_extraction(prefix, setup_exe, listen_exe, payload, work):
    """Version 1 installed silently on drive S:, a volume with room for it and
    half of it again. The person installs over it through the window: the
    extraction fills the volume, the script's box says so, OK ends the
    installer with 1603, and the volume holds exactly what it held before."""
    if os.geteuid() != 0:
        print("skip: mounting a small volume needs root", flush=True)
        return
    product = 0
    for folder, _, files in os.walk(payload):
        product += sum(-(-os.path.getsize(os.path.join(folder, name)) // PAGE) * PAGE for name in files)
    volume = os.path.join(work, "edges-volume")
    size = product + product // 2
    with small_drive(prefix, volume, size) as mounted:
        check(mounted, f"a volume of {size} bytes is mounted")
        if mounted:
            try:
                fresh_install_onto_a_full_volume(prefix, setup_exe, volume, product)
                install_over_a_full_volume(prefix, setup_exe, listen_exe, volume, work)
            finally:
                prefix.stop()


def fresh_install_onto_a_full_volume(prefix, setup_exe, volume, product):
    """With the product's size in ballast on the volume a silent fresh install
    cannot fit: it ends with 1603 and leaves the volume as it found it, no
    install folder and nothing beside it."""
    ballast = os.path.join(volume, "ballast")
    where_wine_runs("sh", "-c", 'head -c "$1" /dev/zero > "$2"', "ballast", str(product), ballast, check=True)
    before = volume_state(volume)
    run = prefix.wine(setup_exe, "/InstallSlience", "true", "/path:S:\\KWSweep", check=False,
                      timeout=patience(120))
    check(ended_with(prefix, run.returncode, 1603), f"a fresh install that does not fit ends with 1603 ({run.returncode})")
    after = volume_state(volume)
    check(after == before, "the failed fresh install leaves nothing on the volume:\n" +
          "".join(f"  {line}\n" for line in sorted(set(before.splitlines()) ^ set(after.splitlines()))))
    where_wine_runs("rm", "-f", ballast, check=True)


def install_over_a_full_volume(prefix, setup_exe, listen_exe, volume, work):
    first = prefix.wine(setup_exe, "/InstallSlience", "true", "/path:S:\\KWSweep", check=False,
                        timeout=patience(120))
    check(ended_with(prefix, first.returncode, 0), f"version 1 is installed on S: ({first.returncode})")
    before = volume_state(volume)
    check("KWSweep.exe" in before, "version 1 is on the volume")

    run, window = open_dialog(prefix, setup_exe)
    if not window:
        return
    install_into(window, "S:\\KWSweep")
    text = answer_box(prefix, listen_exe, EXTRACTION_FAILED_CAPTION,
                      os.path.join(work, "artefacts", "failed-extraction-box.png"),
                      os.path.join(work, "failed-extraction-text.txt"), timeout=120)
    check(text is not None, f"the failed extraction shows the script's box ({EXTRACTION_FAILED_CAPTION})")
    check(text in (None, EXTRACTION_FAILED_TEXT), f"the box says the files could not be written ({text!r})")
    code = wait_or_kill(run, 60)
    check(ended_with(prefix, code, 1603), f"the failed extraction ends with 1603 ({code})")
    after = volume_state(volume)
    check(after == before, "version 1 is exactly as it was:\n" +
          "".join(f"  {line}\n" for line in sorted(set(before.splitlines()) ^ set(after.splitlines()))))


def main():
    setup_exe, listen_exe, work = sys.argv[1], sys.argv[2], sys.argv[3]
    any_space_exe, payload = sys.argv[4], sys.argv[5]
    prefix = Prefix(os.path.join(work, "prefix-edges"))
    try:
        damaged_package(prefix, setup_exe, listen_exe, work)

        # Alt+F4 reaches the dialog: before an install it closes it.
        first = prefix.start(setup_exe)
        wid = find_window(TITLE)
        if wid:
            time.sleep(1.5)
            xdo("key", "--window", wid, "alt+F4")
        first_code = wait_or_kill(first, 30)
        check(ended_with(prefix, first_code, 1602), f"Alt+F4 in the initial view closes the dialog: cancelled, 1602 ({first_code})")

        setup, window = open_dialog(prefix, setup_exe)
        if not window:
            return
        wid = window.id

        # A relative folder: the invalid-folder box, then the initial view again.
        install_into(window, "relative\\KWSweep")
        box = find_window("错误", 10)
        check(box is not None, "a relative folder shows the box captioned 错误")
        if box:
            Shot(os.path.join(work, "artefacts", "invalid-folder-box.png"))
            xdo("key", "--window", box, "Return")
            time.sleep(0.5)
        check(setup.poll() is None and not window_gone(wid), "the dialog stays after the box")

        # The close button asks; Cancel keeps the window.
        window.click(*CLOSE_BUTTON)
        box = find_window("提醒", 10)
        check(box is not None, "the close button asks (提醒)")
        if box:
            xdo("key", "--window", box, "Escape")
            time.sleep(0.5)
        check(setup.poll() is None and not window_gone(wid), "Cancel keeps the dialog")

        # A second installer: this window comes to the front, the second ends.
        # (Without a window manager Xvfb cannot minimise or tell the active
        # window; the second installer must end and this window stay shown.)
        second = prefix.start(setup_exe)
        second_code = wait_or_kill(second, 60)
        check(ended_with(prefix, second_code, 1618), f"the second installer ends with 1618 ({second_code})")
        time.sleep(0.5)
        check(is_mapped(wid), "the first dialog is shown again")
        check(len(xdo("search", "--onlyvisible", "--name", TITLE).split()) == 1, "one dialog only")

        # Alt+F4 while the worker runs is refused; the install goes on.
        install_into(window, "C:\\KWEdges\\KWSweep")
        time.sleep(0.3)
        xdo("windowactivate", wid)
        xdo("key", "--window", wid, "alt+F4")
        time.sleep(0.5)
        check(setup.poll() is None and not window_gone(wid), "Alt+F4 during the install leaves the dialog open")
        installing = Shot()
        end = time.time() + patience(120)
        complete = False
        while time.time() < end and not complete:
            time.sleep(0.5)
            complete = differing_fraction(installing.region(0, 0, 1280, 400), Shot().region(0, 0, 1280, 400)) > 0.05
        check(complete, "the install went on to the completion view")
        check(os.path.isfile(prefix.c_drive(r"C:\KWEdges\KWSweep\KWSweep.exe")), "the product was installed")

        # The close button of the completion view ends without asking.
        time.sleep(0.5)
        window.click(*CLOSE_BUTTON)
        code = wait_or_kill(setup, 30)
        check(code == 0, f"closing the completion view ends with 0 ({code})")
        check(find_window("提醒", 1) is None, "without asking")
    finally:
        prefix.stop()
    # Last: version 1 then stays recorded on a drive that goes.
    failed_extraction(prefix, any_space_exe, listen_exe, payload, work)


if __name__ == "__main__":
    os.makedirs(os.path.join(sys.argv[3], "artefacts"), exist_ok=True)
    main()
    print("FAILED:" if failures else "PASSED", *failures, sep="\n  ")
    sys.exit(1 if failures else 0)
