#!/usr/bin/env python3
"""Fails when a source folder includes a header from a folder above it.

Usage: check_layers.py <project root>
Prints "file:line: folder may not include other-folder" for every offence.
"""
import os
import re
import sys

# Folder -> folders it may include besides itself. None means anything.
# The UI framework stands in floors of its own: the base (no Windows
# headers), the skin (archive, markup, skin source, the process's owner),
# the render floor (surfaces, GDI+ text, images, system libraries, warm-up),
# and src/ui itself on top (paint manager, controls, windows, builder).
UI_BASE = {"src/ui/base"}
UI_SKIN = UI_BASE | {"src/core", "src/ui/skin"}
UI_RENDER = UI_SKIN | {"src/ui/render", "src/ui/svg"}
UI = UI_RENDER | {"src/ui"}
ALLOWED = {
    "src/core": set(),
    "src/payload": {"src/core"},
    "src/stats": {"src/core"},
    "src/ui/svg": {"src/core"},
    "src/ui/base": set(),
    "src/ui/skin": UI_SKIN,
    "src/ui/render": UI_RENDER,
    "src/ui": UI,
    "src/script": {"src/core", "src/payload", "src/stats"} | UI,
    "src/installer": {"src/core", "src/payload", "src/stats", "src/script"} | UI,
    "src/dialog": {"src/core", "src/payload", "src/stats", "src/script", "src/installer"} | UI,
    # The executable's entry stands on top of everything, the dialog included.
    "src/app": None,
    # The packer checks a vendor's skin with the engine's own markup parser
    # and archive reader and against the dialog's skin contract.
    "src/packer": {"src/core", "src/payload", "src/dialog"} | UI,
    "resources/demo-product": None,
    "tests": None,
    "bench": None,
}
# Folders whose sources build without Windows: no platform header at all.
NO_WINDOWS = {"src/ui/base"}
# Files of the floors above that join the base floor's native build.
NO_WINDOWS_FILES = {"src/dialog/install_rules", "src/payload/item_names", "src/installer/cmdline"}
WINDOWS_HEADERS = {
    "windows.h", "windowsx.h", "winuser.h", "wingdi.h", "winbase.h", "windef.h", "winnt.h", "commctrl.h",
    "objbase.h", "ole2.h", "oleauto.h", "unknwn.h", "wtypes.h", "richedit.h", "textserv.h", "shlobj.h",
    "shellapi.h", "shlwapi.h", "gdiplus.h", "tchar.h", "process.h", "imm.h",
}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')


def folder_of(rel_path):
    """The most specific table folder holding rel_path, or None."""
    best = None
    for folder in ALLOWED:
        if rel_path == folder or rel_path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def included_folder(root, including_dir, target):
    """The table folder of an included header; None when it is not ours."""
    local = os.path.normpath(os.path.join(including_dir, target))
    if os.path.isfile(local):
        return folder_of(os.path.relpath(local, root).replace(os.sep, "/"))
    under_src = os.path.join(root, "src", target)
    if os.path.isfile(under_src):
        return folder_of(os.path.relpath(under_src, root).replace(os.sep, "/"))
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    offences = []
    for top in ("src", "resources", "tests", "bench"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                folder = folder_of(rel)
                if folder is None or ALLOWED[folder] is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    for line_no, line in enumerate(source, 1):
                        system = SYSTEM_INCLUDE.match(line)
                        native = folder in NO_WINDOWS or os.path.splitext(rel)[0] in NO_WINDOWS_FILES
                        if system and native and system.group(1).lower() in WINDOWS_HEADERS:
                            what = folder if folder in NO_WINDOWS else os.path.splitext(rel)[0]
                            offences.append(f"{rel}:{line_no}: {what} builds without Windows and may not "
                                            f"include <{system.group(1)}>")
                            continue
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_folder(root, dirpath, match.group(1))
                        if target is None or target == folder or target in ALLOWED[folder]:
                            continue
                        offences.append(f"{rel}:{line_no}: {folder} may not include "
                                        f"{target} (\"{match.group(1)}\")")
    for offence in offences:
        print(offence)
    if offences:
        print(f"{len(offences)} include(s) against the layer order", file=sys.stderr)
        return 1
    print("layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
