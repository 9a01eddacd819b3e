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
import secrets
import signal
import subprocess
import sys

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


def thread_ids(pid):
    """The thread ids (hex strings) of a Windows process, from winedbg's list."""
    listing = winedbg('attach 0x%s\ninfo thread\ndetach\nquit\n' % pid)
    tids, inside = [], False
    for line in listing.splitlines():
        if re.match(r'^(Wine-dbg>)?[0-9a-fA-F]{8} ', line):
            inside = line.lstrip('Wine-dbg>').startswith(pid)
        elif inside:
            m = re.match(r'^\s+([0-9a-fA-F]{8})\s', line)
            if m:
                tids.append(m.group(1))
    return tids


def stacks_of(pid):
    """winedbg's backtrace of every thread of a Windows process but the
    debugger's own break-in thread."""
    tids = thread_ids(pid)
    if not tids:
        return '--- process 0x%s: no threads listed' % pid
    script = 'attach 0x%s\n' % pid + ''.join('bt 0x%s\n' % t for t in tids) + 'detach\nquit\n'
    text = winedbg(script, timeout=120)
    traces = [t.strip() for t in re.split(r'Wine-dbg>', text) if 'Backtrace:' in t]
    traces = [t for t in traces if 'DbgUiRemoteBreakin' not in t]
    return '--- process 0x%s, %d threads\n%s' % (pid, len(traces), '\n\n'.join(traces))


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    bound = float(sys.argv[1])
    command = sys.argv[2:]
    token = secrets.token_hex(8)
    env = dict(os.environ, **{TOKEN_NAME: token})
    child = subprocess.Popen(command, env=env)
    try:
        return child.wait(timeout=bound)
    except subprocess.TimeoutExpired:
        pass
    hung = processes_with_token(token)
    names = {name for _, name in hung if name.endswith('.exe')}
    report = ['', 'watchdog: %s is still running after %g s: treated as hung.' % (' '.join(command), bound),
              'watchdog: its processes: %s' % ', '.join('%d %s' % p for p in hung)]
    pids = windows_pids(names)
    report += [stacks_of(pid) for pid in pids] or ['watchdog: no Windows process of it left to trace']
    report.append('watchdog: killing them')
    sys.stderr.write('\n'.join(report) + '\n')
    sys.stderr.flush()
    for pid, _ in hung:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    child.kill()
    child.wait()
    return 124


if __name__ == '__main__':
    sys.exit(main())
