#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes large synthetic Highways inputs for benchmarking (bench/data/, not committed).

Usage: tools/make_bench_data.py [--out DIR] [--sets roads-200k,roads-1m,mix-200k] [--force] [--jobs N]

Sets (each a folder under DIR, default bench/data/):
  roads-200k  one road-link volume of 200,000 RoadLinks (~3.1 KB of XML each)
  roads-1m    one road-link volume of 1,000,000 RoadLinks
  mix-200k    a full mix: the 200k road links (hard link to the roads-200k volume when it
              exists) plus 100,000 path links, 20,000 connecting links and nodes, 40 ferry
              links, 5,000 vehicle and 5,000 turn restrictions, and both speed tables
  mix-1m      the same mix at 1,000,000 road links (hard link to the roads-1m volume)
  gb-5m       the same mix at 5,000,000 road links, about Great Britain's network
Any roads-N and mix-N (N a number, optionally followed by k or m) makes a set of that size;
the mix always has half as many path links, a tenth as many connecting links and nodes, one
vehicle and one turn restriction per 40 road links (at least 50) and one ferry link per 5,000
(at least 2).

This is the reference: bench/make_bench_data.cpp (hexmoor-make-bench-data, used by
bench/run-bench.sh) writes the same files much faster.

The road network is an endless grid of junctions (about 150 m apart) across a 100 km
square of the National Grid; every link has 2 to 7 vertices with heights. Values are
derived from the link number with an integer hash, so the output is reproducible and any
feature can be recomputed without holding the network in memory; gzip headers carry no
time stamp. A set whose files exist is skipped unless --force is given.
"""

import argparse
import math
import multiprocessing
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import highways_gml as hg  # noqa: E402

X0, Y0 = 200_000_000, 50_000_000  # millimetres
DX, DY = 150_000, 140_000

CLASSES = (
    [("Unclassified", "Local Access Road", "", "Single Carriageway")] * 10
    + [("Unclassified", "Local Road", "", "Single Carriageway")] * 5
    + [("Not Classified", "Restricted Local Access Road", "", "Single Carriageway")] * 2
    + [("Unknown", "Secondary Access Road", "", "Single Carriageway")] * 2
    + [("Classified Unnumbered", "Minor Road", "", "Single Carriageway")] * 3
    + [("B Road", "B Road", "B3{:03d}", "Single Carriageway")] * 2
    + [("A Road", "A Road", "A3{:03d}", "Single Carriageway")] * 2
    + [("A Road", "A Road Primary", "A3{:02d}", "Dual Carriageway")]
    + [("Motorway", "Motorway", "M{:d}", "Dual Carriageway")]
    + [("Unclassified", "Local Access Road", "", "Roundabout")]
    + [("Not Classified", "Restricted Secondary Access Road", "", "Track")]
    + [("Unclassified", "Local Access Road", "", "Slip Road")]
)
STREET_WORDS = ["MILL", "CHURCH", "STATION", "HIGH", "NORTH", "SOUTH", "PARK", "QUEEN", "KING", "VICTORIA",
                "ORCHARD", "MANOR", "CASTLE", "BRIDGE", "GREEN", "WEST", "EAST", "SCHOOL", "FORE", "WATER",
                "ROWAN", "BEECH", "OAK", "ELM", "ASH", "HAWTHORN", "HOLLY", "MEADOW", "BROOK", "HILL"]
STREET_TYPES = ["ROAD", "STREET", "LANE", "CLOSE", "WAY", "AVENUE", "DRIVE", "CRESCENT", "HILL", "GARDENS"]
PROVENANCES = ["OS Urban And OS Height", "OS Rural And OS Height", "OS Urban And Interpolated OS Height",
               "OS Rural And Interpolated OS Height"]
MATCHES = ["Matched"] * 12 + ["No Match"] * 2 + ["Matched With Attribute Discrepancy"]
DIRECTIONS = ["bothDirections"] * 8 + ["inDirection", "inOppositeDirection"]
CYCLES = ["Advisory Cycle Lane Along Road", "Signed Cycle Route", "Shared Use Cycle Route Along Footway"]
PATH_FORMS = ["Path"] * 6 + ["Path With Steps", "Footbridge", "Track", "Canal Path", "Subway"]
REASONS = ["New", "Modified Attributes", "Modified Geometry", "Modified Geometry And Attributes"]


def mix(i, salt):
    """32-bit integer hash of (i, salt)."""
    x = (i * 0x9E3779B1 + salt * 0x85EBCA77 + 0x27D4EB2F) & 0xFFFFFFFF
    x ^= x >> 15
    x = (x * 0x2C1B3C6D) & 0xFFFFFFFF
    x ^= x >> 12
    x = (x * 0x297A2D39) & 0xFFFFFFFF
    return x ^ (x >> 15)


class Grid:
    """Road link i joins junction n = i // 2 to its east (even i) or north (odd i) neighbour."""

    def __init__(self, links):
        self.width = max(2, math.isqrt(links // 2))

    def node_rc(self, n):
        return divmod(n, self.width)

    def node_point(self, r, c):
        n = r * (self.width + 1) + c
        x = X0 + c * DX + mix(n, 1) % 20_001 - 10_000
        y = Y0 + r * DY + mix(n, 2) % 20_001 - 10_000
        return (x, y, terrain(x, y))

    def node_toid(self, r, c):
        return f"{4000010000000000 + mix(r * (self.width + 1) + c, 98):016d}"

    def ends(self, i):
        r, c = self.node_rc(i // 2)
        return ((r, c), (r, c + 1)) if i % 2 == 0 else ((r, c), (r + 1, c))

    def points(self, i):
        (r0, c0), (r1, c1) = self.ends(i)
        p0, p1 = self.node_point(r0, c0), self.node_point(r1, c1)
        interior = mix(i, 3) % 13
        pts = [p0]
        for j in range(1, interior + 1):
            t = j / (interior + 1)
            off = mix(i, 10 + j) % 8_001 - 4_000
            x = int(p0[0] + (p1[0] - p0[0]) * t + (off if i % 2 else 0))
            y = int(p0[1] + (p1[1] - p0[1]) * t + (0 if i % 2 else off))
            pts.append((x, y, terrain(x, y)))
        pts.append(p1)
        return pts


def terrain(x, y):
    return int(60_000 + 25_000 * math.sin(x / 900_000) + 18_000 * math.cos(y / 700_000))


def road_toid(i):
    # mix() is a bijection of 32-bit numbers: unique, but not in link order (volumes are
    # not in TOID order).
    return f"{4000000000000000 + mix(i, 99):016d}"


def road_feature(grid, i):
    h = mix(i, 4)
    classification, hierarchy, number, form = CLASSES[h % len(CLASSES)]
    (r0, c0), (r1, c1) = grid.ends(i)
    street = f"{STREET_WORDS[(h >> 8) % len(STREET_WORDS)]} {STREET_TYPES[(h >> 13) % len(STREET_TYPES)]}"
    usrn = str(10_000_000 + (i // 3) % 89_999_999) if h >> 17 & 3 == 0 else ""
    return {
        "toid": road_toid(i), "lifespan": f"20{17 + (h >> 20) % 9}-{1 + (h >> 4) % 12:02d}-{1 + (h >> 9) % 28:02d}",
        "geom_id": f"LOCAL_ID_{i + 100000}_{h:08X}", "points": grid.points(i),
        "start_node": grid.node_toid(r0, c0), "end_node": grid.node_toid(r1, c1),
        "reason": REASONS[(h >> 3) % len(REASONS)], "classification": classification, "hierarchy": hierarchy,
        "form": form, "trunk": classification in ("Motorway", "A Road") and h & 64 == 0,
        "primary": hierarchy in ("Motorway", "A Road Primary"),
        "number": number.format((h >> 11) % 100) if number else "",
        "names": [(street, None)] if h >> 19 & 7 else [], "state": "Open" if h >> 22 & 63 else "Under Construction",
        "provenance": PROVENANCES[(h >> 6) % len(PROVENANCES)], "direction": DIRECTIONS[(h >> 14) % len(DIRECTIONS)],
        "match": MATCHES[(h >> 23) % len(MATCHES)], "usrn": usrn, "start_grade": 1 if h >> 27 & 31 == 0 else 0,
        "end_grade": 0, "cycle": CYCLES[(h >> 25) % 3] if h >> 28 == 0 else "",
        "width": (45 + (h >> 5) % 50) / 10 if h >> 26 & 7 == 0 else 0, "road_id": "", "gain": h >> 29 & 3 == 0,
    }


def render_chunk(job):
    """Worker: the container texts of features start..end-1 of one kind."""
    kind, links, start, end = job
    if kind == "road":
        grid = Grid(links)
        return "".join(hg.container("featureMember", hg.road_link(road_feature(grid, i))) for i in range(start, end))
    m = Mix(links)
    render, make = {
        "path": (hg.path_link, m.path_feature), "clink": (hg.connecting_link, m.connecting_link),
        "cnode": (hg.connecting_node, m.connecting_node), "turn": (hg.turn_restriction, m.turn),
        "vehicle": (hg.vehicle_restriction, m.vehicle), "ferry": (hg.ferry_link, m.ferry),
    }[kind]
    return "".join(hg.container("featureMember", render(make(k))) for k in range(start, end))


def write_stream(pool, path, kind, links, count, chunk=4000):
    """Writes `count` features of one kind as one .gml.gz volume; worker processes render
    the text in order while this process compresses it."""
    tmp = path + ".part"
    writer = hg.DeterministicGzipWriter(tmp)
    writer.write(hg.document_start("FeatureCollection"))
    jobs = [(kind, links, s, min(count, s + chunk)) for s in range(0, count, chunk)]
    for text in pool.imap(render_chunk, jobs):
        writer.write(text)
    writer.write(hg.document_end("FeatureCollection"))
    writer.close()
    os.replace(tmp, path)
    return writer.uncompressed


class Mix:
    """Paths, connecting links and restrictions over the grid of `links` road links."""

    def __init__(self, links):
        self.links = links
        self.grid = Grid(links)
        self.paths = links // 2
        self.connecting = links // 10
        self.restrictions = max(50, links // 40)
        self.ferries = max(2, links // 5000)

    def connected_road(self, k):
        """Road link met by connecting link k: every 10th link, at its first interior vertex
        (links without interior vertex are met at their end: no split)."""
        return 10 * k + 5

    def path_points(self, k):
        # Path link k runs across the block of junction k*2 // 2 ... a short wiggly line; the first
        # `connecting` paths end 12 m beside the vertex their connecting link meets.
        if k < self.connecting:
            pts = self.grid.points(self.connected_road(k))
            tx, ty, _ = pts[1] if len(pts) > 2 else pts[-1]
            end = (tx + 8_500, ty + 8_500)
        else:
            r, c = self.grid.node_rc((7 * k) % (self.links // 2))
            x0, y0, _ = self.grid.node_point(r, c)
            end = (x0 + DX // 2 + mix(k, 30) % 30_001 - 15_000, y0 + DY // 2)
        start = (end[0] + 40_000 + mix(k, 31) % 20_000, end[1] + 45_000)
        n = 2 + mix(k, 32) % 4
        pts = []
        for j in range(n):
            t = j / (n - 1)
            x = int(start[0] + (end[0] - start[0]) * t + (mix(k, 33 + j) % 3_001 - 1_500 if 0 < j < n - 1 else 0))
            y = int(start[1] + (end[1] - start[1]) * t)
            pts.append((x, y, terrain(x, y)))
        return pts

    def path_feature(self, k):
        h = mix(k, 40)
        return {
            "toid": f"{5000005400000000 + k:016d}", "lifespan": "2022-07-21", "geom_id": f"LOCAL_ID_P{k}_{h:08X}",
            "points": self.path_points(k), "start_node": f"{5000005450000000 + 2 * k:016d}",
            "end_node": f"{5000005450000000 + 2 * k + 1:016d}", "reason": "New",
            "form": PATH_FORMS[h % len(PATH_FORMS)],
            "names": [(f"{STREET_WORDS[(h >> 8) % len(STREET_WORDS)]} PATH", None)] if h & 0x300 == 0 else [],
            "provenance": PROVENANCES[(h >> 4) % len(PROVENANCES)], "surface": "Made Sealed",
            "match": MATCHES[(h >> 12) % len(MATCHES)], "start_grade": 0, "end_grade": 0,
            "cycle": "Shared Use Cycle Route Along Footway" if h >> 20 & 15 == 0 else "",
        }

    def connecting_target(self, k):
        pts = self.grid.points(self.connected_road(k))
        return pts[1] if len(pts) > 2 else pts[-1]

    def connecting_link(self, k):
        return {
            "toid": f"{5000005500000000 + k:016d}", "lifespan": "2022-07-21", "geom_id": f"LOCAL_ID_C{k}",
            "points": [self.path_points(k)[-1], self.connecting_target(k)],
            "connecting_node": f"{5000005600000000 + k:016d}", "path_node": f"{5000005450000000 + 2 * k + 1:016d}",
            "reason": "New",
        }

    def connecting_node(self, k):
        return {
            "toid": f"{5000005600000000 + k:016d}", "lifespan": "2022-07-21", "geom_id": f"LOCAL_ID_N{k}",
            "point": self.connecting_target(k), "road_link": road_toid(self.connected_road(k)), "reason": "New",
        }

    def turn(self, k):
        # East link of junction n, then the north link of its east neighbour: they share a node.
        n = (97 * k) % (self.links // 2 - 1)
        first, second = 2 * n, 2 * (n + 1) + 1
        kinds = ["No Turn", "No Turn", "Mandatory Turn", "One Way"]
        links = [(road_toid(first), "inDirection"), (road_toid(second), "inDirection")]
        if k % 7 == 0:
            links.append((road_toid(2 * (n + 1 + self.grid.width)), "inDirection"))
        return {"toid": f"{5000005700000000 + k:016d}", "lifespan": "2019-06-27", "links": links,
                "restriction": kinds[k % 4], "exemption": "Buses" if k % 11 == 0 else "", "reason": "New"}

    def vehicle(self, k):
        kinds = list(VEHICLE_KINDS)
        kind = kinds[k % len(kinds)]
        title, uom, measure = VEHICLE_KINDS[kind]
        link = (131 * k) % self.links
        pts = self.grid.points(link)
        return {"toid": f"{5000005800000000 + k:016d}", "lifespan": "2020-02-13", "kind": kind, "title": title,
                "measure": measure, "uom": uom, "reason": "New", "sign": "", "link": road_toid(link),
                "direction": "bothDirections", "at": 10.0, "point": pts[0], "geom_id": f"LOCAL_ID_V{k}"}

    def ferry(self, k):
        x, y, _ = self.grid.node_point(3 + 11 * k, 0)
        pts = [(x - 2_000_000, y, 0), (x - 1_500_000, y + 200_000, 0), (x - 1_000_000, y + 50_000, 0)]
        return {"toid": f"{5000005900000000 + k:016d}", "lifespan": "2021-03-18", "geom_id": f"LOCAL_ID_F{k}",
                "points": pts, "start_node": f"{5000005950000000 + 2 * k:016d}",
                "end_node": f"{5000005950000000 + 2 * k + 1:016d}", "reason": "New", "vehicular": k % 3 != 0,
                "operator": "EXAMPLE FERRY COMPANY"}


VEHICLE_KINDS = {
    "maximumHeight": ("maximum height", "m", "4.4"), "maximumWidth": ("maximum width", "m", "2.1"),
    "maximumTotalWeight": ("maximum total weight", "t", "7.5"),
    "maximumSingleAxleWeight": ("maximum single axle weight", "t", "10"),
    "maximumDoubleAxleWeight": ("maximum double axle weight", "t", "18"),
    "maximumTripleAxleWeight": ("maximum triple axle weight", "t", "24"),
    "maximumLength": ("maximum length", "m", "16.5"),
}


def write_mix(pool, folder, links, road_volume):
    m = Mix(links)
    road_path = os.path.join(folder, "Highways_Rrami_RoadLink_FULL_001.gml.gz")
    if os.path.exists(road_volume) and not os.path.exists(road_path):
        os.link(road_volume, road_path)
    elif not os.path.exists(road_path):
        write_stream(pool, road_path, "road", links, links)
    for name, kind, count in [
        ("Highways_Paths_PathLink_FULL_001", "path", m.paths),
        ("Highways_Paths_ConnectingLink_FULL_001", "clink", m.connecting),
        ("Highways_Paths_ConnectingNode_FULL_001", "cnode", m.connecting),
        ("Highways_Rrami_TurnRestriction_FULL_001", "turn", m.restrictions),
        ("Highways_Rrami_RestrictionForVehicles_FULL_001", "vehicle", m.restrictions),
        ("Highways_Rrami_FerryLink_FULL_001", "ferry", m.ferries),
    ]:
        write_stream(pool, os.path.join(folder, name + ".gml.gz"), kind, links, count)
    with open(os.path.join(folder, "Highways_AverageSpeed_GB.csv"), "w", newline="") as f:
        bands = ["PeakAM0709MonFri", "PeakPM1619MonFri", "OffPeak1016MonFri", "EveningSpeed1923EveryDay",
                 "NightTime0004EveryDay", "Weekend0719"]
        f.write(",".join(["RoadLinkId", "RoadLinkLength", "Directionality", "Confidence"]
                         + [f"{b}_{d}" for b in bands for d in "AB"]) + "\r\n")
        for i in range(links):
            h = mix(i, 50)
            base = 15 + h % 60
            speeds = ",".join(f"{base + (h >> s) % 9}.{(h >> (s + 4)) % 10},{base + (h >> (s + 2)) % 7}"
                              for s in range(0, 12, 2))
            f.write(f"osgb{road_toid(i)},{100 + h % 300}.{h % 10},both directions,0.8,{speeds}\r\n")
    with open(os.path.join(folder, "Highways_SpeedLimits_GB.csv"), "w", newline="") as f:
        f.write("Os_link_id,Speed\r\n")
        for i in range(links):
            f.write(f"osgb{road_toid(i)},{(20, 30, 30, 30, 40, 50, 60, 70)[mix(i, 51) % 8]}\r\n")


DEFAULT_SETS = "roads-200k,roads-1m,mix-200k"


def parse_set(name):
    """(kind, road links) of a set name: "gb-5m" is the mix at 5,000,000 road links."""
    if name == "gb-5m":
        return "mix", 5_000_000
    kind, _, size = name.partition("-")
    scale = {"k": 1000, "m": 1_000_000}.get(size[-1:], 1)
    number = size[:-1] if scale > 1 else size
    if kind not in ("roads", "mix") or not number.isdigit() or int(number) == 0:
        raise SystemExit(f"make_bench_data: unknown set {name!r}")
    return kind, int(number) * scale


def size_suffix(links):
    if links % 1_000_000 == 0:
        return f"{links // 1_000_000}m"
    if links % 1000 == 0:
        return f"{links // 1000}k"
    return str(links)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "bench", "data"))
    parser.add_argument("--sets", default=DEFAULT_SETS)
    parser.add_argument("--force", action="store_true")
    parser.add_argument("--jobs", type=int, default=2, help="worker processes rendering XML (default 2)")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for name in filter(None, args.sets.split(",")):
        kind, links = parse_set(name)
        folder = os.path.join(out, name)
        marker = os.path.join(folder, ".complete")
        if os.path.exists(marker) and not args.force:
            print(f"make_bench_data: {name} present")
            continue
        os.makedirs(folder, exist_ok=True)
        started = time.monotonic()
        road_volume = os.path.join(out, f"roads-{size_suffix(links)}", "Highways_Rrami_RoadLink_FULL_001.gml.gz")
        with multiprocessing.Pool(args.jobs) as pool:
            if kind == "roads":
                write_stream(pool, os.path.join(folder, "Highways_Rrami_RoadLink_FULL_001.gml.gz"), "road", links, links)
            else:
                write_mix(pool, folder, links, road_volume)
        open(marker, "w").close()
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))
        print(f"make_bench_data: {name}: {size / 1e6:.0f} MB in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
