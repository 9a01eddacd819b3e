#!/usr/bin/env python3
"""Follows docs/first-installer.md literally: writes each file block
("```lang file=PATH"), runs each sh block in order with bash from a work
folder laid out like the repository after a build (tools/, .deps/ and
build/win32/bin linked), in a fresh Wine prefix; then checks what the
walkthrough promises: the product's file in the install folder, and the
daily log's last line naming a complete installation.

first_installer.py BIN_DIR WORK_DIR"""
import glob
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FENCE = re.compile(r"^```(\w+)(?: file=(\S+))?\n(.*?)^```$", re.S | re.M)


def fail(message):
    sys.exit(f"FAIL: {message}")


def main():
    bin_dir, work = (os.path.abspath(p) for p in sys.argv[1:3])
    with open(os.path.join(ROOT, "docs", "first-installer.md"), encoding="utf-8") as f:
        blocks = FENCE.findall(f.read())
    files = {path: text for _, path, text in blocks if path}
    commands = [text for lang, path, text in blocks if lang == "sh" and not path]
    if len(files) < 6 or len(commands) < 3:
        fail(f"the walkthrough has {len(files)} files and {len(commands)} commands")

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "build", "win32"))
    os.symlink(bin_dir, os.path.join(work, "build", "win32", "bin"))
    for name in ("tools", ".deps"):
        os.symlink(os.path.join(ROOT, name), os.path.join(work, name))
    env = dict(os.environ, KW_WINE_PREFIX_ROOT=os.path.join(work, "prefix"))
    env.pop("WINEPREFIX", None)

    outputs = []
    try:
        for lang, path, text in blocks:
            if path:
                target = os.path.normpath(os.path.join(work, path))
                if not target.startswith(work + os.sep):
                    fail(f"{path} is outside the work folder")
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8", newline="\n") as f:
                    f.write(text)
                print(f"wrote {path}", flush=True)
            elif lang == "sh":
                print(f"$ {text.strip()}", flush=True)
                done = subprocess.run(["bash", "-e", "-c", text], cwd=work, env=env, capture_output=True,
                                      text=True, errors="replace", timeout=300)
                print(done.stdout + done.stderr, flush=True)
                if done.returncode != 0:
                    fail(f"the command ended with {done.returncode}: {text.strip()}")
                outputs.append(done.stdout)
    finally:
        subprocess.run(["bash", "-c", "source tools/wine/env.sh; wineserver -k; wineserver -w"], cwd=work, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    drive = os.path.join(work, "prefix", "win64", "drive_c")
    installed = os.path.join(drive, "Program Files (x86)", "Hello", "readme.txt")
    if not os.path.isfile(installed):
        fail("Hello's readme.txt is not in C:\\Program Files (x86)\\Hello")
    with open(installed, encoding="utf-8") as f:
        if f.read() != files["hello/product/readme.txt"]:
            fail("the installed readme.txt differs from the product's")
    if "Hello from Example Co." not in outputs[-1]:
        fail(f"the last command does not show the installed file ({outputs[-1]!r})")
    logs = glob.glob(os.path.join(drive, "users", "*", "Temp", "Install_*.log")) + \
        glob.glob(os.path.join(drive, "users", "*", "AppData", "Local", "Temp", "Install_*.log"))
    if not logs:
        fail("the installer wrote no daily log")
    with open(max(logs, key=os.path.getmtime), encoding="utf-8", errors="replace") as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    if not any("Hello installed into C:\\Program Files (x86)\\Hello" in line for line in lines):
        fail("the install script's Lua_Logout line is not in the log")
    if not lines[-1].endswith("outcome: installed, exit code 0"):
        fail(f"the log's last line is {lines[-1]!r}")
    print("PASSED: the walkthrough packs an installer that installs Hello")


if __name__ == "__main__":
    main()
