#!/usr/bin/env python3
"""Writes the vendor's reference, docs/reference/*.md, from the sources that
define what it describes: the script functions from their registration
table (src/script/library.cpp, each entry's comment is its signature), the
value types' methods from theirs, the events from the install manager, the
globals from the engine's reads and writes, the skin markup from the
attribute tables, the factory and the builder, the string table from
src/ui/base/skin_texts.h, the dialog's controls from src/dialog/skin_contract.h,
kwpack's options from its usage text, the exit codes from
src/core/exit_codes.h (README.md's table must list the same codes).

    make_reference.py            rewrite docs/reference
    make_reference.py --check    fail (naming the pages) when a page differs
                                 from what the sources make, or a source
                                 names something this script cannot describe
"""
import glob
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "docs", "reference")
HEADER = "<!-- Made by tools/docs/make_reference.py from the sources; edit those, then run it. -->\n\n"


def source(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


class Missing(Exception):
    pass


def need(table, key, what):
    if key not in table:
        raise Missing(f"{what} {key!r} appears in the sources but has no description in {__file__}")
    return table[key]


def table_block(text, start_pattern):
    """The lines of the C++ table that starts at start_pattern, to its "};" line."""
    match = re.search(start_pattern, text)
    if not match:
        raise Missing(f"no table matching {start_pattern!r}")
    rest = text[match.end():]
    first = rest.split("\n", 1)[0]
    if "};" in first:  # a table on one line
        return [first[:first.index("};")]]
    lines = []
    for line in rest.splitlines()[1:]:
        if re.match(r"\s*\};\s*$", line):
            return lines
        lines.append(line)
    raise Missing(f"the table {start_pattern!r} does not end")


CUSTOM_ATTRIBUTES = {
    "accname": "the name a screen reader says (default: the control's text, or its tooltip)",
    "accdescription": "the description a screen reader gives",
    "accrole": "the role: pushbutton, checkbutton, radiobutton, link, text, statictext, progressbar, "
               "graphic, grouping or none",
    "defaultbutton": "`true`: Return in the view's text field presses this button",
    "focusindicator": "this control's own focus ring, with the keys of the `FocusIndicator` style",
}


def custom_attributes():
    """Attribute names the framework reads through GetCustomAttribute, in file order."""
    names = []
    for path in sorted(glob.glob(os.path.join(ROOT, "src", "ui", "**", "*.cpp"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            names += re.findall(r'GetCustomAttribute\(L"(\w+)"\)', f.read())
    return list(dict.fromkeys(names))


# ---------------------------------------------------------------- scripts

def script_functions():
    rows = []
    for line in table_block(source("src/script/library.cpp"), r"luaL_Reg kNativeFunctions\[\] = \{"):
        match = re.match(r'\s*\{"(Lua_\w+)", &\1\},\s*//\s*(\(.*?\))\s*->\s*([^|]*?)\s*(?:\|\s*(.*))?$', line)
        if match:
            rows.append(match.groups())
        elif '{"Lua_' in line:
            raise Missing(f"registration without a signature comment: {line.strip()}")
    value_types = []
    for path, start, owner in (("src/script/raw_buffer.cpp", r"luaL_Reg kMethods\[\] = \{", "RawBuffer object"),
                               ("src/script/dll_manager.cpp", r"luaL_Reg kMethods\[\] = \{", "DllManager object")):
        names = re.findall(r'\{"(\w+)",', "\n".join(table_block(source(path), start)))
        value_types.append((owner, names))
    out = [HEADER, "# Script functions\n\n",
           "The native functions every script can call, registered as globals before the configuration script\n",
           "runs, in this order. Arguments marked E have %VARIABLE% references expanded; ? marks an optional one.\n",
           "Strings are UTF-8 in scripts. No function raises a script error: failures return false, nil or\n",
           "nothing and leave a debug trace (`WINEDEBUG=+debugstr`, or DebugView on Windows).\n\n",
           "| Function | Arguments | Results | Notes |\n|---|---|---|---|\n"]
    for name, arguments, results, notes in rows:
        out.append(f"| `{name}` | `{arguments}` | {results} | {notes or ''} |\n")
    out += ["\n## Calling any library: GLibTab and the value types\n\n",
            "`GLibTab[\"kernel32\"]` loads a system library (or a full path) once and returns a DllManager object;\n",
            "`DllManager.Load(path)` loads one uncached. `object:Get(name, returnType?, cdecl?)` returns a callable\n",
            "function and 0 (or nil and an error code); calling it returns the result and the last system error.\n",
            "Return types: `\"int\"`, `\"uint\"`, `\"bool\"`, `\"astr\"`, `\"wstr\"`, `\"ptr\"`; anything else (\"void\") gives nil.\n",
            "Arguments: nil 0, booleans 1/0, numbers as 32-bit integers, strings as the address of their bytes,\n",
            "`AString`/`WString`/`RawBuffer` as the address of their memory.\n\n",
            "- `WString.New(length, text?)`, `AString.New(length, text?)`: a UTF-16 or ANSI text buffer (`length` nil:\n",
            "  just big enough for `text`), for functions that take or fill text.\n",
            "- `RawBuffer.New(size)`: zero-filled bytes.\n"]
    for owner, names in value_types:
        out.append(f"- {owner} methods: " + ", ".join(f"`{n}`" for n in names) + ".\n")
    out.append("\nExample (the NoteBox example's install script):\n\n```lua\n"
               "local sleep = GLibTab.kernel32:Get(\"Sleep\")\nsleep(1000)\n```\n")
    return "".join(out)


EVENTS = {
    "QRVSE_BeforeInit": "start-up, before the window or the silent run: read the command line, find an earlier "
                        "installation, set `global_install_path` (the folder field shows it).",
    "QRVSE_BeforeInstall": "the person pressed install (folder and free space checked, `InstallPath` and the "
                           "option globals written) or the silent run starts: take `InstallPath` into "
                           "`global_install_path`. Window thread: keep it short.",
    "QRVSE_OnInstall": "on the install thread after the product's tool processes are ended: extract the payload "
                       "(`Lua_UnCompress7z`), write the registry, shortcuts and the uninstaller's chunks.",
    "QRVSE_BeforeComplete": "right after `QRVSE_OnInstall`, on the same thread: report, clean up.",
    "QRVSE_AfterComplete": "the person started the product from the completion view (or it starts by itself when "
                           "`global_show_completewindow` is false); in a silent run, last.",
}


def events():
    names = re.findall(r'RunEvent\("(QRVSE_\w+)"', source("src/installer/install_mgr.cpp"))
    out = [HEADER, "# Install events\n\n",
           "Global functions of the install script the engine calls, one at a time, in this order (a missing one\n",
           "is skipped). A run-time error in one shows the script-error box (texts from the skin's string table)\n",
           "naming file and line, and ends the installer with 1603; `os.exit(n)` ends it with n.\n\n",
           "| Order | Event | When, and what it is for |\n|---|---|---|\n"]
    for order, name in enumerate(names, 1):
        out.append(f"| {order} | `{name}` | {need(EVENTS, name, 'event')} |\n")
    out += ["\nA silent run (`/InstallSlience true`) runs them all on the main thread and shows nothing.\n",
            "The uninstaller (Uninstall.exe in the payload) runs `Uninst.dar0` (the configuration chunk) and\n",
            "`Uninst.dar1` (the uninstall chunk), which the install script writes with `Lua_ExtractResource`, and\n",
            "calls `QRVSE_BeforeInit`, `QRVSE_OnUninstall`, `QRVSE_FeedBack` and `QRVSE_AfterUnintall` of it.\n"]
    return "".join(out)


GLOBALS = {
    "global_product_name": "the product's name: the window's title before the skin's TitleSuffix",
    "global_app_id": "a number; 163 animates the install background (InstallBk0..2) and shows InstallSearchServer",
    "global_startup_check_visable": "whether the CheckAutoStartup option shows",
    "global_startup_check": "CheckAutoStartup's first state",
    "global_licence_url": "opened by BtnLicenceLink",
    "global_install_basepath": "the folder name added to a folder picked with BtnSelectPath",
    "BackUpPath": "when set, a folder that must be valid before the install starts",
    "global_need_disk_space": "bytes the install folder's drive must have free (a number or its decimal text)",
    "global_install_progress_elapse": "written: ticks the progress is expected to take (from the payload's size)",
    "global_install_progress_pos": "written at each progress tick: the bar's value",
    "global_show_completewindow": "true: the completion view; false: start the product at once",
    "global_install_path": "the install folder: the folder field's $global_install_path$, the start button's folder",
    "global_main_app_name": "the program the start button starts, in global_install_path",
    "global_start_parameter": "its command line arguments",
    "global_startuseexplorer_level": "start it at the desktop shell's level (not elevated)",
    "global_install_mutex_guid": "the single-instance mutex's name (empty: the engine's default)",
    "global_reg_sub_key": "the product's HKLM key, where the engine reads the install folder for the statistics",
    "global_enable_ss_install": "allows the scripts to ask for a silent run",
    "global_ss_install": "set by QRVSE_BeforeInit to run silently; written true when /InstallSlience true",
    "InstallPath": "written: the chosen folder (the folder field's text, or global_install_path in a silent run)",
}


def engine_globals():
    reads, writes = {}, {}
    pattern = re.compile(r'\b(Read(?:String|Bool|Integer)|Write|GetGlobal(?:String|Bool|Integer)|'
                         r'SetGlobal(?:String|Bool|Integer))\("(\w+)"')
    for folder in ("src/installer", "src/dialog", "src/script"):
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if not name.endswith(".cpp"):
                continue
            for call, glob in pattern.findall(source(f"{folder}/{name}")):
                kind = re.sub(r"^(Read|Write|GetGlobal|SetGlobal)", "", call).lower() or "number"
                target = writes if call.startswith(("Write", "Set")) else reads
                target.setdefault(glob, set()).add((f"{folder}/{name}", kind))
    out = [HEADER, "# Globals the engine reads and writes\n\n",
           "Configuration is Lua globals, set by the configuration script (`--global`) and refined by the\n",
           "install script's events. The engine reads and writes these by name (found in its sources):\n\n",
           "| Global | Read | Written | Where | Meaning |\n|---|---|---|---|---|\n"]
    for glob in sorted(set(reads) | set(writes), key=str.lower):
        places = sorted({path for path, _ in reads.get(glob, set()) | writes.get(glob, set())})
        read = ", ".join(sorted({kind for _, kind in reads.get(glob, set())}))
        written = ", ".join(sorted({kind for _, kind in writes.get(glob, set())}))
        out.append(f"| `{glob}` | {read} | {written} | {', '.join(places)} | {need(GLOBALS, glob, 'global')} |\n")
    out += ["\nNamed by the skin rather than the engine:\n\n",
            "- the folder field's (`EditInstallPath`) `userdata` names the global that receives the chosen folder\n",
            "  (`InstallPath`); its `text` may name a global between dollar signs (`$global_install_path$`),\n",
            "  replaced by that global's value when it is a non-empty string;\n",
            "- every `Option` of `VertInitView` writes its selected state (boolean) to the global its `userdata`\n",
            "  names (`LicenceChk`, `StartMenuShortcutChk`, ...) when the install starts.\n\n",
            "A missing global reads as the empty text, false or 0. Strings are UTF-8.\n"]
    return "".join(out)


# ---------------------------------------------------------------- skin

# Each element's class and the class it builds on (attributes are inherited).
CLASSES = [
    ("Control", None), ("Label", "Control"), ("Button", "Label"), ("Option", "Button"), ("CheckBox", "Option"),
    ("Progress", "Label"), ("Container", "Control"), ("HorizontalLayout", "Container"),
    ("VerticalLayout", "Container"), ("TabLayout", "Container"), ("RichEdit", "Container"),
]
ATTRIBUTE_SOURCES = [
    ("src/ui/control_attributes.cpp", r"AttributeSetter<CControlUI> kTable\[\] = \{", "Control"),
    ("src/ui/label.cpp", r"AttributeSetter<CLabelUI> kTable\[\] = \{", "Label"),
    ("src/ui/button.cpp", r"AttributeSetter<CButtonUI> kTable\[\] = \{", "Button"),
    ("src/ui/option.cpp", r"AttributeSetter<COptionUI> kTable\[\] = \{", "Option"),
    ("src/ui/progress.cpp", r"AttributeSetter<CProgressUI> kTable\[\] = \{", "Progress"),
    ("src/ui/container.cpp", r"AttributeSetter<CContainerUI> kContainerAttributes\[\] = \{", "Container"),
    ("src/ui/container.cpp", r"AttributeSetter<CHorizontalLayoutUI> kHorizontalAttributes\[\] = \{",
     "HorizontalLayout"),
    ("src/ui/container.cpp", r"AttributeSetter<CVerticalLayoutUI> kVerticalAttributes\[\] = \{", "VerticalLayout"),
    ("src/ui/container.cpp", r"AttributeSetter<CTabLayoutUI> kTabAttributes\[\] = \{", "TabLayout"),
    ("src/ui/rich_edit.cpp", r"Setter kTable\[\] = \{", "RichEdit"),
    ("src/ui/paint_manager.cpp", r"AttributeSetter<CPaintManagerUI> kTable\[\] = \{", "Window"),
]


def names_in(lines):
    names = []
    for name in re.findall(r'\{L"(\w+)",', "\n".join(lines)):
        if name not in names:
            names.append(name)
    return names


def skin():
    attributes = {element: names_in(table_block(source(path), start)) for path, start, element in ATTRIBUTE_SOURCES}
    made = set()
    for path in ("src/ui/control_factory.cpp", "src/ui/basic_controls_registration.cpp",
                 "src/ui/rich_edit_registration.cpp"):
        pairs = re.findall(r'\{L"C(\w+)UI",\s*(?:(?:Make|Create)<C(\w+)UI>|\[\]\(\) -> CControlUI\* \{ return new C(\w+)UI; \})\}',
                           source(path))
        for name, maker, lambda_maker in pairs:
            maker = maker or lambda_maker
            if name == maker:
                made.add(name)
    for element, _ in CLASSES:
        if element not in made:
            raise Missing(f"element {element} is described here but the factory does not make it")
    for element in sorted(made - {e for e, _ in CLASSES}):
        raise Missing(f"the factory makes {element}, which this script does not describe")
    builder = source("src/ui/dialog_builder.cpp")
    resources = re.search(r"void CDialogBuilder::ReadResources\(.*?\n\}\n", builder, re.S).group(0)
    resource_attributes = {}
    read = r'(?:GetAttributeValue\(|AttributeOr\(node, )L"(\w+)"'
    before_branches, *branches = re.split(r'(?=name == L"\w+"\) \{)', resources)
    every_element = re.findall(read, before_branches)  # read for each resource
    for branch in branches:
        element = re.match(r'name == L"(\w+)"', branch).group(1)
        # the attributes read first count where the branch uses what they chose
        uses_them = "shared" in branch or "tables" in branch
        resource_attributes[element] = list(dict.fromkeys(
            re.findall(read, branch) + (every_element if uses_them else [])))
    descriptor = source("src/ui/base/image_descriptor.cpp")
    keys = list(dict.fromkeys(["file", "res"] + re.findall(r'key == L"(\w+)"', descriptor)))
    limits = re.findall(r"inline constexpr int (k\w+) = (\d+);", source("src/ui/base/skin_limits.h"))
    texts = re.findall(r'\{TextId::\w+,\s*L"(\w+)",\s*L"((?:[^"\\]|\\.)*)",\s*(?:L"([^"]*)"|nullptr)\}',
                       source("src/ui/base/skin_texts.h"))
    if len(texts) != source("src/ui/base/skin_texts.h").count("{TextId::"):
        raise Missing("a string table entry of src/ui/base/skin_texts.h that this script cannot read")
    contract = re.findall(r'SkinControl \w+\{L"(\w+)",\s*L"([\w ]+)",\s*(?:L"(\w+)"|nullptr),\s*(?:L"([^"]*)"|nullptr)\}',
                          source("src/dialog/skin_contract.h"))
    if len(contract) != source("src/dialog/skin_contract.h").count("inline constexpr SkinControl k"):
        raise Missing("a control of src/dialog/skin_contract.h that this script cannot read")

    out = [HEADER, "# Skin markup\n\n",
           "The skin is a folder (kwpack zips it): `Layout/Layout.xml`, the files it includes, images and fonts.\n",
           "Element and attribute names compare exactly (case-sensitive); unknown ones are ignored. kwpack\n",
           "checks a skin with the engine's own parser before it packs: markup that does not parse (file and\n",
           "line), missing images, includes and fonts, the controls below, unknown string names.\n\n",
           "## The controls the dialog looks up\n\n",
           "| Name | Element (or one built on it) | In | Needed because |\n|---|---|---|---|\n"]
    for name, elements, view, role in contract:
        out.append(f"| `{name}` | {', '.join(f'`{e}`' for e in elements.split())} | {view or 'the window'} | "
                   f"{role or 'optional'} |\n")
    out += ["\nAlso by name: `BtnClose` (asks, then closes), `minbtn` (minimizes), `BtnLicenceLink` (opens\n",
            "`global_licence_url`), `BtnSelectPath` (folder picker). Every `Option` of `VertInitView` writes its\n",
            "state to the global its `userdata` names; `CheckLicence` enables `BtnInstall` while ticked.\n",
            "The install view's `Tag` is the animation period (ms) of `Image/InstallBk0..2.png` when\n",
            "`global_app_id` is 163.\n\n",
            "## Window\n\n`<Window>` attributes: " + ", ".join(f"`{a}`" for a in attributes["Window"]) + ".\n\n",
            "## Resource elements (children of `<Window>`, in the layout or an included file)\n\n"]
    for element, names in resource_attributes.items():
        out.append(f"- `<{element}>`: " + ", ".join(f"`{n}`" for n in names) + "\n")
    out += ["- `<String name=\"...\" value=\"...\"/>`: a text of the engine (table below)\n",
            "- `<Include source=\"file.xml\"/>`: the file's elements in its place (path from the skin's root)\n\n",
            "## Control elements\n\n",
            "Each element makes the control of its name and takes the attributes of the classes it builds on.\n\n",
            "| Element | Builds on | Its own attributes |\n|---|---|---|\n"]
    for element, base in CLASSES:
        own = attributes.get(element, [])
        out.append(f"| `{element}` | {base or ''} | {', '.join(f'`{a}`' for a in own) or '(none of its own)'} |\n")
    out += ["\n## Image descriptors\n\n",
            "An image attribute (`bkimage`, `normalimage`, `hotimage`, `foreimage`, ...) is a file name from the\n",
            "skin's root (`Image/BkViewInit.png`) or `key='value'` pairs (`file='Image/Btn.svg' source='0,0,180,36'`).\n",
            "Keys: " + ", ".join(f"`{k}`" for k in keys) + ", and `dest<NNN>`/`source<NNN>` for one scale\n",
            "(`source125`). Rectangles are `left,top,right,bottom` in 96-DPI pixels.\n\n",
            "## DPI variants\n\n",
            "At 125, 150, 175 and 200 % the engine first looks for the file with `@125` (...) before the first dot:\n",
            "`Image/BkViewInit@150.png`. Give raster images at all five sizes (the build's `kw_render_dpi_variants`\n",
            "renders an SVG at each). An `.svg` needs no variants: it is rendered at the scale, and its `source`\n",
            "and `dest` rectangles scale with it (choose sizes that stay whole at 125 % and 175 %, or add\n",
            "`source125`/`source175`).\n\n",
            "## String table\n\n",
            "Every text the engine shows or writes; a skin that gives none keeps the default. A value is never a\n",
            "format: the placeholder is replaced once.\n\n",
            "| Name | Placeholder | Default |\n|---|---|---|\n"]
    for name, default, placeholder in texts:
        shown = default.replace('\\"', '"')  # as the C++ literal reads
        out.append(f"| `{name}` | {('`' + placeholder + '`') if placeholder else ''} | {shown} |\n")
    out += ["\n## Keyboard and screen readers\n\n",
            "Attributes any control takes, read by the keyboard and accessibility code (`src/ui`):\n\n"]
    out += [f"- `{name}`: {need(CUSTOM_ATTRIBUTES, name, 'the custom attribute')}\n" for name in custom_attributes()]
    out += ["\nThe focus ring of the whole skin: `<Style name=\"FocusIndicator\" value=\"color='#AARRGGBB' ",
            "halo='#AARRGGBB' width='2' gap='3' round='4'\"/>` (lengths at 96 DPI).\n"]
    out += ["\n## Limits\n\n"] + [f"- `{name}`: {value}\n" for name, value in limits]
    return "".join(out)


# ---------------------------------------------------------------- packer, exit codes

def kwpack():
    usage = re.search(r'const wchar_t kUsage\[\] =\s*(.*?");\n', source("src/packer/main.cpp"), re.S).group(1)
    text = "".join(re.findall(r'L"((?:[^"\\]|\\.)*)"', usage)).replace("\\n", "\n").replace('\\"', '"')
    return "".join([HEADER, "# kwpack\n\n",
                    "`kwpack.exe` (32-bit console program; under Wine: `tools/wine/run build/win32/bin/kwpack.exe`)\n",
                    "makes a branded installer from the prebuilt engine. Its usage (`kwpack --help`):\n\n",
                    "```\n", text, "```\n\n",
                    "Every input is read and checked before anything is written; on an error nothing is written and\n",
                    "the exit code is 1 (2 for a command line it does not understand). Warnings (no `--version`, no\n",
                    "`--icon`, an empty product folder) go to stderr and packing goes on. In the build,\n",
                    "`kw_pack_installer(...)` (`cmake/Resources.cmake`) calls it.\n"])


def exit_codes():
    rows = re.findall(r"k(\w+) = (\d+),\s*//\s*(.*)", source("src/core/exit_codes.h"))
    readme = source("README.md").split("## Exit codes", 1)[1].split("\n## ", 1)[0]
    listed = sorted(int(code) for code in re.findall(r"^\| (\d+) \|", readme, re.M))
    if listed != sorted(int(code) for _, code, _ in rows):
        raise Missing(f"README.md's exit code table lists {listed}, src/core/exit_codes.h others")
    out = [HEADER, "# Exit codes\n\n",
           "The installer's exit codes are those deployment tools read from Windows Installer packages.\n",
           "The daily log's last line names the outcome and its code.\n\n",
           "| Code | Outcome |\n|---|---|\n"]
    for _, code, meaning in sorted(rows, key=lambda r: int(r[1])):
        out.append(f"| {code} | {meaning} |\n")
    out.append("\nA script's `os.exit(n)` ends the installer with n.\n")
    return "".join(out)


PAGES = {
    "script-functions.md": script_functions,
    "events.md": events,
    "globals.md": engine_globals,
    "skin.md": skin,
    "kwpack.md": kwpack,
    "exit-codes.md": exit_codes,
}


def main():
    check = sys.argv[1:] == ["--check"]
    try:
        pages = {name: make() for name, make in PAGES.items()}
    except Missing as missing:
        sys.exit(f"make_reference.py: {missing}")
    stale = []
    for name, text in pages.items():
        path = os.path.join(OUT, name)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        if check:
            stale.append(name)
        else:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        sys.exit("make_reference.py: docs/reference differs from the sources: " + ", ".join(stale) +
                 " (run tools/docs/make_reference.py)")


if __name__ == "__main__":
    main()
