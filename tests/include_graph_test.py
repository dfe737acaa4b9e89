#!/usr/bin/env python3
"""The floors of the code, from the #include "..." lines of every C and C++
file of the tree, tests included.

Each top-level folder is a floor and may include only the floors below it:

    reader, platform   nothing
    vlc                reader
    hex                platform, reader
    common             hex, platform, reader
    driver             common, hex, platform, reader, vlc
    unpack             common, hex, platform, reader (never driver, never vlc)

Inside hex/, each file has a layer: the shared source types and the bank
writer (with the line and digit work) below, the record readers and the raw
loader above them, LoadSource on top; no file includes one of a layer above
its own. reader/ stands alone: its files, its tests and their oracle
included, include only reader/. A unit test (NAME_test.cpp beside its code)
may include what its folder may, and the tests' support; the support (the
files of tests/ that are not tests; the reader's oracle and case tables in
reader/test/) may include the units; the tests of
whole tools (tests/), the fuzz targets and the benchmarks may include any
unit and the support. No file includes itself through others (no cycle).

    include_graph_test.py SOURCE_DIR

Before the tree, the check is run on small trees of its own, one fault each,
and must find that fault: a check that finds nothing there is broken.
"""
import os
import re
import sys
import tempfile

SUFFIXES = (".c", ".h", ".cpp", ".cc", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

UNITS = {
    "reader": set(),
    "platform": set(),
    "vlc": {"reader"},
    "hex": {"platform", "reader"},
    "common": {"hex", "platform", "reader"},
    "driver": {"common", "hex", "platform", "reader", "vlc"},
    "unpack": {"common", "hex", "platform", "reader"},
}
# Folders of tests and tools that may include any unit and the support.
TESTING = {"tests", "fuzz", "bench"}
# Projects of their own that build against the installed reader library.
CONSUMERS = {"examples": {"reader"}}

# hex/'s layers, by file name without its extension: 0 below, 2 on top.
HEX_LAYERS = {
    "SourceLoad": 0, "BankWriter": 0, "LineReader": 0, "HexDigits": 0,
    "IntelHexSource": 1, "RawSource": 1, "RecordText": 1, "HexWriter": 1,
    "SRecordSource": 1, "ElfSource": 1, "SRecordWriter": 1,
    "Hextobin": 2,
}

# The reader stands alone: every file of reader/, its tests and their oracle
# included, includes only files of reader/. The oracle and the case tables of
# its tests are support that the other floors' tests may include too.
READER_SUPPORT = {"reader/test/oracle.h", "reader/test/oracle.cpp", "reader/test/ReaderCases.h",
                  "reader/test/StreamCases.h"}


def files_of(root):
    for folder in sorted(os.listdir(root)):
        top = os.path.join(root, folder)
        if folder.startswith(".") or folder.startswith("build") or not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, including, name):
    """The file an include names, as the build finds it: beside the including
    file, from the top of the tree, or (for the reader's consumers) in
    reader/; None for a file outside the tree."""
    for base in (os.path.dirname(including), "", "reader"):
        path = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, path)):
            return path
    return None


def is_support(path):
    if path in READER_SUPPORT:
        return True
    return path.startswith("tests/") and not is_test(path) and "/" not in path[len("tests/"):]


def is_test(path):
    name = os.path.basename(path)
    return os.path.splitext(name)[0].endswith("_test")


def kind_of(path):
    """unit, unit test, support, testing (tests of several units, fuzz,
    bench), consumer, or None for a folder the rules do not know."""
    folder = path.split("/", 1)[0]
    if path.startswith("reader/test/") and path not in READER_SUPPORT:
        return "unit test"  # the reader's test programs
    if is_support(path):
        return "support"
    if folder in UNITS:
        return "unit test" if is_test(path) else "unit"
    if folder in TESTING:
        return "testing"
    if folder in CONSUMERS:
        return "consumer"
    return None


def allowed(src, dst):
    """Why the arrow src -> dst is not allowed, or None."""
    sf, df = src.split("/", 1)[0], dst.split("/", 1)[0]
    kind = kind_of(src)
    target = kind_of(dst)
    if kind is None:
        return None  # told once for the file
    if is_test(dst):
        return "a test is included"
    if sf == "reader":
        return None if df == "reader" else "the reader stands alone: reader/ includes only reader/"
    if target == "testing" and df != sf:
        return "test machinery of another folder"
    if kind == "consumer":
        return None if df == sf or df in CONSUMERS[sf] else "a consumer includes more than the reader"
    if kind == "testing":
        return None if target in ("unit", "support") or df == sf else "not a unit or the support"
    if kind == "support":
        return None if target in ("unit", "support") else "the support includes a test"
    # A unit or its test: its own floor and the floors below it.
    if target == "support":
        return None if kind == "unit test" else "a unit includes the tests' support"
    if target != "unit":
        return "not a unit"
    if df != sf and df not in UNITS[sf]:
        return "%s/ may include only %s" % (sf, ", ".join(sorted(UNITS[sf])) or "itself")
    if kind == "unit" and sf == "hex" == df:
        stem = lambda p: os.path.splitext(os.path.basename(p))[0]
        for p in (src, dst):
            if stem(p) not in HEX_LAYERS:
                return "%s has no layer in hex/: give it one" % p
        if HEX_LAYERS[stem(dst)] > HEX_LAYERS[stem(src)]:
            return "an arrow back up inside hex/"
    return None


def check(root):
    """The faults of the tree at root, one line each, and the arrows seen."""
    faults = []
    arrows = {}
    for path in files_of(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        arrows[path] = []
        if kind_of(path) is None:
            faults.append("%s is in a folder that has no floor: give it one" % path)
        for name in INCLUDE.findall(text):
            dst = resolve(root, path, name)
            if dst is None:
                faults.append('%s: #include "%s" names no file of the tree' % (path, name))
                continue
            arrows[path].append(dst)
            why = allowed(path, dst)
            if why is not None:
                faults.append('%s -> %s: %s' % (path, dst, why))
    # Cycles among the files, by depth-first search.
    state = {}
    def visit(path, trail):
        state[path] = "open"
        for dst in arrows.get(path, []):
            if state.get(dst) == "open":
                cycle = trail[trail.index(dst):] + [dst]
                faults.append("a cycle: " + " -> ".join(cycle))
            elif dst not in state:
                visit(dst, trail + [dst])
        state[path] = "done"
    for path in sorted(arrows):
        if path not in state:
            visit(path, [path])
    return faults, sum(len(a) for a in arrows.values())


# Small trees, each with the fault its check must find.
FIXTURES = [
    ("an arrow down is allowed", {"hex/a.h": "", "hex/Hextobin.h": '#include "hex/SourceLoad.h"',
                                  "hex/SourceLoad.h": '#include "platform/p.h"',
                                  "platform/p.h": ""}, None),
    ("unpack includes driver", {"unpack/u.cpp": '#include "driver/d.h"', "driver/d.h": ""},
     "unpack/ may include only"),
    ("platform includes hex", {"platform/p.cpp": '#include "hex/SourceLoad.h"',
                               "hex/SourceLoad.h": ""}, "platform/ may include only itself"),
    ("the bank writer includes LoadSource", {"hex/BankWriter.h": '#include "hex/Hextobin.h"',
                                             "hex/Hextobin.h": ""}, "back up inside hex/"),
    ("a unit includes the support", {"hex/HexDigits.cpp": '#include "tests/TestSupport.h"',
                                     "tests/TestSupport.h": ""}, "includes the tests' support"),
    ("a unit test of another floor", {"hex/HexWriter_test.cpp": '#include "unpack/Banks.h"',
                                      "unpack/Banks.h": ""}, "hex/ may include only"),
    ("a cycle", {"common/a.h": '#include "common/b.h"', "common/b.h": '#include "common/a.h"'},
     "a cycle: common/a.h -> common/b.h -> common/a.h"),
    ("a folder without a floor", {"newdir/x.cpp": ""}, "has no floor"),
    ("a test includes a test", {"tests/a_test.cpp": '#include "hex/b_test.cpp"',
                                "hex/b_test.cpp": ""}, "a test is included"),
    ("a fuzz target includes the benchmarks' files", {"fuzz/f.cpp": '#include "bench/b.h"',
                                                     "bench/b.h": ""}, "of another folder"),
    ("an include of no file", {"hex/LineReader.h": '#include "hex/Gone.h"'}, "names no file"),
    ("the reader's suite includes a unit", {"reader/krm_reader_test.cpp": '#include "unpack/u.h"',
                                            "unpack/u.h": ""}, "the reader stands alone"),
    ("the reader's oracle includes the tests' support",
     {"reader/test/oracle.cpp": '#include "tests/TestSupport.h"', "tests/TestSupport.h": ""},
     "the reader stands alone"),
    ("a unit test takes the reader's oracle", {"unpack/u_test.cpp": '#include "reader/test/oracle.h"',
                                               "reader/test/oracle.h": ""}, None),
]


def self_test():
    failures = 0
    for name, tree, expect in FIXTURES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text + "\n")
            faults, _ = check(root)
        if expect is None and faults:
            print("FAILED: self-test %r: found %s" % (name, faults))
            failures += 1
        elif expect is not None and not any(expect in f for f in faults):
            print("FAILED: self-test %r: expected a fault with %r, found %s" % (name, expect, faults))
            failures += 1
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-5])
        return 2
    failures = self_test()
    faults, count = check(sys.argv[1])
    for fault in faults:
        print("FAILED: " + fault)
    if count < 100:
        print("FAILED: only %d includes found under %s: not the tree" % (count, sys.argv[1]))
        failures += 1
    if failures or faults:
        return 1
    print("%d includes, every one down the floors, no cycle" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
