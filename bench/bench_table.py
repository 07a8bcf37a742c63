#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the tables of bench/run-bench.sh from its raw measurements.

Usage: bench/bench_table.py [RESULTS_TSV]   (default bench/data/results.tsv)

Per input set and tool: median wall time, median CPU time (user + system), MB/s of
decompressed XML and road links per second (from the median wall time), the largest peak
resident memory of the runs, and the ratios to zcat, libdeflate-gunzip and ogr2ogr to MIF,
each written "wall (cpu)": on a busy machine the CPU-time ratio is the steadier one.
"""

import collections
import os
import statistics
import sys

ORDER = ["zcat", "libdeflate-gunzip", "hexmoor mif", "hexmoor shp", "hexmoor gml2", "ogr2ogr mif", "ogr2ogr shp"]


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data", "results.tsv")
    data = os.path.dirname(os.path.abspath(results))
    rows = [line.rstrip("\n").split("\t") for line in open(results)][1:]
    runs = collections.defaultdict(list)
    for set_, tool, _run, wall, rss, cpu, status in rows:
        if status == "ok":
            runs[(set_, tool)].append((float(wall), int(rss), float(cpu)))
    for set_ in dict.fromkeys(r[0] for r in rows):
        xml = int(open(os.path.join(data, set_, ".xml-bytes")).read())
        links = int(open(os.path.join(data, set_, ".road-links")).read())
        mine = {t: v for (s, t), v in runs.items() if s == set_}
        wall = {t: statistics.median(w for w, _, _ in v) for t, v in mine.items()}
        cpu = {t: statistics.median(c for _, _, c in v) for t, v in mine.items()}
        peak = {t: max(r for _, r, _ in v) for t, v in mine.items()}
        counts = sorted({len(v) for v in mine.values()})
        print(f"\n{set_}: {xml / 1e6:.0f} MB of XML, {links} road links; medians of "
              f"{'/'.join(map(str, counts))} run(s); ogr2ogr reads the road-link volume only")
        head = ["tool", "wall s", "cpu s", "MB/s XML", "road links/s", "peak MB", "× zcat", "× libdeflate",
                "× ogr2ogr MIF"]
        print("| " + " | ".join(head) + " |")
        print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(head))) + "|")
        for tool in ORDER + sorted(set(wall) - set(ORDER)):
            if tool not in wall:
                continue

            def ratio(ref, tool=tool):
                if ref not in wall:
                    return "-"
                return f"{wall[tool] / wall[ref]:.2f} ({cpu[tool] / cpu[ref]:.2f})"

            cells = [tool, f"{wall[tool]:.2f}", f"{cpu[tool]:.2f}", f"{xml / 1e6 / wall[tool]:.0f}",
                     f"{links / wall[tool]:.0f}", f"{peak[tool] / 1024:.0f}", ratio("zcat"),
                     ratio("libdeflate-gunzip"), ratio("ogr2ogr mif")]
            print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
