#!/usr/bin/env python3
"""Drives the loader's console keys through a pseudo-terminal.

usage: tty_keys.py LOADER DATA_DIR OVERLAY_DIR exit|return

The overlay's dev/tty0 becomes a link to the slave side of a new pseudo-terminal before the
loader starts (qemu-arm -L remembers each lookup). The application (tests/apps/sensor_echo
in mode 2 or 3) prints "ready" once it waits for keys, then every key event with the time it
came and the time the yield that brought it began. Bytes are written to the master side phase
by phase; a phase waits for the key events its bytes must give (a busy machine may take a
while), then briefly for any more. Prints one "FAIL [...]" line per failed check and
"checks N".
"""
import fcntl
import os
import pty
import select
import shutil
import subprocess
import sys
import termios
import time

loader, data, overlay, ending = sys.argv[1:5]
failures = []
checks = 0


def check(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)


master, slave = pty.openpty()
slave_name = os.ttyname(slave)
original = termios.tcgetattr(slave)
os.makedirs(os.path.join(overlay, "dev"), exist_ok=True)
# The processor qemu-arm emulates, which images are built for (else the loader reads this
# machine's /proc/cpuinfo and warns that they do not fit).
os.makedirs(os.path.join(overlay, "proc"), exist_ok=True)
shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo", "sdk", "qemu_cpuinfo"),
            os.path.join(overlay, "proc", "cpuinfo"))
link = os.path.join(overlay, "dev", "tty0")
if os.path.lexists(link):
    os.remove(link)
os.symlink(slave_name, link)

proc = subprocess.Popen(["qemu-arm", "-L", overlay, loader], cwd=data, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
fcntl.fcntl(proc.stdout, fcntl.F_SETFL, os.O_NONBLOCK)
pending = b""
lines = []


def collect(seconds):
    """Lines printed within the next seconds (or until the loader ends)."""
    global pending
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([proc.stdout], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            continue
        chunk = proc.stdout.read()
        if not chunk:
            if proc.poll() is not None:
                break
            continue
        pending += chunk
        *whole, pending = pending.split(b"\n")
        got += [w.decode(errors="replace") for w in whole]
    lines.extend(got)
    return got


def until(text, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end and proc.poll() is None:
        if any(text in line for line in collect(0.1)):
            return True
    return any(text in line for line in lines)


def events(got):
    """(key, down, ms, yield began) of the key lines, real keys only (abstract ones are
    200-210)."""
    out = []
    for line in got:
        words = line.split()
        if len(words) == 8 and words[0] == "key":
            key, down, ms, began = int(words[1]), int(words[3]), int(words[5]), int(words[7])
            if key < 200:
                out.append((key, down, ms, began))
    return out


def key_events(count, seconds=30):
    """The next count key events, then any that follow within a moment; fewer only when the
    loader ends or the time runs out."""
    got = []
    end = time.monotonic() + seconds
    while len(got) < count and time.monotonic() < end and proc.poll() is None:
        got += events(collect(0.05))
    return got + events(collect(0.2))


def key_of(byte):
    table = {8: 3, 13: 4, 27: 1, 32: 8, 35: 76, 42: 77, 44: 9, 46: 11}
    table.update({c: 13 + c - 48 for c in range(48, 58)})
    table.update({c: 23 + c - 97 for c in range(97, 123)})
    table.update({ord("c"): 72, ord("k"): 12, ord("l"): 10, ord("s"): 78, ord("z"): 73})
    return table.get(byte, 0)


if not until("ready", 60):
    failures.append("the application never printed ready")
else:
    # Raw mode while it runs, on a terminal it did not take as its controlling one, through
    # a descriptor that a started program would not inherit.
    lflag = termios.tcgetattr(slave)[3]
    check(lflag & (termios.ICANON | termios.ISIG | termios.ECHO) == 0, "raw mode: ICANON, ISIG, ECHO cleared")
    # TIOCGSID answers only for a terminal that is some session's controlling one.
    try:
        fcntl.ioctl(master, getattr(termios, "TIOCGSID", 0x5429), b"\0\0\0\0")
        controlling = True
    except OSError:
        controlling = False
    check(not controlling, "the tty is no controlling terminal (O_NOCTTY)")
    cloexec = None
    fd_dir = "/proc/%d/fd" % proc.pid
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) == slave_name:
                with open("/proc/%d/fdinfo/%s" % (proc.pid, fd)) as info:
                    flags = int(info.read().split("flags:")[1].split()[0], 8)
                cloexec = bool(flags & 0o2000000)
        except OSError:
            pass
    check(cloexec is True, "the tty is opened with O_CLOEXEC (got %s)" % cloexec)

    if ending == "return":
        os.write(master, b"ab")
        got = key_events(4)
        downs = [e for e in got if e[1] == 1]
        ups = [e for e in got if e[1] == 0]
        check([e[0] for e in downs] == [23, 24], "a then b: downs %s" % got)
        check([e[0] for e in ups] == [23, 24], "a then b: ups %s" % got)
        # One read's presses all come before the next read's releases.
        check([e[1] for e in got] == [1, 1, 0, 0], "a and b in one poll: %s" % got)
        if len(downs) == 2 and len(ups) == 2:
            # The read that found a came after the yield that brought its press began; the
            # read that releases it comes 21 ms or more after that one, and before the release
            # is handled. So this holds however late the callbacks run on a busy machine.
            check(ups[0][2] - downs[0][3] >= 21, "released by a read 21 ms or more later: %s" % got)

        os.write(master, bytes([200, 127, 255]))
        got = events(collect(0.4))
        check(got == [], "bytes 127 and above give no key: %s" % got)

        os.write(master, b",.klczs")
        got = key_events(14)
        check([e[0] for e in got if e[1]] == [9, 11, 12, 10, 72, 73, 78], ", . k l c z s: %s" % got)

        burst = b"abcdefghijklmnopqrstuvwxyz0123456789#*,."
        os.write(master, burst)
        got = key_events(80)
        downs = [e for e in got if e[1] == 1]
        first_up = next((i for i, e in enumerate(got) if e[1] == 0), len(got))
        first = [e[0] for e in got[:first_up]]
        check(first == [key_of(b) for b in burst[:32]], "a 40-byte burst: the first read takes 32: %s" % first)
        check([e[0] for e in downs] == [key_of(b) for b in burst], "the other 8 come with the next read: %s" % downs)

    os.write(master, b"\x03")
    check(until("quit requested 1", 10), "byte 3 requests quit")
    try:
        proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
    collect(0.2)
    check(proc.returncode == 0, "exit status %s" % proc.returncode)

    # Nothing written was echoed back.
    fcntl.fcntl(master, fcntl.F_SETFL, os.O_NONBLOCK)
    try:
        echoed = os.read(master, 4096)
    except OSError:
        echoed = b""
    check(echoed == b"", "no echo: %r" % echoed)
    check(termios.tcgetattr(slave) == original, "the terminal settings are given back")

if proc.poll() is None:
    proc.kill()
    proc.wait()
for f in failures:
    print("FAIL [tty %s]: %s" % (ending, f))
if failures:
    print("\n".join("    | " + line for line in lines))
print("checks %d" % checks)
sys.exit(1 if failures else 0)
