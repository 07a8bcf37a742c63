#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a Highways input folder (by default samples/) with the standard library only
and predicts what a conversion with the default options writes.

It verifies that every .gml.gz is well-formed XML with a time-stamp-free gzip header,
that every posList agrees with its srsDimension and count, that references between
features resolve, that the average speed table has the expected columns and that the speed
limit shapefile is whole (table, index, geometry type). Then it replays
the conversion rules (newest change folder first, delete/replace hiding older versions,
a link delivered in two themes taken once from the first file, vehicle restrictions at
road nodes applied to the links they name, operational state "Open" only, no tracks,
split points from connecting links, closed loops cut in the middle) and prints the
records expected per link kind, the counts of the closing summary and the expected lines
of "turns.txt". Two readings of the superseded set are shown: one set shared by every
feature kind, and one set per kind.

Usage: tools/check_sample_data.py [INPUT_DIR] [--quiet]
Exit status 0 when every check passes, 1 otherwise.
"""

import collections
import fnmatch
import gzip
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import highways_gml as hg  # noqa: E402

PREFIX = {uri: p for p, uri in hg.NAMESPACES}
problems = []


def qname(tag):
    uri, _, local = tag[1:].partition("}")
    return f"{PREFIX.get(uri, '?')}:{local}"


def attr(el, name):
    p, _, local = name.partition(":")
    uri = dict(hg.NAMESPACES)[p]
    return el.get(f"{{{uri}}}{local}")


class Feature:
    """The values of one feature that the conversion reads, by the element paths it uses."""

    def __init__(self, op, el):
        self.op = op
        self.kind = qname(el.tag)
        self.gml_id = attr(el, "gml:id") or ""
        self.toid = self.gml_id[4:20]
        self.props = {}
        self.elements = []  # net:element ids in document order
        self.link_refs = []  # ram:linkReference ids (a restriction at a road node)
        self.points = []
        self.posLists = 0
        for child in el:  # depth 4
            name = qname(child.tag)
            if child.text and child.text.strip():
                self.props[name] = child.text
            title = attr(child, "xlink:title")
            if title is not None:
                self.props[name + "@title"] = title
            href = attr(child, "xlink:href")
            if href is not None:
                self.props[name + "@href"] = href[5:21]
            for d5 in child:
                for d6 in d5:
                    n6 = qname(d6.tag)
                    if n6 == "net:element":
                        self.elements.append(attr(d6, "xlink:href")[5:21])
                    elif n6 == "ram:linkReference":
                        self.link_refs.append(attr(d6, "xlink:href")[5:21])
                    elif n6 == "gml:posList":
                        self.posLists += 1
                        self.read_pos_list(d6)
                    elif n6 == "highway:cycleFacility":
                        self.props["cycle"] = d6.text

    def read_pos_list(self, el):
        dim = int(el.get("srsDimension", "0"))
        tokens = (el.text or "").split()
        if dim != 3:
            problems.append(f"{self.gml_id}: srsDimension {dim}")
            return
        if len(tokens) % dim or int(el.get("count", "-1")) != len(tokens) // dim:
            problems.append(f"{self.gml_id}: posList count does not match its coordinates")
        self.points = [(tokens[i], tokens[i + 1], tokens[i + 2]) for i in range(0, len(tokens) - 2, dim)]

    def xy(self, i):
        return (float(self.points[i][0]), float(self.points[i][1]))


def read_file(path):
    with open(path, "rb") as f:
        head = f.read(10)
    if head[:2] != b"\x1f\x8b" or head[4:8] != b"\0\0\0\0":
        problems.append(f"{path}: gzip header carries a time stamp or is not gzip")
    root = ET.fromstring(gzip.decompress(open(path, "rb").read()))
    features = []
    for container in root:  # depth 2
        name = qname(container.tag)
        if name == "os:metadata":
            continue
        items = list(container)
        if len(items) != 1:
            problems.append(f"{path}: container {name} holds {len(items)} features")
        for el in items:
            features.append(Feature(name[3:], el))
    return features


def list_files(folder, mask):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, e) for e in os.listdir(folder) if fnmatch.fnmatch(e.lower(), mask.lower()))


def masks(themes, feature):
    """Change masks (delete file first) and supply masks of one feature type, theme by theme."""
    change = [f"*_{t}_{feature}_COU{d}_???.gml.gz" for t in themes for d in ("_Delete", "")]
    supply = [f"*_{t}_{feature}_{s}_???.gml.gz" for s in ("FULL", "INITIAL") for t in themes]
    return change, supply


STAGES = {
    "vehicle": masks(["Rrami"], "RestrictionForVehicles"),
    "cnode": masks(["Paths"], "ConnectingNode"),
    "turn": masks(["Rrami"], "TurnRestriction"),
    "path": masks(["Paths"], "PathLink"),
    "clink": masks(["Paths"], "ConnectingLink"),
    "road": masks(["Roads", "Rrami"], "RoadLink"),
    # Paths ferries come after the others (paths on).
    "ferry": tuple(a + b for a, b in zip(masks(["Roads", "Rrami"], "FerryLink"), masks(["Paths"], "FerryLink"))),
}


def theme(path):
    name = os.path.basename(path).lower()
    return next((t for t in ("Roads", "Rrami", "Paths") if f"_{t.lower()}_" in name), "")


def stage_files(folder, stage, n):
    change, supply = STAGES[stage]
    files = []
    for k in range(n, 0, -1):
        for mask in change:
            files += list_files(os.path.join(folder, f"COU{k}"), mask)
    for mask in supply:
        files += list_files(folder, mask)
    return files


class Conversion:
    """Replays the record-producing rules with the default options."""

    def __init__(self, folder, shared_superseded):
        self.folder = folder
        self.shared = shared_superseded
        self.sets = collections.defaultdict(set)
        self.n = sum(1 for e in os.listdir(folder) if e.lower().startswith("cou"))
        self.records = collections.Counter()
        self.vehicle = {}
        self.restrictions = []  # the road links of every vehicle restriction taken
        self.written_roads = set()
        self.duplicates = 0
        self.node_to_road = {}
        self.turn_lists = {"0": [], "5": [], "3": []}
        self.turn_links = set()
        self.split = {}
        self.link_ends = {}
        self.log = []

    def superseded(self, kind):
        return self.sets["all" if self.shared else kind]

    def change_rule(self, kind, op, key, process):
        s = self.superseded(kind)
        if op == "delete":
            s.add(key)
            return
        if op in ("featureMember", "insert", "replace") and key not in s:
            process()
        if op == "replace":
            s.add(key)

    def features(self, stage):
        for path in stage_files(self.folder, stage, self.n):
            yield from read_file(path)

    def has_updates(self, stage):
        return any("_cou_" in os.path.basename(p).lower() for p in stage_files(self.folder, stage, self.n))

    def spans_themes(self, stage):
        return len({theme(p) for p in stage_files(self.folder, stage, self.n)}) > 1

    def take(self, stage, f, process):
        """The change rule where the stage has updates (every feature otherwise), then, where
        its files span several themes, each link only the first time."""
        def first(f=f):
            if taken is not None:
                if f.toid in taken:
                    self.duplicates += 1
                    return
                taken.add(f.toid)
            process()

        taken = self.taken.setdefault(stage, set()) if self.spans_themes(stage) else None
        if stage in ("road", "ferry") or self.has_updates(stage):
            self.change_rule(stage, f.op, f.toid, first)
        else:
            first()

    def run(self):
        self.taken = {}
        for f in self.features("vehicle"):
            if f.elements:
                key = f.elements[-1]
                links = f.link_refs or [key]  # a restriction at a road node names its links
                kind = f.props.get("tn:restrictionType@title", "")
                value = int(float(f.props.get("tn:measure", "0")) * 100)

                def keep(links=links, kind=kind, value=value):
                    table = self.vehicle.setdefault(kind, {})
                    for link in links:
                        table[link] = min(value, table.get(link, value))
                    self.restrictions.append(links)

                self.change_rule("vehicle", f.op, key, keep)
        for f in self.features("cnode"):
            def node(f=f):
                self.node_to_road[f.toid] = f.props.get("highway:roadLink@href", "")

            self.take("cnode", f, node)
        for f in self.features("turn"):
            restriction = f.props.get("ram:restriction", "")
            if not f.toid or restriction == "One Way":
                continue

            def collect(f=f, restriction=restriction):
                if len(f.elements) > 1:
                    self.turn_links.update(f.elements)
                    if restriction == "No Turn":
                        self.turn_lists["0" if len(f.elements) == 2 else "5"].append(list(f.elements))
                    elif restriction == "Mandatory Turn":
                        self.turn_lists["3"].append(list(f.elements))

            self.change_rule("turn", f.op, f.toid, collect)
        for f in self.features("path"):
            def path(f=f):
                closed = len(f.points) >= 2 and f.xy(0) == f.xy(-1)
                self.records["path"] += 2 if closed else 1

            self.take("path", f, path)
        for f in self.features("clink"):
            def clink(f=f):
                self.records["connecting"] += 1
                road = self.node_to_road.get(f.props.get("highway:connectingNode@href"))
                if road is None:
                    problems.append(f"connecting link {f.toid}: connecting node unknown")
                    return
                pts = self.split.setdefault(road, [])
                if f.xy(1) not in pts:
                    pts.append(f.xy(1))

            self.take("clink", f, clink)
        for f in self.features("road"):
            def write(f=f):
                if f.props.get("highway:operationalState", "").lower() != "open":
                    return
                if f.props.get("highway:formOfWay") == "Track":
                    return
                n = len(f.points)
                if f.toid in self.turn_links:
                    if f.toid in self.link_ends:
                        self.log.append(f"{f.toid} was duplicated")
                    else:
                        self.link_ends[f.toid] = (f.xy(0), f.xy(n - 1))
                indices = set()
                for p in self.split.get(f.toid, []):
                    interior = [j for j in range(1, n - 1) if f.xy(j) == p]
                    if interior:
                        indices.add(interior[0])
                pieces = len(indices) + 1
                if not indices and n >= 2 and f.xy(0) == f.xy(n - 1):
                    pieces = 2
                self.records["road"] += pieces
                self.written_roads.add(f.toid)

            if f.toid:
                self.take("road", f, write)
        for f in self.features("ferry"):
            if f.toid:
                self.take("ferry", f, lambda: self.records.update(["ferry"]))
        return self

    def restrictions_without_record(self):
        return sum(1 for links in self.restrictions if not any(link in self.written_roads for link in links))

    def turns(self):
        lines = []
        for code in ("0", "5", "3"):
            kept = [r for r in self.turn_lists[code] if all(link in self.link_ends for link in r)]
            for r in kept:
                t = self.translate(r)
                if code == "5":
                    lines.append("5 " + "".join(x + " " for x in t) + "-1")
                else:
                    lines.append(f"{code} {t[0]} {t[1]} -1")
        return lines

    def translate(self, r):
        out = []
        for j in range(len(r) - 1):
            cur, nxt = r[j], r[j + 1]
            if cur not in self.split:
                out.append(cur + "  ")
                continue
            k = len(self.split[cur])
            ends_at_next = self.link_ends[cur][1] in self.link_ends[nxt]
            if j == 0:
                out.append(f"{cur}_{k + 1}" if ends_at_next else f"{cur}_1")
            else:
                seq = range(1, k + 2) if ends_at_next else range(k + 1, 0, -1)
                out += [f"{cur}_{i}" for i in seq]
        last, cur = r[-1], r[-2]
        if last not in self.split:
            out.append(last + "  ")
        else:
            k = len(self.split[last])
            out.append(f"{last}_1" if self.link_ends[last][0] in self.link_ends[cur] else f"{last}_{k + 1}")
        return out


def check_csv(folder, road_ids):
    avg = os.path.join(folder, "Highways_AverageSpeed_GB.csv")
    for path, columns in [(avg, 16)]:
        if not os.path.isfile(path):
            problems.append(f"{path}: missing")
            continue
        lines = open(path, encoding="utf-8", newline="").read().split("\r\n")
        if lines[-1] != "":
            problems.append(f"{path}: last line not ended by CR LF")
        lines = lines[:-1]
        keys = set()
        for i, row in enumerate(lines):
            cells = row.split(",")
            if len(cells) != columns:
                problems.append(f"{path}:{i + 1}: {len(cells)} columns")
            if i == 0:
                continue
            key = cells[0][4:]
            if key in keys:
                problems.append(f"{path}:{i + 1}: duplicate {key}")
            keys.add(key)
            if key not in road_ids:
                problems.append(f"{path}:{i + 1}: {key} is no road link")
        print(f"  {os.path.basename(path)}: {len(lines) - 1} rows")


def check_speed_limit_shapefile(folder, road_ids):
    """The speed limits as delivered: a PolyLineZ shapefile whose table holds Os_link_id and Speed
    (whole mph), one record per road link, with .shx offsets and a .prj."""
    import struct

    base = os.path.join(folder, "Highways_SpeedLimits_GB")
    paths = {ext: base + ext for ext in (".shp", ".shx", ".dbf", ".prj")}
    missing = [p for p in paths.values() if not os.path.isfile(p)]
    if missing:
        problems.extend(f"{p}: missing" for p in missing)
        return
    dbf = open(paths[".dbf"], "rb").read()
    count, header_length, record_length = struct.unpack_from("<IHH", dbf, 4)
    fields, at, offset = {}, 32, 1
    while dbf[at] != 0x0D:
        name = dbf[at:at + 11].split(b"\0")[0].decode("ascii")
        kind, width = chr(dbf[at + 11]), dbf[at + 16]
        fields[name] = (kind, offset, width)
        offset += width
        at += 32
    if fields.get("Os_link_id", ("",))[0] != "C" or fields.get("Speed", ("",))[0] != "N":
        problems.append(f"{paths['.dbf']}: fields {fields}, not Os_link_id (C) and Speed (N)")
        return
    if offset != record_length or at + 1 != header_length:
        problems.append(f"{paths['.dbf']}: header or record length does not match its fields")
    keys = set()
    for i in range(count):
        record = dbf[header_length + i * record_length:header_length + (i + 1) * record_length]
        value = {n: record[o:o + w].decode("ascii").strip() for n, (_, o, w) in fields.items()}
        key, speed = value["Os_link_id"][4:], value["Speed"]
        if key in keys:
            problems.append(f"{paths['.dbf']}: record {i + 1}: duplicate {key}")
        keys.add(key)
        if key not in road_ids:
            problems.append(f"{paths['.dbf']}: record {i + 1}: {key} is no road link")
        if not speed.isdigit() or int(speed) not in (20, 30, 40, 50, 60, 70):
            problems.append(f"{paths['.dbf']}: record {i + 1}: speed {speed!r}")
    shp, shx = open(paths[".shp"], "rb").read(), open(paths[".shx"], "rb").read()
    for path, data, length in [(paths[".shp"], shp, len(shp)), (paths[".shx"], shx, 100 + 8 * count)]:
        code, words = struct.unpack_from(">i20xi", data, 0)
        kind = struct.unpack_from("<i", data, 32)[0]
        if code != 9994 or words * 2 != len(data) or len(data) != length or kind != 13:
            problems.append(f"{path}: not a PolyLineZ file of {count} records")
    for i in range(count):
        at, words = struct.unpack_from(">2i", shx, 100 + 8 * i)
        number, content = struct.unpack_from(">2i", shp, at * 2)
        if number != i + 1 or content != words or struct.unpack_from("<i", shp, at * 2 + 8)[0] != 13:
            problems.append(f"{paths['.shp']}: record {i + 1} does not match its index entry")
    print(f"  {os.path.basename(base)}.shp/.shx/.dbf/.prj: {count} records")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.abspath(args[0] if args else os.path.join(here, "..", "samples"))
    counts = collections.Counter()
    road_ids = set()
    all_ids = set()
    for dirpath, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            if not name.endswith(".gml.gz"):
                continue
            path = os.path.join(dirpath, name)
            per_file = collections.Counter()
            for f in read_file(path):
                per_file[f"{f.op} {f.kind}"] += 1
                all_ids.add(f.toid)
                if f.kind == "highway:RoadLink":
                    road_ids.add(f.toid)
                if f.kind.endswith("Link") and not f.points:
                    problems.append(f"{path}: {f.gml_id} has no posList")
            counts.update(per_file)
            detail = ", ".join(f"{v} {k}" for k, v in sorted(per_file.items()))
            print(f"  {os.path.relpath(path, folder)}: {detail}")
    check_csv(folder, road_ids)
    check_speed_limit_shapefile(folder, road_ids)
    print("features: " + "; ".join(f"{v} {k}" for k, v in sorted(counts.items())))
    for shared in (True, False):
        conv = Conversion(folder, shared).run()
        label = "one superseded set for all kinds" if shared else "one superseded set per kind"
        rec = conv.records
        print(f"expected with default options, {label}: path {rec['path']}, connecting {rec['connecting']}, "
              f"road {rec['road']}, ferry {rec['ferry']} records; total {sum(rec.values())}")
        split_links = sum(1 for pts in conv.split.values() if pts)
        print(f"  road links with split points: {split_links}; log lines: {conv.log or 'none'}")
        print(f"  duplicate links skipped: {conv.duplicates}; vehicle restrictions on no written road link: "
              f"{conv.restrictions_without_record()}")
        lines = conv.turns()
        print(f"  turns.txt: {len(lines)} lines")
        if "--quiet" not in sys.argv:
            for line in lines:
                print(f"    {line!r}")
    for p in problems:
        print("PROBLEM:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
