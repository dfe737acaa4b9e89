#!/usr/bin/env python3
"""Every file a tool writes is on the disk before it takes its name, as the
kernel sees it: the built tools run under strace, and for each file put in
place the system calls on its temporary file must be its writes (as many bytes
as the file holds), then fsync or fdatasync, then close, and only after the
close the rename of the temporary name to the file's. Krmpack's container, new
and replaced; Krmunpack's pair of bank files, new and replaced (--force), where
the old files are set aside first.

    durability_test.py KRMPACK KRMUNPACK EXAMPLES_DIR

Exits 77 (skipped), saying why, only where strace cannot trace a program here
(ptrace forbidden); a missing strace is a failure (Debian package strace,
tools/deps.sh).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TEMPORARY = re.compile(r"^\.krm\d+-\d+\.tmp$")
# pid name(arguments) = result [error or note]
CALL = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+|0x[0-9a-f]+|\?)(?: .*)?$")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
OPENS = {"open", "openat", "openat2", "creat"}
RENAMES = {"rename", "renameat", "renameat2"}
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
SYNCS = {"fsync", "fdatasync"}


def unquote(text):
    """A C string as strace prints it, back to the name."""
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1").decode(
        "utf-8", "surrogateescape")


def first_int(arguments):
    head = arguments.split(",", 1)[0].strip()
    return int(head) if re.fullmatch(r"-?\d+", head) else None


class Temporary:
    def __init__(self, path, fd, at):
        self.path = path
        self.fd = fd
        self.at = at
        self.steps = []  # (index, call, result) on its descriptor, up to its close
        self.closed = None  # index of its close


def trace_calls(log):
    """The system calls of the log, in order, as (name, arguments, result)."""
    calls = []
    with open(log, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.split(" ", 1)[-1].startswith(("+++", "---")):
                continue
            m = CALL.match(line)
            if not m:
                raise ValueError("a line of strace's log that is not one whole call: " + line)
            result = int(m.group(4), 0) if m.group(4) != "?" else None
            calls.append((m.group(2), m.group(3), result))
    return calls


def check_run(name, command, cwd, outputs, env):
    """Runs command under strace in cwd; returns the failures found for each
    file of outputs (names relative to cwd)."""
    log = os.path.join(cwd, "..", "strace.log")
    run = subprocess.run(
        ["strace", "-f", "-qq", "-o", log, "-e", "trace=%desc,%file"] + command,
        cwd=cwd, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        return ["%s: exit status %d: %s%s" % (name, run.returncode, run.stdout, run.stderr)]
    failures = []
    try:
        calls = trace_calls(log)
    except ValueError as e:
        return ["%s: %s" % (name, e)]
    finally:
        os.remove(log)

    def resolve(path):
        return os.path.normpath(os.path.join(cwd, path))

    temporaries = []
    open_temporaries = {}
    renames = []  # (index, from, to, result)
    writers = []  # (index, path) opened to write that are no temporary files
    for i, (call, arguments, result) in enumerate(calls):
        if call in OPENS:
            names = QUOTED.findall(arguments)
            if not names or result is None or result < 0:
                continue
            path = resolve(unquote(names[0]))
            if TEMPORARY.match(os.path.basename(path)):
                t = Temporary(path, result, i)
                temporaries.append(t)
                open_temporaries[result] = t
            elif re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", arguments):
                writers.append((i, path))
            continue
        if call in RENAMES:
            names = [resolve(unquote(n)) for n in QUOTED.findall(arguments)]
            if len(names) == 2:
                renames.append((i, names[0], names[1], result))
            continue
        fd = first_int(arguments)
        if fd in open_temporaries:
            t = open_temporaries[fd]
            t.steps.append((i, call, result))
            if call == "close":
                t.closed = i
                del open_temporaries[fd]

    for output in outputs:
        target = resolve(output)
        what = "%s: %s" % (name, output)
        placed = [r for r in renames if r[2] == target and r[3] == 0]
        if len(placed) != 1:
            failures.append("%s: %d renames to it, expected one" % (what, len(placed)))
            continue
        at, source, _, _ = placed[0]
        t = next((t for t in temporaries if t.path == source and t.at < at), None)
        if t is None:
            failures.append("%s: put in place from %s, which is no temporary file of this run"
                            % (what, source))
            continue
        steps = [(call, result) for _, call, result in t.steps]
        shown = " ".join(call for call, _ in steps)
        # The permission bits of a replaced file may come first (fchmod); then
        # the bytes, the sync and the close, each succeeding.
        body = steps[1:] if steps and steps[0][0] == "fchmod" else steps
        count = next((k for k, (call, _) in enumerate(body) if call not in WRITES), len(body))
        writes, rest = body[:count], [call for call, _ in body[count:]]
        if (not writes or len(rest) != 2 or rest[0] not in SYNCS or rest[1] != "close" or
                any(result is None or result < 0 for _, result in steps)):
            failures.append("%s: the calls on its temporary file were [%s], expected writes, "
                            "fsync or fdatasync, close" % (what, shown))
            continue
        found = []
        written = sum(result for _, result in writes)
        size = os.path.getsize(target)
        if written != size:
            found.append("%s: %d bytes written to its temporary file, the file holds %d"
                         % (what, written, size))
        if t.closed > at:
            found.append("%s: renamed before its temporary file was closed" % what)
        for i, path in writers:
            if path == target:
                found.append("%s: opened for writing by its own name (call %d)" % (what, i))
        if not found:
            print("%s: [%s] on its temporary file (%d bytes), then the rename"
                  % (what, shown, written))
        failures += found
    left = [n for n in os.listdir(cwd) if TEMPORARY.match(n)]
    if left:
        failures.append("%s: temporary files left: %s" % (name, " ".join(left)))
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    krmpack, krmunpack, examples = (os.path.abspath(a) for a in sys.argv[1:])
    if shutil.which("strace") is None:
        print("FAILED: strace is not installed (Debian package strace; tools/deps.sh)")
        return 1
    env = dict(os.environ)
    # LeakSanitizer (the asan build) stops the process's threads with ptrace at
    # exit, which a process that strace traces cannot allow.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    probe = subprocess.run(["strace", "-f", "-o", os.devnull, "true"], capture_output=True,
                           text=True)
    if probe.returncode != 0:
        if re.search(r"ptrace|Operation not permitted", probe.stderr):
            print("SKIPPED: strace cannot trace a program here: " + probe.stderr.strip())
            return SKIP
        print("FAILED: strace does not run: " + probe.stderr.strip())
        return 1

    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        work = os.path.realpath(scratch)
        # Krmpack names its files from its own folder: a copy in bin/.
        bin_dir = os.path.join(work, "bin")
        d = os.path.join(work, "d")
        os.mkdir(bin_dir)
        os.mkdir(d)
        shutil.copy(krmpack, os.path.join(bin_dir, "Krmpack"))
        for source in ("example.h00", "example.h01"):
            shutil.copy(os.path.join(examples, source), d)
        pack = [os.path.join(bin_dir, "Krmpack"), "../d/fw.krm", "../d/example.h00",
                "../d/example.h01"]
        runs = [
            ("Krmpack, a new container", pack, ["fw.krm"]),
            ("Krmpack, over the container", pack, ["fw.krm"]),
            ("Krmunpack, new bank files", [krmunpack, "fw.krm"],
             ["fw.bank0.bin", "fw.bank1.bin"]),
            ("Krmunpack, new Intel HEX bank files", [krmunpack, "--hex", "fw.krm"],
             ["fw.h00", "fw.h01"]),
            ("Krmunpack --force, over both bank files", [krmunpack, "--hex", "--force", "fw.krm"],
             ["fw.h00", "fw.h01"]),
        ]
        for name, command, outputs in runs:
            failures += check_run(name, command, d, outputs, env)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
