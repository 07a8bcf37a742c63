#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The OSM output read by independent readers: osmium (order, references), pyosmium (ways, tags,
# restriction relations against the layer) and Routino, which builds a routing graph from the
# file and routes over it (one-way, prohibited turn, bridge, height limit).
#
# Usage: osm_test.py HEXMOOR SAMPLES_DIR
# Exit status: 0 every check passed, 1 a check failed, 77 osmium-tool, python3-pyosmium or routino
# is not installed (tools/install-deps.sh installs them).
import csv
import math
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

try:
    import osmium
except ImportError:
    print("SKIP: python3-pyosmium is missing")
    sys.exit(77)
for tool in ("osmium", "planetsplitter", "routino-router"):
    if shutil.which(tool) is None:
        print(f"SKIP: {tool} is missing (osmium-tool, routino)")
        sys.exit(77)

HEXMOOR, SAMPLES = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="hexmoor-osm-")
FAILURES = 0
SUMMARIES = {}


def check(name, ok, detail=""):
    global FAILURES
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f" {detail}"))
    if not ok:
        FAILURES += 1


def convert(source, name, *options):
    out = os.path.join(WORK, name)
    os.makedirs(out, exist_ok=True)
    run = subprocess.run([HEXMOOR, "convert", source, out, "--quiet", *options],
                         capture_output=True, text=True)
    check(f"{name}: conversion", run.returncode == 0, run.stdout + run.stderr)
    SUMMARIES[name] = run.stdout + run.stderr
    return out


class TNetwork(osmium.SimpleHandler):
    """Everything of an OSM file, in the order read."""

    def __init__(self, path):
        super().__init__()
        self.order = []
        self.nodes = {}
        self.ways = {}
        self.relations = {}
        self.apply_file(path)

    def node(self, n):
        self.order.append(("n", n.id))
        self.nodes[n.id] = (n.location.lat, n.location.lon)

    def way(self, w):
        self.order.append(("w", w.id))
        self.ways[w.id] = ([r.ref for r in w.nodes], dict(w.tags))

    def relation(self, r):
        self.order.append(("r", r.id))
        self.relations[r.id] = ([(m.type, m.ref, m.role) for m in r.members], dict(r.tags))

    def by_toid(self, toid):
        return next(w for w, (_, tags) in self.ways.items() if tags.get("os:toid") == toid)


def layer_records(mif_dir):
    """ID -> the values of the records of a MIF layer."""
    with open(os.path.join(mif_dir, "highways.mid"), encoding="cp1252", newline="") as mid:
        return {int(row[0]): row for row in csv.reader(mid)}


def metres(a, b):
    lat = math.radians((a[0] + b[0]) / 2)
    return 6371000 * math.hypot(math.radians(b[0] - a[0]),
                                math.radians(b[1] - a[1]) * math.cos(lat))


try:
    pbf_dir = convert(SAMPLES, "pbf", "--format", "osm")
    again_dir = convert(SAMPLES, "pbf-again", "--format", "osm")
    xml_dir = convert(SAMPLES, "xml", "--format", "osm-xml")
    ngd_dir = convert(os.path.join(SAMPLES, "ngd"), "ngd", "--format", "osm")
    mif_dir = convert(SAMPLES, "mif", "--format", "mif")
    metric_dir = convert(SAMPLES, "metric", "--format", "osm", "--speed-limits",
                         "--restriction-format", "metric", "--tracks")
    pbf = os.path.join(pbf_dir, "highways.osm.pbf")
    xml = os.path.join(xml_dir, "highways.osm")
    ngd = os.path.join(ngd_dir, "highways.osm.pbf")

    # osmium: every file ordered (nodes, ways, relations, ascending ids), no reference missing.
    for path in (pbf, xml, ngd):
        name = os.path.relpath(path, WORK)
        ordered = subprocess.run(["osmium", "fileinfo", "-e", "-g", "data.objects_ordered", path],
                                 capture_output=True, text=True)
        check(f"{name}: objects ordered", ordered.stdout.strip() == "yes",
              ordered.stdout + ordered.stderr)
        refs = subprocess.run(["osmium", "check-refs", "-r", path], capture_output=True,
                              text=True)
        check(f"{name}: every reference present", refs.returncode == 0, refs.stderr)
    header = subprocess.run(["osmium", "fileinfo", "-g", "header.option.sorting", pbf],
                            capture_output=True, text=True).stdout.strip()
    check("PBF header sorting", header == "Type_then_ID", header)

    # The same input gives the same bytes; the NGD form of the sample the same ways and
    # relations; the XML form the same data as the PBF.
    with open(pbf, "rb") as a, open(os.path.join(again_dir, "highways.osm.pbf"), "rb") as b:
        check("two runs, same bytes", a.read() == b.read())
    net = TNetwork(pbf)
    ngd_net = TNetwork(ngd)
    with open(os.path.join(ngd_dir, "identifiers.csv"), encoding="utf-8", newline="") as ids:
        osids = {row["TOID"]: row["osid"] for row in csv.DictReader(ids)}
    check("NGD: os:osid of every way as identifiers.csv gives it",
          all(tags.get("os:osid") == osids[tags["os:toid"].split("_")[0]]
              for _, tags in ngd_net.ways.values()))
    for _, tags in ngd_net.ways.values():
        tags.pop("os:osid", None)
    for other, name in ((TNetwork(xml), "XML"), (ngd_net, "NGD")):
        check(f"{name} form: same nodes, ways and relations",
              (other.nodes, other.ways, other.relations) == (net.nodes, net.ways, net.relations))

    # Ways are the layer's records: the same ids, the same TOIDs.
    layer = layer_records(mif_dir)
    records = {i: row[1].strip() for i, row in layer.items()}
    check("one way per record, way id = record ID",
          {w: tags.get("os:toid") for w, (_, tags) in net.ways.items()} == records)
    counts = f"OSM: {len(net.nodes)} nodes, {len(net.ways)} ways, {len(net.relations)} " \
        "restriction relations"
    check("the summary counts what the file holds", counts in SUMMARIES["pbf"], SUMMARIES["pbf"])
    junctions = {n for refs, _ in net.ways.values() for n in (refs[0], refs[-1])}
    check("record ends numbered first", junctions == set(range(1, len(junctions) + 1)))

    # Tags of a table of records.
    cases = [
        ("4000000025317325", {"highway": "motorway", "ref": "M5", "oneway": "no"}),
        ("4000000025317498", {"highway": "motorway_link", "oneway": "yes"}),
        ("4000000025309180", {"highway": "trunk", "foot": "yes", "bicycle": "yes"}),
        ("4000000025316881", {"junction": "roundabout", "oneway": "yes"}),
        ("4000000025316329", {"highway": "service"}),
        ("4000000025313309", {"oneway": "yes"}),
        ("4000000025313389", {"maxheight": "3.6"}),
        ("4000000025309516", {"maxwidth": "2.1"}),
        ("4000000025313894", {"maxweight": "7.5"}),
        ("4000000025307172", {"maxaxleload": "10"}),
        ("4000000025314642", {"maxlength": "16.5"}),
        ("4000000025313649", {"name": "LÔN Y FELIN"}),
        ("5000005150011122", {"route": "ferry", "motor_vehicle": "yes", "foot": "yes"}),
        ("5000005318705610", {"route": "ferry", "motor_vehicle": "no", "foot": "yes"}),
        ("5000005318700355", {"highway": "steps", "foot": "yes"}),
        ("5000005318704287_1", {"highway": "footway", "name": "Park Circuit"}),
    ]
    connecting = next(row[1] for row in layer.values() if row[7] == "Connecting Link")
    cases.append((connecting, {"highway": "footway", "foot": "yes", "motor_vehicle": "no"}))
    for toid, expected in cases:
        tags = net.ways[net.by_toid(toid)][1]
        check(f"tags of {toid}", expected.items() <= tags.items(), f"{tags}")
    check("oneway explicit on every way",
          all(tags.get("oneway") in ("yes", "no") for _, tags in net.ways.values()))
    metric = TNetwork(os.path.join(metric_dir, "highways.osm.pbf"))
    limits = ("maxheight", "maxwidth", "maxlength", "maxweight", "maxaxleload")
    check("limits alike in metres and in decimetres and half tonnes",
          all({k: v for k, v in tags.items() if k in limits} ==
              {k: v for k, v in metric.ways[metric.by_toid(tags["os:toid"])][1].items()
               if k in limits} for _, tags in net.ways.values()))
    check("track", metric.ways[metric.by_toid("4000000025315697")][1].get("highway") == "track")
    check("maxspeed from the speed limits",
          any(tags.get("maxspeed", "").endswith(" mph") for _, tags in metric.ways.values()))

    # Restrictions: one per line of turns.txt, each from and to way ending at its via node (or
    # the first and last via way), the direction a known word.
    with open(os.path.join(pbf_dir, "turns.txt"), encoding="cp1252") as turns:
        lines = [l.split() for l in turns if l.strip()]
    check("one relation per line of turns.txt", len(net.relations) == len(lines))
    words = {f"{p}_{d}" for p in ("no", "only")
             for d in ("left_turn", "right_turn", "straight_on", "u_turn")}
    for rid, (members, tags) in net.relations.items():
        ends = lambda w: {net.ways[w][0][0], net.ways[w][0][-1]}
        frm = [m[1] for m in members if m[2] == "from"]
        to = [m[1] for m in members if m[2] == "to"]
        via = [m for m in members if m[2] == "via"]
        if via[0][0] == "n":
            joined = via[0][1] in ends(frm[0]) and via[0][1] in ends(to[0])
        else:
            chain = frm + [m[1] for m in via] + to
            joined = all(ends(a) & ends(b) for a, b in zip(chain, chain[1:]))
        check(f"relation {rid}: {tags.get('restriction')} joined at its via",
              tags.get("type") == "restriction" and tags.get("restriction") in words and
              len(frm) == 1 and len(to) == 1 and joined, f"{members} {tags}")
        line = lines[rid - 1]
        named = [records[m[1]] for m in members if m[0] == "w"]
        # A mandatory turn's line names its first two records; the relation has them all.
        check(f"relation {rid} is line {rid} of turns.txt",
              (named[:2] if line[0] == "3" else named) == line[1:-1] and
              (line[0] == "3") == tags["restriction"].startswith("only_"), f"{named} {line}")
    check("a mandatory turn over three records via its middle way",
          any(tags["restriction"].startswith("only_") and
              [m[0] for m in members if m[2] == "via"] == ["w"]
              for members, tags in net.relations.values()))

    # Exemptions, inclusions and time intervals: the bus exemption of the sample (taken out by
    # its change folders) and, added to a copy of each product, a restriction for heavy goods
    # vehicles on weekday mornings that local buses are exempt from (and loading, a use with no
    # OSM key). Both products give the
    # same relations with the same tags.
    import gzip
    import sqlite3
    timed_toid, bus_toid = "5000005228831206", "5000005228830640"
    highways_copy = os.path.join(WORK, "qualified-highways")
    os.makedirs(highways_copy)
    for name in os.listdir(SAMPLES):
        if os.path.isfile(os.path.join(SAMPLES, name)):
            shutil.copy(os.path.join(SAMPLES, name), highways_copy)
    turn_file = os.path.join(highways_copy, "Highways_Rrami_TurnRestriction_FULL_001.gml.gz")
    with gzip.open(turn_file, "rt", encoding="utf-8") as f:
        gml = f.read()
    start = gml.index(f'gml:id="osgb{timed_toid}"')
    end = gml.index("</ram:TurnRestriction>", start)
    qualifiers = (
        "<ram:inclusion><ram:VehicleQualifier><ram:vehicle>Heavy Goods Vehicles</ram:vehicle>"
        "</ram:VehicleQualifier></ram:inclusion>\n"
        "<ram:exemption><ram:VehicleQualifier><ram:vehicle>Local Buses</ram:vehicle>"
        "</ram:VehicleQualifier></ram:exemption>\n"
        "<ram:exemption><ram:VehicleQualifier><ram:vehicle>Loading</ram:vehicle>"
        "</ram:VehicleQualifier></ram:exemption>\n"
        "<ram:timeInterval><ram:TemporalPropertyType><ram:dayPeriod><ram:DayPropertyType>"
        "<ram:namedDay>Monday to Friday</ram:namedDay><ram:timePeriod><ram:TimePropertyType>"
        "<ram:timeRange><ram:TimeRangeType><ram:startTime>07:00:00</ram:startTime>"
        "<ram:endTime>10:00:00</ram:endTime></ram:TimeRangeType></ram:timeRange>"
        "</ram:TimePropertyType></ram:timePeriod></ram:DayPropertyType></ram:dayPeriod>"
        "</ram:TemporalPropertyType></ram:timeInterval>\n")
    with gzip.open(turn_file, "wt", encoding="utf-8") as f:
        f.write(gml[:end] + qualifiers + gml[end:])
    ngd_copy = os.path.join(WORK, "qualified-ngd")
    shutil.copytree(os.path.join(SAMPLES, "ngd"), ngd_copy,
                    ignore=lambda d, names: [n for n in names if n.startswith("COU")])
    with sqlite3.connect(os.path.join(ngd_copy, "trn_rami_restriction.gpkg")) as db:
        db.execute("UPDATE trn_rami_restriction SET inclusion = '[\"Heavy Goods Vehicles\"]', "
                   "exemption = 'Local Buses; Loading', timeinterval = 'Mon-Fri 0700-1000' "
                   "WHERE toid = ?", (f"osgb{timed_toid}",))
    qualified = {}
    for product, source in (("highways", highways_copy), ("ngd", ngd_copy)):
        out = convert(source, f"qualified-{product}", "--format", "osm", "--no-change-folders")
        q = TNetwork(os.path.join(out, "highways.osm.pbf"))
        qualified[product] = {
            tuple(q.ways[m[1]][1]["os:toid"] if m[0] == "w" else m[1] for m in members):
            tags for members, tags in q.relations.values()}
    check("both products give the same relations and tags",
          qualified["highways"] == qualified["ngd"],
          f"{qualified['highways']} {qualified['ngd']}")
    relations = list(qualified["highways"].values())
    check("a bus exemption as except=bus",
          any(t.get("except") == "bus" and t.get("restriction", "").startswith("no_")
              for t in relations), f"{relations}")
    check("an HGV restriction on weekday mornings, local buses exempt",
          any(t.get("except") == "bus" and "restriction" not in t and
              t.get("restriction:hgv:conditional", "").endswith(" @ (Mo-Fr 07:00-10:00)")
              for t in relations), f"{relations}")
    for product in ("highways", "ngd"):
        check(f"{product}: the summary counts the use with no OSM key",
              "1 vehicle type and 0 time intervals of restrictions left out"
              in SUMMARIES[f"qualified-{product}"], SUMMARIES[f"qualified-{product}"])

    # A full disk (a file size limit) while the file is written: the run fails naming the file
    # as it would have been published, and the output folder keeps the earlier run's files.
    def snapshot(folder):
        return {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    before = snapshot(again_dir)
    full = subprocess.run([HEXMOOR, "convert", SAMPLES, again_dir, "--format", "osm", "--quiet"],
                          preexec_fn=small_files, capture_output=True, text=True)
    check("full disk: the run fails naming the file",
          full.returncode == 1 and
          f'Cannot write "{os.path.join(again_dir, "highways.osm.pbf")}"' in full.stderr,
          full.stderr)
    check("full disk: the output folder as it was", snapshot(again_dir) == before)

    # Routino builds its graph from the file.
    db = os.path.join(WORK, "routino")
    os.makedirs(db)
    split = subprocess.run(["planetsplitter", f"--dir={db}", "--prune-none", pbf],
                           capture_output=True, text=True)
    check("planetsplitter", split.returncode == 0, split.stderr)

    def route(a, b, *options):
        """Kilometres of the shortest motor car route from a to b (lat, lon), None when none."""
        run = subprocess.run(["routino-router", f"--dir={db}", "--transport=motorcar",
                              "--shortest", "--output-text", "--output-stdout", "--quiet",
                              f"--lat1={a[0]}", f"--lon1={a[1]}", f"--lat2={b[0]}",
                              f"--lon2={b[1]}", *options], capture_output=True, text=True)
        rows = [l.split("\t") for l in run.stdout.splitlines() if l.startswith(" ")]
        return sum(float(r[2].split()[0]) for r in rows) if rows else None

    def length(way):
        refs = net.ways[way][0]
        return sum(metres(net.nodes[a], net.nodes[b]) for a, b in zip(refs, refs[1:])) / 1000

    def middle(way):
        refs = net.ways[way][0]
        if len(refs) > 2:
            return net.nodes[refs[len(refs) // 2]]
        a, b = net.nodes[refs[0]], net.nodes[refs[1]]
        return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)

    # A one-way against its digitising direction: driven as its nodes are written, never back.
    oneway = net.by_toid("4000000025313309")
    first, last = (net.nodes[r] for r in (net.ways[oneway][0][0], net.ways[oneway][0][-1]))
    forward, backward = route(first, last), route(last, first)
    check("one-way driven along its nodes", abs(forward - length(oneway)) < 0.01,
          f"{forward} {length(oneway)}")
    check("one-way never driven backwards", backward is None or backward > length(oneway) + 0.05,
          f"{backward}")
    check("one-way driven backwards only with --oneway=0",
          abs(route(last, first, "--oneway=0") - length(oneway)) < 0.01)
    # A prohibited turn of the sample: avoided, and taken once turns are ignored.
    frm, to = net.by_toid("4000000025309048"), net.by_toid("4000000025309060_1")
    avoided = route(middle(frm), middle(to))
    taken = route(middle(frm), middle(to), "--turns=0")
    check("prohibited turn avoided", avoided > taken + 0.1, f"{avoided} {taken}")
    # The flyover meets the road below at the same point, one grade up: no way across.
    flyover = net.by_toid("4000000025308268")
    below = net.by_toid("4000000025313459")
    crossing = net.ways[flyover][0][-1]
    check("flyover and road below: two nodes at one point",
          net.ways[below][0][0] != crossing and
          net.nodes[net.ways[below][0][0]] == net.nodes[crossing])
    across = route(net.nodes[net.ways[flyover][0][0]], net.nodes[net.ways[below][0][-1]])
    check("the bridge does not join the road below",
          across is not None and across > length(flyover) + length(below) + 0.1,
          f"{across} {length(flyover) + length(below)}")
    # A height limit on a whole way: a high vehicle detours, a low one drives through.
    limited = net.by_toid("4000000025313389")

    def neighbour(node):
        return min(w for w, (refs, tags) in net.ways.items() if w != limited and
                   node in (refs[0], refs[-1]) and tags.get("access") != "private")

    refs = net.ways[limited][0]
    a, b = middle(neighbour(refs[0])), middle(neighbour(refs[-1]))
    high, low = route(a, b, "--height=4.0"), route(a, b, "--height=2.0")
    check("a high vehicle detours round a height limit", high > low + 0.05, f"{high} {low}")
finally:
    shutil.rmtree(WORK, ignore_errors=True)

print("all checks passed" if FAILURES == 0 else f"{FAILURES} checks failed")
sys.exit(1 if FAILURES else 0)
