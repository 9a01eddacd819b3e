"""A person at the desktop under Xvfb: windows found by title, the mouse and
keys through xdotool, screenshots through ImageMagick, the clipboard through
xclip, and a Wine prefix made fresh for one run."""
import atexit
import contextlib
import glob
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_TOOLS = os.path.join(ROOT, "tools", "wine")
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# Wine runs in the software-emulated guest (tools/vm) when the commands are
# forwarded there (KW_WINE_VM=1) or this script runs in the guest itself.
FORWARDED = os.environ.get("KW_WINE_VM") == "1"
# There it is 20 to 30 times slower: every wait for the program lasts this
# many times longer.
SLOWDOWN = 6 if FORWARDED or os.environ.get("KW_IN_GUEST") == "1" else 1


# Under the suite (KW_HANG_SECONDS set) a Wine program that outlives its
# bound has its threads' stacks printed before it is ended.
WATCHDOG = os.path.join(WINE_TOOLS, "watchdog.py")
WATCHED = bool(os.environ.get("KW_HANG_SECONDS")) and not FORWARDED


def patience(seconds):
    return seconds * SLOWDOWN


class Prefix:
    """A fresh Wine prefix under `root` (64-bit unless arch says win32)."""

    def __init__(self, root, arch="win64", dpi=96):
        # Wine wants an absolute prefix.
        self.env = dict(os.environ, KW_WINE_PREFIX_ROOT=os.path.abspath(root), KW_WINE_ARCH=arch)
        self.env.pop("WINEDEBUG", None)
        out = subprocess.run(["bash", "-c", f"source {WINE_TOOLS}/env.sh; env"], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if line.startswith(("WINEPREFIX=", "WINEDEBUG=", "WINEDLLOVERRIDES=")):
                key, value = line.split("=", 1)
                self.env[key] = value
        self.path = self.env["WINEPREFIX"]
        subprocess.run(["rm", "-rf", self.path, self.path + ".lock"], check=True)
        subprocess.run([os.path.join(WINE_TOOLS, "prefix")], env=self.env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        # The server and Wine's services (explorer, services, plugplay...) live
        # as long as the prefix and keep the output of whoever started them:
        # started here they hold nothing of the caller's (ctest would wait for
        # its pipe until they end).
        subprocess.run(["wineserver", "-p"], env=self.env, **QUIET)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, timeout=120, **QUIET)
        if dpi != 96:
            self.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                      "/d", str(dpi), "/f")

    def wine(self, *args, check=True, timeout=120):
        """Runs a Wine program to its end; its output goes through files, never
        through a pipe a child of it could keep open."""
        command = ["wine", *args]
        if WATCHED:
            command = [sys.executable, WATCHDOG, str(timeout), *command]
            timeout += 120  # the watchdog's own tracing
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=timeout)
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read(), err.read()
        if WATCHED and done.returncode == 124:
            print(done.stderr.decode("utf-8", "replace"), flush=True)
        if check:
            done.check_returncode()
        return done

    def start(self, *args, env=None, cwd=None):
        return subprocess.Popen(["wine", *args], env=dict(self.env, **(env or {})), cwd=cwd, **QUIET)

    def c_drive(self, windows_path):
        assert windows_path[1:3] == ":\\"
        return os.path.join(self.path, "drive_c", *windows_path[3:].split("\\"))

    def stop(self):
        """Ends every process of the prefix and its server."""
        subprocess.run(["wineserver", "-k"], env=self.env, **QUIET)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **QUIET)


def ended_with(prefix, code, expected):
    """Whether an installer run ended with exit code `expected`. The wine
    launcher's own status keeps only the code's low 8 bits (1602 reads 66):
    the whole code is the one the daily log's last line names."""
    users = os.path.join(prefix.path, "drive_c", "users", "*")
    logs = glob.glob(os.path.join(users, "Temp", "Install_*.log")) + \
        glob.glob(os.path.join(users, "AppData", "Local", "Temp", "Install_*.log"))
    if code != expected % 256 or not logs:
        return False
    with open(max(logs, key=os.path.getmtime), encoding="utf-8", errors="replace") as log:
        lines = [line for line in log.read().splitlines() if line.strip()]
    return bool(lines) and lines[-1].endswith(f", exit code {expected}")


def box_text(prefix, listen, caption, out):
    """The text of the message box captioned `caption`, read from its window by
    the listen program (kwtest_listen_window --box-text) through the file `out`."""
    if os.path.exists(out):
        os.remove(out)
    prefix.start(listen, "--box-text", caption, "Z:" + out.replace("/", "\\")).wait(timeout=patience(30))
    return open(out, encoding="utf-8").read() if os.path.exists(out) else ""


def answer_box(prefix, listen, caption, shot, text_file, timeout=30):
    """Waits for the message box captioned `caption`, keeps a screenshot of it
    at `shot`, reads its text through the listen program and presses Enter
    on it, as a person reads and answers a box. Returns the text, or None
    when no such box showed within `timeout` seconds."""
    box = find_window(caption, timeout)
    if not box:
        return None
    time.sleep(0.5)
    Shot(shot)
    text = box_text(prefix, listen, caption, text_file)
    xdo("key", "--window", box, "Return")
    time.sleep(0.5)
    return text


def where_wine_runs(*args, **kwargs):
    """Runs a command on the machine Wine runs on. A volume for Wine has to be
    mounted there: the guest sees a volume mounted here as part of the shared
    folder, with the shared folder's size."""
    command = [os.path.join(ROOT, "tools", "vm", "exec"), *args] if FORWARDED else list(args)
    return subprocess.run(command, **kwargs)


@contextlib.contextmanager
def small_drive(prefix, volume, size, drive="s:"):
    """A volume of `size` bytes (tmpfs, mounted as root where Wine runs) at
    the folder `volume`, as drive `drive` of the prefix, for as long as the
    block runs. Yields whether it is mounted."""
    os.makedirs(volume, exist_ok=True)
    where_wine_runs("umount", volume, stderr=subprocess.DEVNULL)
    if where_wine_runs("mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", volume).returncode != 0:
        yield False
        return
    try:
        link = os.path.join(prefix.path, "dosdevices", drive)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(volume, link)
        yield True
    finally:
        where_wine_runs("umount", volume)


def xdo(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True).stdout


def find_window(title, timeout=30):
    end = time.time() + patience(timeout)
    while time.time() < end:
        ids = xdo("search", "--onlyvisible", "--name", title).split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    return None


def window_gone(window):
    return window not in xdo("search", "--onlyvisible", "--name", ".").split()


def is_mapped(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in out


def geometry(window):
    values = {}
    for line in xdo("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


class Window:
    """A window at scale `scale`, clicked at unscaled client points."""

    def __init__(self, window, scale):
        self.id = window
        self.scale = scale

    def point(self, x, y):
        return round(x * self.scale), round(y * self.scale)

    def click(self, x, y):
        px, py = self.point(x, y)
        xdo("mousemove", "--window", self.id, px, py)
        time.sleep(0.1)
        xdo("click", 1)
        time.sleep(0.3)

    def keys(self, *keys):
        xdo("key", "--clearmodifiers", *keys)
        time.sleep(0.2)

    def type(self, text):
        xdo("type", "--delay", 30, text)
        time.sleep(0.3)

    def replace_text(self, x, y, text):
        """Clicks the field at (x, y), clears it and types text."""
        self.click(x, y)
        self.keys("ctrl+a")
        self.keys("BackSpace")
        self.type(text)


def wait_or_kill(process, timeout):
    """The exit code, or None (and the process killed) after timeout seconds."""
    try:
        return process.wait(timeout=patience(timeout))
    except subprocess.TimeoutExpired:
        process.kill()
        return None


def clipboard():
    """The clipboard's text up to its first NUL (Wine hands over the whole
    memory block of CF_UNICODETEXT, terminator and what follows included)."""
    text = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True).stdout
    return text.split("\0", 1)[0]


_clipboard_owners = []


def take_clipboard():
    """Takes the clipboard back from the program (a Wine program that still
    owns it when it ends does not end). xclip serves the selection until the
    script ends: in the foreground, so that it is ours to end, and with none of
    the script's output."""
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owner.stdin.close()
    _clipboard_owners.append(owner)
    end = time.time() + 5
    while time.time() < end and clipboard() != "":
        time.sleep(0.1)


@atexit.register
def _end_clipboard_owners():
    for owner in _clipboard_owners:
        owner.terminate()
        owner.wait(timeout=5)


class Shot:
    """A screenshot of the whole screen as RGB rows."""

    def __init__(self, path=None):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        self.width, self.height = 1280, 800
        assert len(raw) == self.width * self.height * 3, len(raw)
        self.raw = raw
        if path:
            subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", path],
                           input=raw, check=True)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.raw[at:at + 3])

    def region(self, x, y, cx, cy):
        return [self.raw[((y + row) * self.width + x) * 3:((y + row) * self.width + x + cx) * 3] for row in range(cy)]


def differing_fraction(a, b):
    total = differ = 0
    for row_a, row_b in zip(a, b):
        for i in range(0, len(row_a), 3):
            total += 1
            if sum(abs(row_a[i + k] - row_b[i + k]) for k in range(3)) > 30:
                differ += 1
    return differ / max(total, 1)
