#!/usr/bin/env python3
"""Runs a command on a terminal of its own, as a user at a console would.

    on_terminal.py WAIT_FOR KEY -- COMMAND...

Once WAIT_FOR has appeared in what the command wrote, KEY is typed. Writes everything the command
wrote to standard output, then exits with the command's status (124 when it had to be stopped).
"""
import os
import pty
import select
import sys
import time


def main():
    wait_for = sys.argv[1].encode()
    key = sys.argv[2].encode()
    command = sys.argv[sys.argv.index("--") + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    seen = b""
    typed = False
    done, status = 0, 0
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        if not typed and wait_for in seen:
            time.sleep(0.7)  # past the pause before the key wait, so the key is not discarded
            os.write(fd, key)
            typed = True
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.stdout.buffer.write(seen)
        return 124
    if not done:
        _, status = os.waitpid(pid, 0)
    try:
        while True:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if not ready:
                break
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            seen += chunk
    except OSError:
        pass
    sys.stdout.buffer.write(seen)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
