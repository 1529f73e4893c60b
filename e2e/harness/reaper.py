#!/usr/bin/python3
"""Runs a command as a child subreaper, the way a desktop session's init would.

Processes that the command's descendants orphan (a double-forked game client, a daemonized keyring) are
re-parented to this process and reaped when they end, so that no zombie stays behind. When the command
ends, every adopted process still running is reported and terminated by its process id.

Usage: reaper.py COMMAND [ARGS...]   (exits with the command's exit status)
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def children():
    """Live children (adopted ones included); zombies are left to reap()."""
    pids = set()
    task_dir = f"/proc/{os.getpid()}/task"
    for task in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{task}/children") as f:
                pids.update(int(p) for p in f.read().split())
        except OSError:
            pass
    return {pid for pid in pids if not is_zombie(pid)}


def is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (OSError, IndexError):
        return True


def describe(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def reap():
    """Reaps every ended child; returns {pid: status}."""
    ended = {}
    while True:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return ended
        if pid == 0:
            return ended
        ended[pid] = status


def main(argv):
    if not argv:
        print("usage: reaper.py COMMAND [ARGS...]", file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("reaper: cannot become a child subreaper", file=sys.stderr)
        return 2

    main_pid = os.fork()
    if main_pid == 0:
        try:
            os.execvp(argv[0], argv)
        except OSError as error:
            print(f"reaper: {argv[0]}: {error}", file=sys.stderr)
            os._exit(127)

    def forward(signum, _frame):
        try:
            os.kill(main_pid, signum)
        except ProcessLookupError:
            pass

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, forward)

    main_status = None
    while main_status is None:
        try:
            pid, status = os.waitpid(-1, 0)
        except InterruptedError:
            continue
        except ChildProcessError:
            break
        if pid == main_pid:
            main_status = status

    time.sleep(0.2)  # let processes that are ending on their own finish
    reap()
    leftovers = children()
    for pid in sorted(leftovers):
        print(f"reaper: terminating {pid} ({describe(pid)}), still running after the session", file=sys.stderr)
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 5
    while children() and time.monotonic() < deadline:
        reap()
        time.sleep(0.05)
    for pid in children():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    time.sleep(0.1)
    reap()

    if main_status is None:
        return 1
    if os.WIFSIGNALED(main_status):
        return 128 + os.WTERMSIG(main_status)
    return os.WEXITSTATUS(main_status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
