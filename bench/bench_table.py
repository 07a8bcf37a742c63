#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the tables of bench/run-bench.sh from its raw measurements.

Usage: bench/bench_table.py [RESULTS_TSV [THREADS_TSV]]
       (default bench/data/results.tsv and, when it exists, bench/data/threads.tsv)

Per input set and tool: median wall time, median CPU time (user + system), CPU / wall (about
2 when both cores are busy), MB/s of decompressed XML and road links per second (from the
median wall time), the largest peak resident memory of the runs, and the ratios to zcat,
libdeflate-gunzip and ogr2ogr to MIF, each written "wall (cpu)": on a busy machine the
CPU-time ratio is the steadier one. Then the CPU time of each thread of the hexmoor runs
(medians per thread over the runs; the first is the main thread), and the performance
targets: on the road-link sets hexmoor to MIF within 2.0 times zcat, SHP and GML2 within 1.3
times MIF, peak memory within 3 times the largest decompressed file plus 300 bytes per road
link, and the time per road link of roads-1m within 10 % of roads-200k; on the mixes (mix-*,
gb-5m) every format within 0.9 times zcat, the time per road link of mix-1m (and gb-5m)
within 10 % of mix-200k, gb-5m in under 3 minutes and 1.5 GB, and peak memory as bytes per
road link above the base, the peak of the same format on the largest road-link set measured
(road links alone keep no network state); GPKG within 1.5 times MIF and pgRouting within 3
times MIF on every set.
Results of bench/run-pg-bench.sh carry an eighth column, the CPU time of the database server
during each run: the table then shows its median and the ratio to MIF of client plus server.
"""

import collections
import os
import statistics
import sys

ORDER = ["zcat", "libdeflate-gunzip", "hexmoor mif", "hexmoor shp", "hexmoor gml2", "hexmoor tab", "hexmoor gpkg",
         "hexmoor pgrouting",
         "ogr2ogr mif", "ogr2ogr shp", "ogr2ogr mif to gpkg", "ogr2ogr mif to pg"]


FORMATS = ("hexmoor mif", "hexmoor shp", "hexmoor gml2", "hexmoor tab", "hexmoor gpkg")


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data", "results.tsv")
    data = os.path.dirname(os.path.abspath(results))
    threads = sys.argv[2] if len(sys.argv) > 2 else os.path.join(data, "threads.tsv")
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
        head = ["tool", "wall s", "cpu s", "cpu / wall", "MB/s XML", "road links/s", "peak MB", "× zcat", "× libdeflate",
                "× ogr2ogr MIF", "× hexmoor MIF"]
        if with_server:
            head[4:4] = ["server cpu s", "× hexmoor MIF, cpu incl. server"]
        print("| " + " | ".join(head) + " |")
        print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(head))) + "|")
        for tool in ORDER + sorted(set(wall) - set(ORDER)):
            if tool not in wall:
                continue

            def ratio(ref, tool=tool):
                if ref not in wall:
                    return "-"
                return f"{wall[tool] / wall[ref]:.2f} ({cpu[tool] / cpu[ref]:.2f})"

            cells = [tool, f"{wall[tool]:.2f}", f"{cpu[tool]:.2f}", f"{cpu[tool] / wall[tool]:.2f}",
                     f"{xml / 1e6 / wall[tool]:.0f}",
                     f"{links / wall[tool]:.0f}", f"{peak[tool] / 1024:.0f}", ratio("zcat"),
                     ratio("libdeflate-gunzip"), ratio("ogr2ogr mif"), ratio("hexmoor mif")]
            if with_server:
                ref = "hexmoor mif"
                both = "-"
                if ref in cpu and tool in server and ref in server:
                    both = f"{(cpu[tool] + server[tool]) / (cpu[ref] + server[ref]):.2f}"
                cells[4:4] = [f"{server[tool]:.2f}" if tool in server else "-", both]
            print("| " + " | ".join(cells) + " |")
        tables[set_] = (xml, links, wall, cpu, peak, server)
    if os.path.exists(threads):
        print_threads(threads)
    print_targets(tables)


def print_threads(path):
    """CPU seconds of each thread of the hexmoor runs, median per thread over the runs."""
    per = collections.defaultdict(lambda: collections.defaultdict(list))
    for line in list(open(path))[1:]:
        set_, tool, _run, thread, cpu = line.rstrip("\n").split("\t")
        if tool.startswith("hexmoor"):
            per[(set_, tool)][int(thread)].append(float(cpu))
    if not per:
        return
    print("\nCPU time of each thread (s, median over the runs; thread 1 is the main thread; "
          "sampled from /proc every 50 ms):")
    for (set_, tool), by_thread in per.items():
        cells = [f"{n}: {statistics.median(v):.2f}" for n, v in sorted(by_thread.items())
                 if statistics.median(v) >= 0.01]
        print(f"- {set_} {tool}: " + ", ".join(cells))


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
    mixes = [s for s in tables if s.startswith(("mix-", "gb-"))]
    for set_ in mixes:
        xml, links, wall, cpu, peak, _server = tables[set_]
        for tool in FORMATS:
            if tool in wall and "zcat" in wall:
                lines.append(f"{set_}: {tool} / zcat = {wall[tool] / wall['zcat']:.2f} "
                             f"({cpu[tool] / cpu['zcat']:.2f}); target <= 0.9")
    # memory above the base: road links alone hold no network state, so the peak of a
    # road-link set (the largest one measured) is the fixed base of each format
    bases = [s for s in ("roads-1m", "roads-200k") if s in tables]
    for set_ in mixes:
        xml, links, wall, cpu, peak, _server = tables[set_]
        for tool in FORMATS:
            base = next((b for b in bases if tool in tables[b][4]), None)
            if tool in peak and base:
                above = (peak[tool] - tables[base][4][tool]) * 1024
                lines.append(f"{set_}: {tool} peak {peak[tool] / 1024:.0f} MB, {above / links:.0f} bytes per road "
                             f"link above the base ({base}: {tables[base][4][tool] / 1024:.0f} MB); target <= 120")
    if "gb-5m" in tables:
        xml, links, wall, cpu, peak, _server = tables["gb-5m"]
        for tool in FORMATS:
            if tool in wall:
                lines.append(f"gb-5m: {tool} {wall[tool]:.0f} s wall ({cpu[tool]:.0f} s cpu), peak {peak[tool] / 1024:.0f} MB; "
                             f"target under 180 s and 1536 MB")
    for small_name, large_name in (("roads-200k", "roads-1m"), ("mix-200k", "mix-1m"), ("mix-200k", "gb-5m")):
        if small_name not in tables or large_name not in tables:
            continue
        small, large = tables[small_name], tables[large_name]
        for tool in FORMATS:
            if tool in small[2] and tool in large[2]:
                per = [(t[2][tool] / t[1], t[3][tool] / t[1]) for t in (small, large)]
                lines.append(f"scaling {tool}: time per road link {large_name} / {small_name} = "
                             f"{per[1][0] / per[0][0]:.2f} ({per[1][1] / per[0][1]:.2f}); target within 1.10")
    if lines:
        print("\nTargets (ratios of medians, wall (cpu)):")
        for line in lines:
            print("- " + line)


if __name__ == "__main__":
    main()
