#!/usr/bin/env python3
"""Runs a Wine command and ends it when it outlives a bound, printing first
the stacks of every thread of every Windows process it started.

watchdog.py SECONDS COMMAND [ARG...]

The command's output and exit code pass through unchanged. A command still
running after SECONDS is treated as hung: winedbg prints a backtrace of each
thread of the command's Windows processes (found by a token in their
environment, which Wine hands on to every process they start), the
processes are killed, and the watchdog exits with 124. A test that hangs
therefore says where, in the log of the run, well before ctest's own
timeout ends it without a word.
"""
import os
import re
import signal
import subprocess
import sys
import threading

TOKEN_NAME = 'KW_WATCHDOG_TOKEN'
# Wine's own processes: started by whichever program first needed them, they
# serve the whole prefix and are neither traced nor killed.
WINE_OWN = {'wineserver', 'wineserver64', 'services.exe', 'winedevice.exe', 'plugplay.exe', 'svchost.exe',
            'rpcss.exe', 'explorer.exe', 'winedbg.exe', 'start.exe', 'conhost.exe'}


def processes_with_token(token):
    """Unix pids and Windows executable names of the processes carrying token."""
    wanted = ('%s=%s' % (TOKEN_NAME, token)).encode()
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % entry, 'rb') as f:
                if wanted not in f.read().split(b'\0'):
                    continue
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                argv0 = f.read().split(b'\0')[0].decode('utf-8', 'replace')
        except OSError:
            continue
        name = re.split(r'[\\/]', argv0)[-1].lower()
        if name not in WINE_OWN:
            found.append((int(entry), name))
    return found


def winedbg(commands, timeout=60):
    try:
        done = subprocess.run(['winedbg'], input=commands, capture_output=True, text=True,
                              timeout=timeout, errors='replace')
        return done.stdout
    except (OSError, subprocess.TimeoutExpired) as error:
        return 'watchdog: winedbg failed: %s\n' % error


def windows_pids(names):
    """Windows pids (hex strings) of the processes whose executable is in names."""
    pids = []
    for line in winedbg('info proc\nquit\n').splitlines():
        m = re.match(r"^[ =]*([0-9a-fA-F]{8})\s+\d+\s+[\\_ ]*'([^']+)'", line)
        if m and m.group(2).lower() in names:
            pids.append(m.group(1))
    return pids


def stacks(pids):
    """winedbg's backtraces of every thread of the given Windows processes.
    The debugger is not attached: attaching starts a thread in the process,
    which cannot run while the process holds the loader lock, and a hung
    process often does."""
    text = winedbg('bt all\nquit\n', timeout=100)
    blocks = [b.strip() for b in re.split(r'\n(?=Backtracing for thread )', text)]
    out = []
    for pid in pids:
        mine = [b for b in blocks if re.match(r'Backtracing for thread \w+ in process 0*%s ' % pid.lstrip('0'), b)]
        out.append('--- process 0x%s, %d threads\n%s' % (pid, len(mine), '\n\n'.join(mine)))
    if not any(re.match(r'Backtracing for thread ', b) for b in blocks):
        out.append('watchdog: winedbg printed no backtrace:\n' + text[-4000:])
    return '\n'.join(out)


def mapped_modules(pid):
    """(start, end, file name) of the Windows modules mapped into a process."""
    modules = []
    try:
        with open('/proc/%d/maps' % pid) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 6 and re.search(r'\.(dll|exe|drv)$', fields[5], re.I):
                    start, end = (int(x, 16) for x in fields[0].split('-'))
                    modules.append((start, end, os.path.basename(fields[5])))
    except OSError:
        pass
    return modules


def modules_on_stack(words, modules):
    """The Windows modules that words of a thread's stack point into, nearest
    the top first: the calls gdb cannot unwind through."""
    seen = []
    for word in words:
        for start, end, name in modules:
            if start <= word < end and name not in seen:
                seen.append(name)
    return seen


def unix_stacks(pid):
    """gdb's backtrace of every thread of a process as the system sees it:
    the Unix side of Wine (its ntdll, win32u, the X library), and the Windows
    modules found on each thread's stack. It reads a process whose threads
    cannot be stopped by Wine's debugger, as when one of them is blocked in
    Unix code with Wine's signals held off."""
    try:
        done = subprocess.run(['gdb', '-p', str(pid), '-batch', '-ex', 'thread apply all bt 40',
                               '-ex', 'thread apply all x/4096xw $sp'],
                              capture_output=True, text=True, timeout=90, errors='replace')
    except (OSError, subprocess.TimeoutExpired) as error:
        return 'watchdog: gdb failed: %s' % error
    modules = mapped_modules(pid)
    lines, words, thread = [], {}, None
    for line in done.stdout.splitlines():
        if line.startswith('Thread '):
            thread = line.split(' (')[0]
            if thread not in words:
                lines.append(line)
                words[thread] = []
        elif line.startswith('#'):
            lines.append(line)
        elif thread and re.match(r'^0x[0-9a-f]+', line) and ':' in line:
            words[thread] += [int(w, 16) for w in re.findall(r'0x[0-9a-f]+', line.split(':', 1)[1])]
    for thread, values in words.items():
        lines.append('%s: Windows modules on its stack, top first: %s'
                     % (thread, ', '.join(modules_on_stack(values, modules)) or 'none'))
    return '--- Unix process %d, as gdb sees it\n%s' % (pid, '\n'.join(lines))


def end_hung(command, bound, token):
    """Prints what the hung command's processes are doing, then kills them."""
    hung = processes_with_token(token)
    names = {name for _, name in hung if name.endswith('.exe')}
    report = ['', 'watchdog: %s is still running after %g s: treated as hung.' % (' '.join(command), bound),
              'watchdog: its processes: %s' % ', '.join('%d %s' % p for p in hung)]
    report += [unix_stacks(pid) for pid, _ in hung]
    sys.stderr.write('\n'.join(report) + '\n')
    sys.stderr.flush()
    pids = windows_pids(names)
    report = [stacks(pids) if pids else 'watchdog: no Windows process of it left to trace', 'watchdog: killing them']
    sys.stderr.write('\n'.join(report) + '\n')
    sys.stderr.flush()
    for pid, _ in hung:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def die_with_parent():
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    bound = float(sys.argv[1])
    command = sys.argv[2:]
    token = os.urandom(8).hex()
    env = dict(os.environ, **{TOKEN_NAME: token})
    # The command dies with the watchdog: a caller that kills what it started
    # (a benchmark ending a window it timed) kills the watchdog.
    child = subprocess.Popen(command, env=env, preexec_fn=die_with_parent)
    # A timer rather than a polling wait: the common case, a program that
    # ends in time, costs nothing but this process's start.
    hung = threading.Event()

    def on_bound():
        hung.set()
        end_hung(command, bound, token)
        child.kill()

    timer = threading.Timer(bound, on_bound)
    timer.daemon = True
    timer.start()
    code = child.wait()
    timer.cancel()
    if hung.is_set():
        timer.join()
        return 124
    return code


if __name__ == '__main__':
    sys.exit(main())
