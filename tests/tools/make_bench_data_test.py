#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks hexmoor-make-bench-data against tools/make_bench_data.py on small sets: with exact
compression every file (gzip volumes and speed tables) is byte for byte the Python one; with
parallel compression in small chunks (many flush points and combined CRCs) every volume is one
valid gzip member that decompresses to the same XML, and hexmoor converts the mix of either
compression to the same layer and "turns.txt".

Usage: make_bench_data_test.py GENERATOR SOURCE_DIR HEXMOOR
"""

import gzip
import os
import subprocess
import sys
import tempfile
import zlib

SETS = "roads-1k,mix-2k"  # the mix: 2,000 road, 1,000 path, 200 connecting links, 50 restrictions of each kind


def run(cmd):
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")


def files(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, names in os.walk(folder) for f in names if not f.startswith("."))


def gzip_members(path):
    """Number of gzip members in a file (decompressing it all, CRCs checked)."""
    data, members = open(path, "rb").read(), 0
    while data:
        d = zlib.decompressobj(31)
        d.decompress(data)
        if not d.eof:
            sys.exit(f"{path}: truncated gzip member")
        data, members = d.unused_data, members + 1
    return members


def main():
    generator, source, hexmoor = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        py, exact, parallel = (os.path.join(tmp, n) for n in ("py", "exact", "parallel"))
        run([sys.executable, os.path.join(source, "tools", "make_bench_data.py"), "--out", py, "--sets", SETS, "--jobs", "1"])
        run([generator, "--out", exact, "--sets", SETS, "--gzip", "exact", "--chunk", "300"])
        run([generator, "--out", parallel, "--sets", SETS, "--gzip", "parallel", "--chunk", "37", "--jobs", "3"])
        names = files(py)
        if len([n for n in names if n.endswith(".gml.gz")]) != 8 or len(names) != 10:
            failures.append(f"the Python generator wrote {names}")
        for other in (exact, parallel):
            if files(other) != names:
                failures.append(f"{other} holds {files(other)}, the Python generator wrote {names}")
        for name in names:
            expected = open(os.path.join(py, name), "rb").read()
            if open(os.path.join(exact, name), "rb").read() != expected:
                failures.append(f"exact: {name} differs from the Python generator's")
            path = os.path.join(parallel, name)
            if name.endswith(".gml.gz"):
                if gzip_members(path) != 1:
                    failures.append(f"parallel: {name} is not one gzip member")
                if gzip.decompress(open(path, "rb").read()) != gzip.decompress(expected):
                    failures.append(f"parallel: {name} decompresses to other XML than the Python generator's")
            elif open(path, "rb").read() != expected:
                failures.append(f"parallel: {name} differs from the Python generator's")
        # the mix's proportions
        xml = gzip.decompress(open(os.path.join(py, "mix-2k", "Highways_Paths_PathLink_FULL_001.gml.gz"), "rb").read())
        if xml.count(b"<highway:PathLink ") != 1000:
            failures.append("mix-2k: not 1,000 path links")
        # hexmoor reads a volume compressed in parallel (flush points between chunks) as the other
        layers = {}
        for folder in (exact, parallel):
            out = os.path.join(folder, "out")
            os.mkdir(out)
            run([hexmoor, "convert", os.path.join(folder, "mix-2k"), out, "--format", "mif", "--quiet",
                 "--speed-limits", "--average-speeds", "average"])
            layers[folder] = {n: open(os.path.join(out, n), "rb").read() for n in sorted(os.listdir(out))}
        if sorted(layers[exact]) != ["highways.mid", "highways.mif", "turns.txt"]:
            failures.append(f"hexmoor wrote {sorted(layers[exact])}")
        elif layers[exact] != layers[parallel]:
            failures.append("hexmoor converts the parallel-compressed mix to another layer than the exact one")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"make_bench_data_test: {len(names)} files of {SETS} match in both compressions")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
