#!/usr/bin/env python3
"""A person without a mouse installs the demo product with keys alone
(xdotool key, no pointer), while a screen reader's view of the window is
checked: the accessible tree of every view, walked from another process by
the probe (accessibility_probe walk), and the events it hears during the
whole run (accessibility_probe listen).

Keys: Tab through every stop in reading order (a screenshot of the focus
ring at each, kept in WORK_DIR/artefacts), Shift+Tab back, Space to untick
and tick the licence, Return in the path field while the licence is
unticked (nothing happens), a typed path, the folder dialog opened with
Space and cancelled with Escape, both options toggled, the close button's
box opened with Space and cancelled with Escape, Return in the path field to
install, Return on "立即体验" in the completion view.

window_keyboard.py SETUP_EXE PROBE_EXE WORK_DIR [--dpi 96|144]"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Prefix, Shot, find_window, patience, wait_or_kill, window_gone, xdo  # noqa
from window_install import TITLE, check, verdict  # noqa

WINDOW_CLASS = "CDlgInstall"
TYPED_FOLDER = "C:\\KWKeys\\KWSweep"
DEFAULT_FOLDER = r"C:\Program Files (x86)\KWSweep"
PRODUCT = "KWSweep 磁盘清理 标准版"

# Roles and states as the accessibility interface numbers them.
CLIENT, GRAPHIC, GROUPING, LINK = 10, 40, 20, 30
STATIC, EDIT, BUTTON, CHECK, PROGRESS = 41, 42, 43, 44, 48
UNAVAILABLE, FOCUSED, CHECKED, READONLY, INVISIBLE, FOCUSABLE, LINKED = \
    0x1, 0x4, 0x10, 0x40, 0x8000, 0x100000, 0x400000

# Every node of each view: (depth, role, name, states that must be set,
# states that must not be, value or None for any).
CAPTION = [(1, GROUPING, "窗口按钮", 0, INVISIBLE, None),
           (2, BUTTON, "最小化", FOCUSABLE, UNAVAILABLE | INVISIBLE, None),
           (2, BUTTON, "关闭", FOCUSABLE, UNAVAILABLE | INVISIBLE, None)]
INIT_VIEW = [(0, CLIENT, TITLE, FOCUSABLE, 0, None),
             (1, GROUPING, "安装选项", 0, INVISIBLE, None),
             (2, BUTTON, "快速安装", FOCUSABLE, UNAVAILABLE | INVISIBLE, None),
             (2, CHECK, "我已阅读并同意", FOCUSABLE | CHECKED, UNAVAILABLE, None),
             (2, LINK, "《安装许可协议》", FOCUSABLE | LINKED, UNAVAILABLE, None),
             (2, EDIT, "安装目录", FOCUSABLE, UNAVAILABLE | READONLY, DEFAULT_FOLDER),
             (2, BUTTON, "选择安装目录", FOCUSABLE, UNAVAILABLE, None),
             (2, CHECK, "开机自动启动" + PRODUCT, FOCUSABLE | CHECKED, UNAVAILABLE, None),
             (2, CHECK, "创建开始菜单快捷方式", FOCUSABLE | CHECKED, UNAVAILABLE, None)] + CAPTION
INSTALL_VIEW = [(0, CLIENT, TITLE, FOCUSABLE, 0, None),
                (1, GROUPING, "正在安装", 0, INVISIBLE, None),
                (2, PROGRESS, "安装进度", READONLY, FOCUSABLE, "%"),
                (2, STATIC, None, READONLY, FOCUSABLE, None)]
COMPLETE_VIEW = [(0, CLIENT, TITLE, FOCUSABLE, 0, None),
                 (1, GROUPING, "安装完成", 0, INVISIBLE, None),
                 (2, STATIC, PRODUCT, READONLY, 0, None),
                 (2, GRAPHIC, "产品网站二维码", 0, FOCUSABLE, None),
                 (2, STATIC, "微信扫一扫，获取更多清理小技巧", READONLY, 0, None),
                 (2, BUTTON, "立即体验", FOCUSABLE | FOCUSED, UNAVAILABLE, None)] + CAPTION

# The Tab stops in reading order, from the install button on.
STOPS = ["快速安装", "我已阅读并同意", "《安装许可协议》", "安装目录", "选择安装目录", "开机自动启动" + PRODUCT,
         "创建开始菜单快捷方式", "最小化", "关闭"]
# The shipped skin's ring colour (FocusIndicator).
RING = (0x0B, 0x6B, 0x4C)


class Probe:
    def __init__(self, prefix, exe, work, tag):
        self.prefix, self.exe, self.work, self.tag = prefix, exe, work, tag
        self.events_path = os.path.join(work, f"keyboard-events-{tag}.txt")
        if os.path.exists(self.events_path):
            os.remove(self.events_path)
        self.listener = None

    def listen(self):
        self.listener = self.prefix.start(self.exe, "listen", WINDOW_CLASS, self.windows(self.events_path), "600")
        end = time.time() + patience(30)
        while time.time() < end and ["listening"] not in self.events():
            time.sleep(0.1)
        return ["listening"] in self.events()

    @staticmethod
    def windows(path):
        return "Z:" + path.replace("/", "\\")

    def events(self):
        if not os.path.exists(self.events_path):
            return []
        with open(self.events_path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n").split("\t") for line in f if line.strip()]

    def walk(self, name):
        out = os.path.join(self.work, f"tree-{name}-{self.tag}.txt")
        if os.path.exists(out):
            os.remove(out)
        self.prefix.wine(self.exe, "walk", WINDOW_CLASS, self.windows(out), check=False, timeout=patience(60))
        if not os.path.exists(out):
            return []
        with open(out, encoding="utf-8", errors="replace") as f:
            nodes = []
            for line in f:
                fields = line.rstrip("\n").split("\t")
                depth, role, _, label, state, value = fields[:6]
                nodes.append(dict(depth=int(depth), role=int(role), name=label, state=int(state, 16), value=value,
                                  rect=tuple(int(v) for v in fields[6:10])))
            return nodes

    def wait_for_event(self, kind, name, timeout=60):
        end = time.time() + patience(timeout)
        while time.time() < end:
            if any(e[0] == kind and len(e) > 2 and e[2] == name for e in self.events()):
                return True
            time.sleep(0.2)
        return False


def check_tree(nodes, expected, view):
    print(f"{view}:", *[f"  {n['depth']} {n['role']} {n['name']!r} {n['state']:08x} {n['value']!r}" for n in nodes],
          sep="\n")
    check(len(nodes) == len(expected), f"{view}: {len(nodes)} nodes (expected {len(expected)})")
    for node, (depth, role, name, has, lacks, value) in zip(nodes, expected):
        label = f"{view}: {name or node['name']!r}"
        check(node["depth"] == depth and node["role"] == role and (name is None or node["name"] == name),
              f"{label} is role {role} at depth {depth} ({node['role']}, {node['depth']}, {node['name']!r})")
        check(node["state"] & has == has and not node["state"] & lacks,
              f"{label} has states {has:x} and not {lacks:x} ({node['state']:x})")
        if value is not None:
            check(value in node["value"], f"{label} has value {value!r} ({node['value']!r})")


def ring_near(shot, rect, scale):
    """Whether the ring's colour lies in the column above the control's
    middle, within the ring's reach."""
    left, top, width, _ = rect
    x = left + width // 2
    for y in range(top - round(9 * scale), top):
        if y < 0:
            continue
        if sum(abs(a - b) for a, b in zip(shot.pixel(x, y), RING)) < 60:
            return True
    return False


def key(*keys):
    xdo("key", "--clearmodifiers", *keys)
    time.sleep(0.35)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("probe")
    parser.add_argument("work")
    parser.add_argument("--dpi", type=int, default=96)
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    scale = args.dpi / 96
    tag = str(args.dpi)
    artefacts = os.path.join(args.work, "artefacts")
    os.makedirs(artefacts, exist_ok=True)

    prefix = Prefix(os.path.join(args.work, f"prefix-keys-{tag}"), dpi=args.dpi)
    try:
        setup = prefix.start(args.setup)
        window = find_window(TITLE)
        check(window is not None, f"a window titled {TITLE!r} shows")
        if not window:
            return
        time.sleep(1.5)
        xdo("windowfocus", "--sync", window)  # the keyboard's window; no pointer involved
        probe = Probe(prefix, args.probe, args.work, tag)
        check(probe.listen(), "the probe listens to the window's events")

        init = probe.walk("init")
        check_tree(init, INIT_VIEW, "initial view")
        check(any(n["name"] == "快速安装" and n["state"] & FOCUSED for n in init),
              "the install button has the focus when the window opens")
        rects = {n["name"]: n["rect"] for n in init}

        # Every stop in reading order, then round to the start; the ring at
        # each, where none was before the keyboard was used.
        before = Shot()
        for index, name in enumerate(STOPS[1:] + STOPS[:1], start=1):
            key("Tab")
            check(probe.wait_for_event("focus", name, 10), f"Tab {index} moves the focus to {name!r}")
            shot = Shot(os.path.join(artefacts, f"focus-{tag}-{index:02d}.png"))
            rect = rects.get(name)
            check(rect is not None and ring_near(shot, rect, scale) and not ring_near(before, rect, scale),
                  f"the focus ring shows around {name!r} (and did not before the keyboard was used)")
        key("shift+Tab")
        check(probe.wait_for_event("focus", "关闭", 10) and
              sum(1 for e in probe.events() if e[0] == "focus" and e[2] == "关闭") == 2,
              "Shift+Tab from the install button goes back to the close button")
        key("Tab")

        # The licence by Space; Return in the path field while it is unticked.
        key("Tab")
        key("space")
        unticked = probe.walk("licence-off")
        licence = [n for n in unticked if n["name"] == "我已阅读并同意"]
        install = [n for n in unticked if n["name"] == "快速安装"]
        check(licence and not licence[0]["state"] & CHECKED, "Space unticks the licence")
        check(install and install[0]["state"] & UNAVAILABLE, "the install button is unavailable then")
        key("Tab")
        key("Tab")
        key("Return")
        time.sleep(1)
        still = probe.walk("return-unticked")
        check(any(n["name"] == "安装选项" for n in still), "Return in the path field installs nothing while unticked")
        key("shift+Tab")
        key("shift+Tab")
        key("space")
        ticked = probe.walk("licence-on")
        check(any(n["name"] == "我已阅读并同意" and n["state"] & CHECKED for n in ticked), "Space ticks it again")

        # A typed path.
        key("Tab")
        key("Tab")
        key("ctrl+a")
        key("BackSpace")
        xdo("type", "--delay", 40, TYPED_FOLDER)
        time.sleep(0.5)
        typed = probe.walk("typed")
        check(any(n["name"] == "安装目录" and n["value"] == TYPED_FOLDER for n in typed),
              f"the path field's value is the typed {TYPED_FOLDER!r}")

        # The folder dialog by Space, cancelled by Escape; the focus returns.
        key("Tab")
        focus_count = sum(1 for e in probe.events() if e[0] == "focus" and e[2] == "选择安装目录")
        key("space")
        dialog = find_window("Select Folder", 20)
        check(dialog is not None, "Space on the folder button opens the folder dialog")
        if dialog:
            time.sleep(1)
            xdo("key", "--window", dialog, "Escape")
            end = time.time() + patience(10)
            while time.time() < end and not window_gone(dialog):
                time.sleep(0.2)
            check(window_gone(dialog), "Escape cancels the folder dialog")
        # A window manager gives the keyboard back to the window a closed
        # dialog belonged to; bare Xvfb has none.
        xdo("windowfocus", "--sync", window)
        time.sleep(1)
        check(sum(1 for e in probe.events() if e[0] == "focus" and e[2] == "选择安装目录") > focus_count,
              "the focus comes back to the folder button")
        back = probe.walk("after-folder")
        check(any(n["name"] == "安装目录" and n["value"] == TYPED_FOLDER for n in back), "the field keeps its text")

        # Both options toggled by Space, twice each.
        for option in STOPS[5:7]:
            key("Tab")
            key("space")
            key("space")
        toggled = probe.walk("toggled")
        check(all(any(n["name"] == o and n["state"] & CHECKED for n in toggled) for o in STOPS[5:7]),
              "both options are ticked again after two Spaces")
        option_states = [e for e in probe.events() if e[0] == "state" and e[2] in STOPS[5:7]]
        check(len(option_states) >= 4, f"each Space on an option raised a state event ({len(option_states)})")

        # The close button's box by Space, cancelled by Escape; the focus returns.
        key("Tab")
        key("Tab")
        closes = sum(1 for e in probe.events() if e[0] == "focus" and e[2] == "关闭")
        key("space")
        box = find_window("提醒", 15)
        check(box is not None, "Space on the close button asks before closing")
        if box:
            time.sleep(0.5)
            xdo("key", "--window", box, "Escape")
            end = time.time() + patience(10)
            while time.time() < end and not window_gone(box):
                time.sleep(0.2)
            check(window_gone(box), "Escape answers the box with Cancel")
        xdo("windowfocus", "--sync", window)
        time.sleep(1)
        check(sum(1 for e in probe.events() if e[0] == "focus" and e[2] == "关闭") > closes,
              "the focus comes back to the close button")

        # Return in the path field installs (the licence is ticked).
        for _ in range(4):
            key("Tab")
        key("Return")
        check(probe.wait_for_event("show", "正在安装", 20), "the install view is announced")
        time.sleep(1)
        check_tree(probe.walk("install"), INSTALL_VIEW, "install view")
        check(probe.wait_for_event("focus", "立即体验", 120), "the completion view focuses 立即体验")
        time.sleep(1)
        Shot(os.path.join(artefacts, f"focus-{tag}-complete.png"))
        complete = probe.walk("complete")
        check_tree(complete, COMPLETE_VIEW, "completion view")
        start = [n for n in complete if n["name"] == "立即体验"]
        check(start and ring_near(Shot(), start[0]["rect"], scale), "the focus ring shows around 立即体验")
        key("Return")
        code = wait_or_kill(setup, 30)
        check(code == 0, f"Return on 立即体验 starts the product and the installer ends with 0 ({code})")
        check(os.path.isfile(prefix.c_drive(TYPED_FOLDER + "\\KWSweep.exe")), "the product is in the typed folder")

        events = probe.events()
        print("events:", *["  " + " | ".join(e) for e in events], sep="\n")
        def heard(kind, name, value=None):
            return any(e[0] == kind and len(e) > 4 and e[2] == name and (value is None or value in e[4])
                       for e in events)
        check(heard("state", "我已阅读并同意"), "the licence's state changes were heard")
        check(heard("state", "快速安装"), "the install button's availability change was heard")
        check(heard("value", "安装目录", TYPED_FOLDER), "the path's value change was heard")
        check(heard("value", "安装进度", "100%"), "the progress value changes were heard, up to 100%")
        check(heard("show", "安装完成"), "the switch to the completion view was heard")
        check(any(e[0] == "reorder" for e in events), "the client area announced its new children")
    finally:
        prefix.stop()


if __name__ == "__main__":
    main()
    verdict()
