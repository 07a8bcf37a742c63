#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the tables of bench/run-bench.sh from its raw measurements.

Usage: bench/bench_table.py [RESULTS_TSV]   (default bench/data/results.tsv)

Per input set and tool: median wall time, median CPU time (user + system), MB/s of
decompressed XML and road links per second (from the median wall time), the largest peak
resident memory of the runs, and the ratios to zcat, libdeflate-gunzip and ogr2ogr to MIF,
each written "wall (cpu)": on a busy machine the CPU-time ratio is the steadier one.
Then the performance targets checked on the road-link sets: hexmoor to MIF within 2.0 times
zcat, SHP and GML2 within 1.3 times MIF, GPKG within 1.5 times MIF and pgRouting within 3 times
MIF (every set), peak memory within 3 times the largest decompressed file plus 300 bytes per
road link, and the time per road link of roads-1m within 10 % of roads-200k.
Results of bench/run-pg-bench.sh carry an eighth column, the CPU time of the database server
during each run: the table then shows its median and the ratio to MIF of client plus server.
"""

import collections
import os
import statistics
import sys

ORDER = ["zcat", "libdeflate-gunzip", "hexmoor mif", "hexmoor shp", "hexmoor gml2", "hexmoor gpkg", "hexmoor pgrouting",
         "ogr2ogr mif", "ogr2ogr shp", "ogr2ogr mif to gpkg", "ogr2ogr mif to pg"]


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data", "results.tsv")
    data = os.path.dirname(os.path.abspath(results))
    lines = [line.rstrip("\n").split("\t") for line in open(results)]
    # bench/run-pg-bench.sh adds the CPU time the database server spent during each run
    with_server = len(lines[0]) > 7
    rows = lines[1:]
    runs = collections.defaultdict(list)
    server_runs = collections.defaultdict(list)
    for set_, tool, _run, wall, rss, cpu, status, *server in rows:
        if status == "ok":
            runs[(set_, tool)].append((float(wall), int(rss), float(cpu)))
            if server:
                server_runs[(set_, tool)].append(float(server[0]))
    tables = {}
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
        server = {t: statistics.median(server_runs[(set_, t)]) for t in mine if server_runs[(set_, t)]}
        head = ["tool", "wall s", "cpu s", "MB/s XML", "road links/s", "peak MB", "× zcat", "× libdeflate",
                "× ogr2ogr MIF", "× hexmoor MIF"]
        if with_server:
            head[3:3] = ["server cpu s", "× hexmoor MIF, cpu incl. server"]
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
                     ratio("libdeflate-gunzip"), ratio("ogr2ogr mif"), ratio("hexmoor mif")]
            if with_server:
                ref = "hexmoor mif"
                both = "-"
                if ref in cpu and tool in server and ref in server:
                    both = f"{(cpu[tool] + server[tool]) / (cpu[ref] + server[ref]):.2f}"
                cells[3:3] = [f"{server[tool]:.2f}" if tool in server else "-", both]
            print("| " + " | ".join(cells) + " |")
        tables[set_] = (xml, links, wall, cpu, peak, server)
    print_targets(tables)


def print_targets(tables):
    """The targets, as ratios of medians "wall (cpu)"; peak memory of the worst run."""
    lines = []
    for set_ in ("roads-200k", "roads-1m"):
        if set_ not in tables:
            continue
        xml, links, wall, cpu, peak, _server = tables[set_]
        if "hexmoor mif" in wall and "zcat" in wall:
            lines.append(f"{set_}: hexmoor mif / zcat = {wall['hexmoor mif'] / wall['zcat']:.2f} "
                         f"({cpu['hexmoor mif'] / cpu['zcat']:.2f}); target <= 2.0, stretch <= 1.0")
        for tool in ("hexmoor shp", "hexmoor gml2"):
            if tool in wall and "hexmoor mif" in wall:
                lines.append(f"{set_}: {tool} / hexmoor mif = {wall[tool] / wall['hexmoor mif']:.2f} "
                             f"({cpu[tool] / cpu['hexmoor mif']:.2f}); target <= 1.3")
        for tool in ("hexmoor mif", "hexmoor shp", "hexmoor gml2"):
            if tool in peak:
                # one file per road-link set: the largest decompressed file is the set's XML
                budget = 3 * xml + 300 * links
                lines.append(f"{set_}: {tool} peak {peak[tool] / 1024:.0f} MB = "
                             f"{peak[tool] * 1024 / budget:.2f} of 3 x {xml / 1e6:.0f} MB + 300 B x {links} links")
    for set_, (xml, links, wall, cpu, peak, server) in tables.items():
        if "hexmoor gpkg" in wall and "hexmoor mif" in wall:
            lines.append(f"{set_}: hexmoor gpkg / hexmoor mif = {wall['hexmoor gpkg'] / wall['hexmoor mif']:.2f} "
                         f"({cpu['hexmoor gpkg'] / cpu['hexmoor mif']:.2f}); target <= 1.5")
        if "hexmoor pgrouting" in wall and "hexmoor mif" in wall:
            # the server does the COPY, the indexes and ANALYZE: its CPU time counts too
            pg, mif = "hexmoor pgrouting", "hexmoor mif"
            both = ""
            if pg in server and mif in server:
                both = f", cpu incl. server {(cpu[pg] + server[pg]) / (cpu[mif] + server[mif]):.2f}"
            lines.append(f"{set_}: {pg} / {mif} = {wall[pg] / wall[mif]:.2f} ({cpu[pg] / cpu[mif]:.2f}{both}); "
                         f"target <= 3.0")
    if "roads-200k" in tables and "roads-1m" in tables:
        small, large = tables["roads-200k"], tables["roads-1m"]
        for tool in ("hexmoor mif", "hexmoor shp", "hexmoor gml2"):
            if tool in small[2] and tool in large[2]:
                per = [(t[2][tool] / t[1], t[3][tool] / t[1]) for t in (small, large)]
                lines.append(f"scaling {tool}: time per road link roads-1m / roads-200k = "
                             f"{per[1][0] / per[0][0]:.2f} ({per[1][1] / per[0][1]:.2f}); target within 1.10")
    if lines:
        print("\nTargets (ratios of medians, wall (cpu)):")
        for line in lines:
            print("- " + line)


if __name__ == "__main__":
    main()
