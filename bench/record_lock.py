#!/usr/bin/env python3
"""The service record against another process that holds it, and a backup as README.md makes it.

usage: record_lock.py BUILD_DIR [lock10|lockforever|backup]
  lock10       sqlite3 holds the journal's write lock 10 s; danovik-cmd 61 meanwhile: the time to
               its result line (the command has reached the printer and come back) and to its
               end, and whether the row is in the journal after the lock went
  lockforever  the lock is never let go while danovik-cmd runs: the same times and its notice
  backup       README's `sqlite3 -cmd ".timeout 5000" ... .backup` in a loop for 60 s while three
               danovik-cmd writers, each on a simulated printer of its own, write rows: failures
  backup-plain the same without the time-out, as the recipe was
Each runs in a data folder of its own under /tmp; nothing else is touched.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
mode = sys.argv[2] if len(sys.argv) > 2 else "lock10"
cmd = os.path.join(build, "tools", "danovik-cmd")
simulator = os.path.join(build, "sim", "kr600-sim")
data = tempfile.mkdtemp(prefix="record-lock-")
journal = os.path.join(data, "danovik", "journal.sqlite")
env = dict(os.environ, XDG_DATA_HOME=data)


def start_sim():
    sim = subprocess.Popen([simulator], stdout=subprocess.PIPE, text=True)
    return sim, sim.stdout.readline().strip()


def run_cmd(port, *args):
    """Runs danovik-cmd; the seconds to its result line and to its end, its stdout and stderr."""
    start = time.monotonic()
    proc = subprocess.Popen([cmd, "--port", port, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=env)
    first = None
    out = []
    for line in proc.stdout:
        if first is None and line.startswith("result="):
            first = time.monotonic() - start
        out.append(line)
    err = proc.stderr.read()
    proc.wait()
    return first, time.monotonic() - start, "".join(out), err, proc.returncode


def rows(sql="SELECT id, ibfm, action, outcome FROM interventions"):
    return subprocess.run(["sqlite3", "-cmd", ".timeout 5000", journal, sql], capture_output=True,
                          text=True).stdout


def hold_lock(seconds):
    """sqlite3 holding the write lock for so many seconds; None: until killed."""
    script = "BEGIN IMMEDIATE;\n.shell sleep %d\nCOMMIT;\n" % (seconds if seconds else 100000)
    lock = subprocess.Popen(["sqlite3", journal], stdin=subprocess.PIPE, text=True)
    lock.stdin.write(script)
    lock.stdin.close()
    time.sleep(0.3)  # the lock is taken
    return lock


sim, port = start_sim()
try:
    run_cmd(port, "62")  # no row; the record is made by the next
    run_cmd(port, "69", "0")  # the journal file exists, in WAL mode
    print("disk:", subprocess.run(["findmnt", "-n", "-o", "SOURCE,FSTYPE", "-T", data], capture_output=True,
                                  text=True).stdout.strip())
    if mode in ("lock10", "lockforever"):
        first, end, _, _, _ = run_cmd(port, "61", time.strftime("%d-%m-%y %H:%M:%S"))
        print("no lock: result line after %.3f s, run ended after %.3f s" % (first or -1, end))
        lock = hold_lock(10 if mode == "lock10" else 0)
        first, end, out, err, status = run_cmd(port, "61", time.strftime("%d-%m-%y %H:%M:%S"))
        print("result line after %.3f s, run ended after %.3f s, exit %d" % (first or -1, end, status))
        print("stderr:", err.strip() or "(nothing)")
        if mode == "lock10":
            lock.wait()
        else:
            lock.kill()
            lock.wait()
        print("rows after the lock went:\n" + rows())
    elif mode in ("backup", "backup-plain"):
        stop = time.monotonic() + 60
        failures = []
        writes = [0]

        def writer():
            own, own_port = start_sim()
            try:
                while time.monotonic() < stop:
                    _, _, _, err, status = run_cmd(own_port, "43", "0PRODAVNICA")
                    writes[0] += 1
                    if err or status:
                        failures.append("writer: %d %s" % (status, err.strip()))
            finally:
                own.terminate()
                own.wait()

        threads = [threading.Thread(target=writer) for _ in range(3)]
        for t in threads:
            t.start()
        backups = 0
        while time.monotonic() < stop:
            target = os.path.join(data, "backup-%d.sqlite" % backups)
            timeout = ["-cmd", ".timeout 5000"] if mode == "backup" else []
            done = subprocess.run(["sqlite3", *timeout, journal, ".backup '%s'" % target], capture_output=True,
                                  text=True)
            backups += 1
            if done.returncode or done.stderr:
                failures.append("backup: %d %s" % (done.returncode, done.stderr.strip()))
            os.unlink(target) if os.path.exists(target) else None
        for t in threads:
            t.join()
        print("backups %d, rows written %d, failures %d" % (backups, writes[0], len(failures)))
        for f in failures[:10]:
            print(" ", f)
finally:
    sim.terminate()
    sim.wait()
