#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the bundled sample data set (samples/): the road network of Wendlecombe, an
invented town of a few hundred links near Exeter, as an OS MasterMap Highways Network
RAMI + Paths order (and a Roads order of part of the town beside them) with two
change-only updates and both speed tables.

Usage: tools/make_sample_data.py [OUTPUT_DIR] [--list]   (default: samples/ beside tools/;
--list prints the identifiers of the features that play a special role)

The output is reproducible: a fixed random seed and gzip headers without time stamps,
so running it twice gives identical bytes. samples/README.md describes the content.
"""

import math
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import highways_gml as hg  # noqa: E402

SEED = 20261212
ROWS, COLS = 10, 12  # grid of junctions: rows south to north, columns west to east
X0, Y0 = 290_400_000, 91_200_000  # south-west junction, millimetres
DX, DY = 160_000, 140_000
X_EAST = X0 + (COLS - 1) * DX  # easternmost junction column
RIVER_X = X_EAST + 260_000

rng = random.Random(SEED)


# ----------------------------------------------------------------------------- helpers


class Toids:
    """Hands out 16-digit TOIDs of the older 4000000025... and newer 5000005... series."""

    def __init__(self, start):
        self.next_value = start

    def take(self):
        self.next_value += rng.randint(1, 97)
        return f"{self.next_value:016d}"


old_ids = Toids(4000000025300000)
new_ids = Toids(5000005318700000)
restriction_ids = Toids(5000005228830000)
geom_counter = [120000]


def geom_id():
    geom_counter[0] += rng.randint(1, 9)
    return f"LOCAL_ID_{geom_counter[0]}_{rng.getrandbits(32):08X}"


def lifespan():
    return f"{rng.randint(2017, 2025)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"


def terrain(x, y):
    """Ground height in millimetres: rolling country with a steep hill north-east of centre."""
    u = (x - X0) / 1000.0
    v = (y - Y0) / 1000.0
    h = 38 + 14 * math.sin(u / 230) + 9 * math.cos(v / 170) + 4 * math.sin((u + v) / 95)
    h += 32 * math.exp(-((u - 1150) ** 2 + (v - 900) ** 2) / (160**2))
    return int(round(h * 1000))


def pt(x, y, z=None):
    x, y = int(round(x)), int(round(y))
    return (x, y, terrain(x, y) if z is None else z)


def line(p0, p1, interior, wiggle=5_000):
    """p0 .. p1 with `interior` vertices placed along the chord and pushed sideways."""
    (x0, y0, _), (x1, y1, _) = p0, p1
    length = math.hypot(x1 - x0, y1 - y0) or 1.0
    nx, ny = -(y1 - y0) / length, (x1 - x0) / length
    pts = [p0]
    for i in range(1, interior + 1):
        t = i / (interior + 1) + rng.uniform(-0.06, 0.06)
        off = rng.uniform(-wiggle, wiggle)
        pts.append(pt(x0 + (x1 - x0) * t + nx * off, y0 + (y1 - y0) * t + ny * off))
    pts.append(p1)
    return pts


def arc(centre, radius, a0, a1, steps, z=None):
    cx, cy = centre
    return [
        pt(cx + radius * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
           cy + radius * math.sin(math.radians(a0 + (a1 - a0) * i / steps)), z)
        for i in range(steps + 1)
    ]


# ----------------------------------------------------------------------------- road network

nodes = {}  # key -> {"toid", "point"}


def add_node(key, point, toid=None):
    nodes[key] = {"toid": toid or old_ids.take(), "point": point}
    return nodes[key]


for r in range(ROWS):
    for c in range(COLS):
        add_node((r, c), pt(X0 + c * DX + rng.randint(-12_000, 12_000), Y0 + r * DY + rng.randint(-12_000, 12_000)))

ROW_NAMES = ["QUARRY ROAD", "MILL STREET", "CHURCH LANE", "NORTH STREET", "FORE STREET",
             "HIGH STREET", "ORCHARD WAY", "VICARAGE ROAD", "CASTLE HILL", "STATION ROAD"]
COL_NAMES = ["WESTFIELD ROAD", "PARK LANE", "LÔN Y FELIN", "CHAPEL HILL", "ST. MARY'S ROAD",
             "BARTON CLOSE", "TOLL BRIDGE ROAD", "GREEN LANE", "WEIR ROAD", "POUND LANE",
             "BACK LANE", "RIVERSIDE"]
PROVENANCES = ["OS Urban And OS Height", "OS Rural And OS Height", "OS Urban And Interpolated OS Height",
               "OS Rural And Interpolated OS Height", "OS Urban And NSG"]
MATCHES = ["Matched"] * 14 + ["No Match"] * 3 + ["Matched With Attribute Discrepancy", "Not Matched Awaiting Review"]
CYCLE_FACILITIES = [
    "Advisory Cycle Lane Along Road", "Mandatory Cycle Lane Along Road",
    "Physically Segregated Cycle Lane Along Road", "Unknown Type Of Cycle Route Along Road",
    "Signed Cycle Route", "Shared Use Cycle Route Along Footway",
    "Marking Segregated Cycle Route Along Footway", "Physically Segregated Cycle Route Along Footway",
    "Unknown Type Of Cycle Route Along Footway",
]

roads = {}  # key -> feature dict (the full-supply version)
road_order = []


def add_road(key, start_key, end_key, pts, **attrs):
    start, end = nodes[start_key], nodes[end_key]
    f = {
        "key": key, "toid": attrs.pop("toid", None) or old_ids.take(), "lifespan": lifespan(),
        "geom_id": geom_id(), "points": pts, "start_node": start["toid"], "end_node": end["toid"],
        "start_key": start_key, "end_key": end_key,
        "reason": rng.choice(["New", "New", "Modified Attributes", "Modified Geometry",
                              "Modified Geometry And Attributes"]),
        "classification": "Unclassified", "hierarchy": "Local Access Road", "form": "Single Carriageway",
        "trunk": False, "primary": False, "number": "", "names": [], "state": "Open",
        "provenance": rng.choice(PROVENANCES), "direction": "bothDirections", "match": rng.choice(MATCHES),
        "usrn": "", "start_grade": 0, "end_grade": 0, "cycle": "", "width": round(rng.uniform(4.6, 8.8), 1),
        "road_id": "",
    }
    f.update(attrs)
    roads[key] = f
    road_order.append(key)
    return f


usrns = {}
road_ids = {}


def street_usrn(name):
    if name not in usrns:
        usrns[name] = str(14_200_000 + 37 * len(usrns) + rng.randint(0, 30))
    return usrns[name]


def road_feature_id(number):
    if number not in road_ids:
        road_ids[number] = old_ids.take()
    return road_ids[number]


# Links whose both ends must keep the digitising order west->east / south->north (one-way
# streets and links used by hand-placed features).
FIXED_ORDER = {("H", 7, 1), ("H", 7, 2), ("H", 7, 3), ("V", 3, 5), ("H", 6, 5)}
# Links with a given number of interior vertices (those that connecting links meet).
INTERIOR = {("H", 2, 4): 3, ("V", 1, 4): 2, ("H", 6, 2): 1, ("H", 5, 2): 3, ("V", 2, 4): 2,
            ("H", 1, 1): 3, ("V", 1, 1): 1, ("H", 3, 7): 2, ("V", 3, 7): 2, ("H", 4, 7): 2,
            ("H", 7, 9): 2, ("V", 6, 9): 2, ("H", 8, 9): 3, ("H", 1, 2): 2, ("H", 5, 8): 3}


def grid_link(kind, r, c):
    key = (kind, r, c)
    a, b = ((r, c), (r, c + 1)) if kind == "H" else ((r, c), (r + 1, c))
    if key not in FIXED_ORDER and rng.random() < 0.3:
        a, b = b, a
    pts = line(nodes[a]["point"], nodes[b]["point"], INTERIOR.get(key, rng.choice([0, 1, 1, 2, 2, 3])))
    name = ROW_NAMES[r] if kind == "H" else COL_NAMES[c]
    f = add_road(key, a, b, pts, names=[(name, None)], usrn=street_usrn(name))
    hierarchy = ["Local Access Road", "Local Access Road", "Secondary Access Road", "Local Road",
                 "Restricted Local Access Road", "Local Access Road"][(r + 2 * c) % 6]
    f["hierarchy"] = hierarchy
    f["classification"] = ["Unclassified", "Unclassified", "Unclassified", "Not Classified", "Unknown"][(3 * r + c) % 5]
    return f


for r in range(ROWS):
    for c in range(COLS - 1):
        grid_link("H", r, c)
for r in range(ROWS - 1):
    for c in range(COLS):
        grid_link("V", r, c)


def set_route(keys, **attrs):
    for key in keys:
        roads[key].update(attrs)
        if "names" in attrs and attrs["names"]:
            roads[key]["usrn"] = street_usrn(attrs["names"][-1][0])
        if attrs.get("number"):
            roads[key]["road_id"] = road_feature_id(attrs["number"])


# The A road through the centre (trunk, partly dual), the B road north-south, the minor
# roads round the edge.
set_route([("H", 5, c) for c in range(0, 7)], classification="A Road", hierarchy="A Road Primary",
          trunk=True, primary=True, number="A3077", names=[("HIGH STREET", None)])
set_route([("H", 5, c) for c in range(7, 11)], classification="A Road", hierarchy="A Road",
          number="A3077", names=[("EXETER ROAD", None)])
set_route([("H", 5, c) for c in range(4, 7)], form="Dual Carriageway")
set_route([("V", r, 6) for r in range(0, 5)], classification="B Road", hierarchy="B Road Primary",
          primary=True, number="B3212", names=[("TOLL BRIDGE ROAD", None)])
set_route([("V", r, 6) for r in range(5, 9)], classification="B Road", hierarchy="B Road",
          number="B3212", names=[("MOOR ROAD", None)])
set_route([("H", 0, c) for c in range(COLS - 1)], classification="Classified Unnumbered", hierarchy="Minor Road")
set_route([("V", r, 0) for r in range(ROWS - 1)], classification="Classified Unnumbered", hierarchy="Minor Road")
set_route([("H", 9, c) for c in range(COLS - 1)] + [("V", r, 11) for r in range(ROWS - 1)],
          classification="Unclassified", hierarchy="Local Road")
# A bilingual street: English and Welsh names (the last one, Welsh, is the one converted).
set_route([("V", r, 2) for r in range(ROWS - 1)],
          names=[("MILL LANE", "eng"), ("LÔN Y FELIN", "cym")])
# Special forms of way and states on single links.
roads[("H", 1, 10)].update(form="Service Road", hierarchy="Restricted Secondary Access Road", classification="Not Classified")
roads[("V", 5, 3)].update(form="Traffic Island Link At Junction")
roads[("H", 7, 5)].update(form="Traffic Island Link")
roads[("H", 9, 6)].update(form="Shared Use Carriageway", hierarchy="Restricted Local Access Road")
roads[("V", 8, 0)].update(form="Track", classification="Unknown", hierarchy="Restricted Secondary Access Road",
                         names=[], usrn="", width=0)
roads[("H", 8, 0)].update(form="Track", classification="Unknown", hierarchy="Secondary Access Road", names=[], usrn="", width=0)
roads[("V", 8, 10)].update(state="Under Construction", reason="New")
roads[("H", 4, 1)].update(state="Temporarily Closed")
roads[("V", 1, 1)].update(state="Permanently Closed")
roads[("H", 9, 3)].update(names=[], usrn="")  # an unnamed link: no roadName element
# One-way streets.
for key in [("H", 7, 1), ("H", 7, 2), ("H", 7, 3)]:
    roads[key].update(direction="inDirection")
roads[("V", 3, 5)].update(direction="inOppositeDirection")
# Cycle facilities: every code on some link.
for i, key in enumerate([("H", 5, 1), ("H", 5, 8), ("V", 2, 6), ("V", 6, 6), ("H", 3, 3), ("H", 6, 8),
                         ("V", 4, 0), ("H", 2, 9), ("V", 7, 4), ("H", 9, 6)]):
    roads[key]["cycle"] = CYCLE_FACILITIES[i % len(CYCLE_FACILITIES)]

# A flyover: row 3 crosses column 10 on a bridge, with its own node above the junction.
bridge_node = add_node("bridge", nodes[(3, 10)]["point"][:2] + (nodes[(3, 10)]["point"][2] + 6_500,))
for key, end in [(("H", 3, 9), "end"), (("H", 3, 10), "start")]:
    f = roads[key]
    node_is_end = f["end_key"] == (3, 10)
    z_bridge = bridge_node["point"][2]
    if node_is_end:
        f["end_node"], f["end_key"], f["end_grade"] = bridge_node["toid"], "bridge", 1
        f["points"][-1] = f["points"][-1][:2] + (z_bridge,)
    else:
        f["start_node"], f["start_key"], f["start_grade"] = bridge_node["toid"], "bridge", 1
        f["points"][0] = f["points"][0][:2] + (z_bridge,)
    f["names"] = [("NORTH STREET FLYOVER", None)]

# A layby beside the A road, between the same two junctions.
layby_pts = line(nodes[(5, 9)]["point"], nodes[(5, 10)]["point"], 0)
mid = [pt(a + (b - a) * t, ay + (by - ay) * t + 16_000) for t in (0.3, 0.7)
       for (a, ay, _), (b, by, _) in [(nodes[(5, 9)]["point"], nodes[(5, 10)]["point"])]]
add_road("layby", (5, 9), (5, 10), [nodes[(5, 9)]["point"]] + mid + [nodes[(5, 10)]["point"]],
         form="Layby", classification="A Road", hierarchy="A Road", number="A3077", direction="inDirection",
         road_id=road_feature_id("A3077"))

# A closed loop: Rowan Close goes round and comes back to its junction.
loop_base = nodes[(9, 2)]["point"]
loop_centre = (loop_base[0] + 10_000, loop_base[1] + 70_000)
ring = arc(loop_centre, 45_000, 250, 250 - 360, 8)[1:-1]
add_road("loop", (9, 2), (9, 2), [loop_base] + ring + [loop_base], names=[("ROWAN CLOSE", None)],
         usrn=street_usrn("ROWAN CLOSE"), hierarchy="Local Access Road", toid=new_ids.take())

# A guided busway to the park-and-ride, not yet open.
bus_end = add_node("busway", pt(nodes[(9, 4)]["point"][0] - 30_000, nodes[(9, 4)]["point"][1] + 230_000))
add_road("busway", (9, 4), "busway", line(nodes[(9, 4)]["point"], bus_end["point"], 2),
         form="Guided Busway", classification="Not Classified", hierarchy="Restricted Secondary Access Road",
         state="Prospective", names=[], width=0)

# The motorway south of the town with a roundabout junction and two slip roads.
c6 = nodes[(0, 6)]["point"]
rb_centre = (c6[0], c6[1] - 230_000)
RB_R = 30_000
for name, angle in [("rbN", 90), ("rbE", 0), ("rbS", -90), ("rbW", 180)]:
    add_node(name, pt(rb_centre[0] + RB_R * math.cos(math.radians(angle)), rb_centre[1] + RB_R * math.sin(math.radians(angle))))
# Clockwise: N -> E -> S -> W -> N, each arc digitised in the direction of travel.
for a_key, b_key, a0 in [("rbN", "rbE", 90), ("rbE", "rbS", 0), ("rbS", "rbW", -90), ("rbW", "rbN", -180)]:
    pts = arc(rb_centre, RB_R, a0, a0 - 90, 4)
    pts[0], pts[-1] = nodes[a_key]["point"], nodes[b_key]["point"]
    add_road(("rb", a_key), a_key, b_key, pts, form="Roundabout", classification="B Road",
             hierarchy="B Road Primary", number="B3212", direction="inDirection", names=[],
             road_id=road_feature_id("B3212"))
add_road("b_south", (0, 6), "rbN", line(c6, nodes["rbN"]["point"], 2), classification="B Road",
         hierarchy="B Road Primary", primary=True, number="B3212", names=[("TOLL BRIDGE ROAD", None)],
         usrn=street_usrn("TOLL BRIDGE ROAD"), road_id=road_feature_id("B3212"))
MOTORWAY_Y = c6[1] - 520_000
for name, x in [("mw0", X0 - 300_000), ("mw1", c6[0] - 300_000), ("mw2", c6[0] + 300_000), ("mw3", X_EAST + 180_000)]:
    add_node(name, pt(x, MOTORWAY_Y + rng.randint(-8_000, 8_000)))
for a_key, b_key in [("mw0", "mw1"), ("mw1", "mw2"), ("mw2", "mw3")]:
    add_road(("mw", a_key), a_key, b_key, line(nodes[a_key]["point"], nodes[b_key]["point"], 3, 2_000),
             classification="Motorway", hierarchy="Motorway", form="Dual Carriageway", trunk=True, primary=True,
             number="M5", names=[], width=14.6, road_id=road_feature_id("M5"))
add_road("slip_off", "mw1", "rbW", line(nodes["mw1"]["point"], nodes["rbW"]["point"], 3), form="Slip Road",
         classification="Motorway", hierarchy="Motorway", number="M5", direction="inDirection", names=[],
         trunk=True, primary=True, road_id=road_feature_id("M5"))
add_road("slip_on", "rbE", "mw2", line(nodes["rbE"]["point"], nodes["mw2"]["point"], 3), form="Slip Road",
         classification="Motorway", hierarchy="Motorway", number="M5", direction="inDirection", names=[],
         trunk=True, primary=True, road_id=road_feature_id("M5"))

# Motorway services off the roundabout: a service road and a car park that closes on itself.
services = add_node("services", pt(rb_centre[0] + 20_000, rb_centre[1] - 150_000))
add_road("service_road", "rbS", "services", line(nodes["rbS"]["point"], services["point"], 1),
         form="Service Road", classification="Not Classified", hierarchy="Restricted Secondary Access Road",
         names=[("MOORGATE SERVICES", None)])
car_park_ring = arc((services["point"][0] - 40_000, services["point"][1]), 40_000, 0, -360, 7)
car_park_ring[0] = car_park_ring[-1] = services["point"]
add_road("car_park", "services", "services", car_park_ring, form="Enclosed Traffic Area",
         classification="Not Classified", hierarchy="Restricted Local Access Road", names=[], width=0)

# Ferry Road down to the slipway of the vehicular ferry, and its continuation on the far bank.
slip_w = add_node("slipway_w", pt(RIVER_X - 60_000, nodes[(5, 11)]["point"][1] + 5_000))
slip_e = add_node("slipway_e", pt(RIVER_X + 320_000, nodes[(5, 11)]["point"][1] + 45_000))
far_end = add_node("far_bank", pt(RIVER_X + 480_000, nodes[(5, 11)]["point"][1] + 70_000))
add_road("ferry_road_w", (5, 11), "slipway_w", line(nodes[(5, 11)]["point"], slip_w["point"], 2),
         classification="A Road", hierarchy="A Road", number="A3077", names=[("FERRY ROAD", None)],
         usrn=street_usrn("FERRY ROAD"), road_id=road_feature_id("A3077"))
add_road("ferry_road_e", "slipway_e", "far_bank", line(slip_e["point"], far_end["point"], 1),
         classification="A Road", hierarchy="A Road", number="A3077", names=[("FERRY ROAD", None)],
         usrn=street_usrn("FERRY ROAD"), road_id=road_feature_id("A3077"))

# ----------------------------------------------------------------------------- path network

paths = []
connecting_links = []
connecting_nodes = {}  # (road key, vertex index) -> feature
path_nodes = {}
PATH_FORMS = ["Path", "Path With Steps", "Path", "Subway", "Path With Ford", "Path",
              "Path With Level Crossing", "Track", "Path", "Footbridge"]
SURFACES = ["Made Sealed", "Made Sealed", "Made Unsealed", "Unmade"]


def add_path_node(key, point):
    path_nodes[key] = {"toid": new_ids.take(), "point": point}
    return path_nodes[key]


def add_path(a, b, pts, **attrs):
    f = {
        "toid": new_ids.take(), "lifespan": lifespan(), "geom_id": geom_id(), "points": pts,
        "start_node": path_nodes[a]["toid"], "end_node": path_nodes[b]["toid"], "reason": "New",
        "form": "Path", "names": [], "provenance": rng.choice(PROVENANCES), "surface": rng.choice(SURFACES),
        "match": rng.choice(MATCHES), "start_grade": 0, "end_grade": 0, "cycle": "",
    }
    f.update(attrs)
    paths.append(f)
    return f


def connect(path_key, road_key, vertex):
    """A connecting link from a path node to vertex `vertex` of road link `road_key`;
    its second vertex lies on the road link, so an interior vertex splits it."""
    road = roads[road_key]
    target = road["points"][vertex]
    if (road_key, vertex) not in connecting_nodes:
        if vertex in (0, len(road["points"]) - 1):  # at a junction: the node shares the road node's TOID
            toid = road["start_node"] if vertex == 0 else road["end_node"]
        else:
            toid = new_ids.take()
        connecting_nodes[(road_key, vertex)] = {
            "toid": toid, "lifespan": lifespan(), "geom_id": geom_id(), "point": target,
            "road_link": road["toid"], "reason": "New",
        }
    cn = connecting_nodes[(road_key, vertex)]
    pn = path_nodes[path_key]
    connecting_links.append({
        "toid": new_ids.take(), "lifespan": lifespan(), "geom_id": geom_id(),
        "points": [pn["point"], target], "connecting_node": cn["toid"], "path_node": pn["toid"],
        "reason": "New",
    })


def towards(p, q, dist):
    """The point `dist` mm from q on the way to p."""
    (px, py, _), (qx, qy, _) = p, q
    d = math.hypot(px - qx, py - qy) or 1.0
    return pt(qx + (px - qx) * dist / d, qy + (py - qy) * dist / d)


# Footpath networks inside some blocks: a hub in the middle and spokes to the streets.
# block (r, c) lies between junction rows r, r+1 and columns c, c+1.
PATH_BLOCKS = {
    (1, 4): ["bottom", "top", "left"],  # H(2,4) is met twice -> three pieces
    (2, 4): ["bottom", "left"],
    (5, 2): ["bottom", "top"],  # the A road is split; H(6,2) met once
    (6, 2): ["bottom"],  # H(6,2) met again at the same vertex: no second split
    (1, 1): ["bottom", "left", "corner"],
    (3, 7): ["bottom", "top", "left"],
    (6, 9): ["top", "left", "bottom"],
    (1, 2): ["bottom"],
}
path_form_index = 0
for (r, c), spokes in sorted(PATH_BLOCKS.items()):
    corners = [nodes[(r + dr, c + dc)]["point"] for dr in (0, 1) for dc in (0, 1)]
    hub = add_path_node(("hub", r, c), pt(sum(p[0] for p in corners) / 4 + rng.randint(-15_000, 15_000),
                                          sum(p[1] for p in corners) / 4 + rng.randint(-15_000, 15_000)))
    for side in spokes:
        if side == "corner":
            road_key = ("H", r + 1, c)
            road = roads[road_key]
            vertex = 0 if road["start_key"] == (r + 1, c + 1) else len(road["points"]) - 1
        else:
            road_key = {"bottom": ("H", r, c), "top": ("H", r + 1, c), "left": ("V", r, c)}[side]
            road = roads[road_key]
            vertex = 1 if side != "top" else len(road["points"]) - 2
        target = road["points"][vertex]
        end = add_path_node(("end", r, c, side), towards(hub["point"], target, 12_000))
        form = PATH_FORMS[path_form_index % len(PATH_FORMS)]
        path_form_index += 1
        attrs = {"form": form}
        if path_form_index % 4 == 1:
            attrs["names"] = [(f"{ROW_NAMES[r].split()[0]} PATH", None)]
        if path_form_index == 6:
            attrs["names"] = [("LÔN GOCH", None)]
        if form == "Path" and path_form_index % 3 == 0:
            attrs["cycle"] = "Shared Use Cycle Route Along Footway"
        add_path(("hub", r, c), ("end", r, c, side), line(hub["point"], end["point"], rng.randint(0, 2), 3_000), **attrs)
        connect(("end", r, c, side), road_key, vertex)

# A footbridge over the A road: two path links meeting on the bridge at level 1.
fb_south = add_path_node("fb_s", towards(nodes[(4, 8)]["point"], roads[("H", 5, 8)]["points"][2], 40_000))
fb_north = add_path_node("fb_n", towards(nodes[(6, 8)]["point"], roads[("H", 5, 8)]["points"][2], 40_000))
fb_mid_xy = roads[("H", 5, 8)]["points"][2]
fb_mid = add_path_node("fb_mid", pt(fb_mid_xy[0] + 2_500, fb_mid_xy[1] + 3_000, fb_mid_xy[2] + 6_000))
add_path("fb_s", "fb_mid", [fb_south["point"], fb_mid["point"]], form="Footbridge", end_grade=1,
         names=[("JUBILEE BRIDGE", None)])
add_path("fb_mid", "fb_n", [fb_mid["point"], fb_north["point"]], form="Footbridge", start_grade=1,
         names=[("JUBILEE BRIDGE", None)])

# The park circuit: a path that closes on itself, joined to the park's hub.
park_hub = path_nodes[("hub", 6, 9)]
circuit_start = add_path_node("circuit", pt(park_hub["point"][0] + 30_000, park_hub["point"][1] + 10_000))
add_path(("hub", 6, 9), "circuit", [park_hub["point"], circuit_start["point"]], form="Path")
ring = arc((circuit_start["point"][0] + 35_000, circuit_start["point"][1]), 35_000, 180, 180 - 360, 9)
ring[0] = ring[-1] = circuit_start["point"]
add_path("circuit", "circuit", ring, form="Path", names=[("THE CIRCUIT", None)], surface="Made Unsealed")

# The towpath along the river, a lane down to it, the foot ferry landing, and a Welsh-named
# path on the far bank.
tow = [add_path_node(("tow", i), pt(RIVER_X - 25_000 + rng.randint(-3_000, 3_000), Y0 + i * 3 * DY + 20_000))
       for i in range(4)]
for i in range(3):
    add_path(("tow", i), ("tow", i + 1), line(tow[i]["point"], tow[i + 1]["point"], 4, 4_000),
             form="Canal Path", names=[("TOWPATH", None)], surface="Made Unsealed",
             cycle="Signed Cycle Route" if i == 1 else "")
lane_start = add_path_node("lane", towards(tow[3]["point"], nodes[(9, 11)]["point"], 10_000))
add_path("lane", ("tow", 3), line(lane_start["point"], tow[3]["point"], 2), form="Path",
         names=[("WATER LANE", None)])
connect("lane", ("V", 8, 11), 0 if roads[("V", 8, 11)]["start_key"] == (9, 11) else len(roads[("V", 8, 11)]["points"]) - 1)
landing_e = add_path_node("landing_e", pt(RIVER_X + 330_000, tow[2]["point"][1] + 20_000))
far_path_end = add_path_node("far_path", pt(RIVER_X + 420_000, tow[2]["point"][1] + 90_000))
add_path("landing_e", "far_path", line(landing_e["point"], far_path_end["point"], 2),
         form="Path With Steps", names=[("LLWYBR YR AFON", "cym"), ("RIVER PATH", "eng")])
# Services footpath onto the car park loop: splits the closed link at an interior vertex.
svc_building = add_path_node("svc", pt(services["point"][0] - 40_000, services["point"][1] - 10_000))
add_path_node("svc_door", towards(svc_building["point"], roads["car_park"]["points"][3], 8_000))
add_path("svc", "svc_door", [svc_building["point"], path_nodes["svc_door"]["point"]], form="Path")
connect("svc_door", "car_park", 3)

# ----------------------------------------------------------------------------- ferries

ferry_nodes = {k: new_ids.take() for k in ("vw", "ve", "fw", "fe")}
vehicular_ferry = {
    "toid": "5000005150011122", "lifespan": lifespan(), "geom_id": geom_id(),
    "points": [pt(slip_w["point"][0], slip_w["point"][1], 0), pt(RIVER_X + 140_000, slip_w["point"][1] + 10_000, 0),
               pt(slip_e["point"][0], slip_e["point"][1], 0)],
    "start_node": ferry_nodes["vw"], "end_node": ferry_nodes["ve"], "reason": "New", "vehicular": True,
    "operator": "WENDLECOMBE FLOATING BRIDGE COMPANY",
}
foot_ferry = {
    "toid": new_ids.take(), "lifespan": lifespan(), "geom_id": geom_id(),
    "points": [pt(tow[2]["point"][0], tow[2]["point"][1], 0), pt(RIVER_X + 150_000, tow[2]["point"][1] + 5_000, 0),
               pt(landing_e["point"][0], landing_e["point"][1], 0)],
    "start_node": ferry_nodes["fw"], "end_node": ferry_nodes["fe"], "reason": "New", "vehicular": False,
    "operator": "EXE ESTUARY PASSENGER FERRY",
}

# ----------------------------------------------------------------------------- restrictions


def direction_towards(road_key, node_key):
    """Direction of travel along a road link when arriving at node_key."""
    return "inDirection" if roads[road_key]["end_key"] == node_key else "inOppositeDirection"


def direction_from(road_key, node_key):
    return "inDirection" if roads[road_key]["start_key"] == node_key else "inOppositeDirection"


def shared_node(a, b):
    ends_a = {roads[a]["start_key"], roads[a]["end_key"]}
    for k in (roads[b]["start_key"], roads[b]["end_key"]):
        if k in ends_a:
            return k
    raise ValueError(f"links {a} and {b} do not meet")


def turn(keys, restriction, exemption="", toid=None, reason="New"):
    links = []
    if len(keys) == 1:
        links.append((roads[keys[0]]["toid"], roads[keys[0]]["direction"]))
    else:
        entry = None
        for i, key in enumerate(keys):
            if i + 1 < len(keys):
                leave = shared_node(key, keys[i + 1])
                links.append((roads[key]["toid"], direction_towards(key, leave)))
                entry = leave
            else:
                links.append((roads[key]["toid"], direction_from(key, entry)))
    return {"toid": toid or restriction_ids.take(), "lifespan": lifespan(), "links": links,
            "restriction": restriction, "exemption": exemption, "reason": reason}


UNITS = {"maximumHeight": ("maximum height", "m"), "maximumWidth": ("maximum width", "m"),
         "maximumLength": ("maximum length", "m"), "maximumTotalWeight": ("maximum total weight", "t"),
         "maximumSingleAxleWeight": ("maximum single axle weight", "t"),
         "maximumDoubleAxleWeight": ("maximum double axle weight", "t"),
         "maximumTripleAxleWeight": ("maximum triple axle weight", "t"),
         "maximumUnladenWeight": ("maximum unladen weight", "t")}
SIGNS = {"maximumHeight": "Maximum Height", "maximumWidth": "Maximum Width", "maximumLength": "Maximum Length"}


def vehicle(road_key, kind, measure, toid=None, reason="New", vertex=1):
    road = roads[road_key]
    pts = road["points"]
    vertex = min(vertex, len(pts) - 1)
    title, uom = UNITS[kind]
    return {"toid": toid or restriction_ids.take(), "lifespan": lifespan(), "kind": kind, "title": title,
            "measure": measure, "uom": uom, "reason": reason,
            "sign": f"{SIGNS[kind]} {measure}m" if kind in SIGNS else f"{measure}T",
            "link": road["toid"], "direction": "bothDirections",
            "at": hg.length_2d(pts[: vertex + 1]), "point": pts[vertex], "geom_id": geom_id()}


def node_vehicle(node_key, link_keys, kind, measure, toid=None, life=None, geom=None):
    """A restriction at a road node naming the links it applies to. toid, life and geom fix the
    identifier, lifespan and geometry id instead of drawing them from the random sequence."""
    title, uom = UNITS[kind]
    return {"toid": toid or restriction_ids.take(), "lifespan": life or lifespan(), "kind": kind,
            "title": title, "measure": measure, "uom": uom, "reason": "New",
            "sign": f"Maximum Height {measure}m", "node": nodes[node_key]["toid"],
            "links": [roads[k]["toid"] for k in link_keys], "point": nodes[node_key]["point"],
            "geom_id": geom or geom_id()}


vehicle_full = [
    vehicle(("V", 3, 8), "maximumHeight", "4.4"),
    vehicle(("V", 3, 8), "maximumHeight", "3.9", vertex=2),  # the lower of two limits counts
    vehicle(("H", 6, 1), "maximumWidth", "2.1"),
    vehicle(("V", 4, 9), "maximumTotalWeight", "7.5"),
    vehicle(("H", 1, 7), "maximumSingleAxleWeight", "10"),
    vehicle(("H", 1, 7), "maximumDoubleAxleWeight", "18"),
    vehicle(("H", 8, 3), "maximumTripleAxleWeight", "24"),
    vehicle(("V", 6, 0), "maximumLength", "16.5"),
    vehicle(("H", 3, 4), "maximumUnladenWeight", "3.5"),
    vehicle(("H", 2, 4), "maximumHeight", "2.3"),  # on a link that connecting links split
    vehicle(("H", 4, 2), "maximumTotalWeight", "18"),  # deleted with its road in COU1
    node_vehicle((7, 6), [("V", 6, 6), ("V", 7, 6)], "maximumHeight", "4.9"),
    # Under the flyover: the junction below the bridge, naming only the road that passes under
    # it. Fixed identifiers keep the random sequence (and every other feature) as it was.
    node_vehicle((3, 10), [("V", 2, 10), ("V", 3, 10)], "maximumHeight", "4.2",
                 toid="5000005228839101", life="2024-05-17", geom="LOCAL_ID_199001_5EB41D6E"),
]

turns_full = {
    "T1": turn([("H", 5, 2), ("V", 5, 3)], "No Turn"),
    "T2": turn([("V", 4, 6), ("H", 5, 6)], "No Turn", exemption="Buses"),
    "T3": turn([("H", 2, 1), ("V", 2, 2), ("H", 3, 2)], "No Turn"),
    "T4": turn([("V", 6, 3), ("H", 7, 3)], "Mandatory Turn"),
    "T5": turn([("H", 8, 7), ("V", 8, 8), ("H", 9, 8)], "Mandatory Turn"),
    "T6": turn([("H", 7, 2)], "One Way"),
    "T7": turn([("H", 2, 4), ("V", 2, 5)], "No Turn"),
    "T8": turn([("V", 1, 4), ("H", 2, 4), ("V", 2, 5)], "No Turn"),
    "T9": turn(["loop", ("H", 9, 2)], "No Turn"),
    "T10": turn([("H", 4, 6), ("V", 4, 7)], "No Turn"),  # its first link is deleted in COU1
    "T11": turn([("V", 8, 0), ("H", 8, 0)], "No Turn"),  # over tracks
    "T12": turn([("H", 1, 0), ("V", 1, 1)], "No Turn"),  # into a permanently closed link
    "T14": turn(["slip_off", ("rb", "rbW")], "Mandatory Turn"),
    "T15": turn([("H", 5, 1), ("H", 5, 2)], "No Turn"),  # U-turn ban onto a split link
    "T16": turn([("H", 6, 5), ("V", 6, 6)], "No Turn"),  # first link replaced in COU1
}

# ----------------------------------------------------------------------------- change-only updates

# COU1: a new cul-de-sac (two links), four replaced links, two deleted links.
nn1 = add_node("new1", pt(nodes[(9, 5)]["point"][0] + 20_000, nodes[(9, 5)]["point"][1] + 130_000))
nn2 = add_node("new2", pt(nn1["point"][0] + 110_000, nn1["point"][1] + 40_000))


def new_road(key, a, b, interior, **attrs):
    f = add_road(key, a, b, line(nodes[a]["point"], nodes[b]["point"], interior), toid=new_ids.take(),
                 reason="New", names=[("BRAMBLE WAY", None)], usrn=street_usrn("BRAMBLE WAY"), **attrs)
    f["lifespan"] = f"2026-{rng.randint(9, 11):02d}-{rng.randint(1, 28):02d}"
    road_order.remove(key)  # not part of the full supply
    return f


def replaced(key, reason, **changes):
    f = dict(roads[key])
    f.update(changes, reason=reason, lifespan="2026-" + f"{rng.randint(1, 9):02d}-{rng.randint(1, 28):02d}")
    return f


n1 = new_road("N1", (9, 5), "new1", 2)
n2 = new_road("N2", "new1", "new2", 1)
r2_pts = list(roads[("V", 7, 10)]["points"])
if len(r2_pts) > 2:
    x, y, _ = r2_pts[1]
    r2_pts[1] = pt(x + 4_000, y - 3_000)
else:
    r2_pts.insert(1, pt((r2_pts[0][0] + r2_pts[1][0]) / 2 + 4_000, (r2_pts[0][1] + r2_pts[1][1]) / 2))
cou1_roads = [
    ("insert", n1), ("insert", n2),
    ("replace", replaced(("H", 9, 7), "Modified Attributes", names=[("STATION HILL", None)])),
    ("replace", replaced(("V", 7, 10), "Modified Geometry", points=r2_pts, geom_id=geom_id())),
    ("replace", replaced(("H", 6, 5), "Modified Attributes", direction="inDirection")),
    ("replace", replaced(("V", 8, 10), "Modified Attributes", state="Open")),
]
cou1_road_deletes = [replaced(("H", 4, 6), "End Of Life"), replaced(("H", 4, 2), "End Of Life")]
cou1_vehicle = [vehicle(("H", 7, 8), "maximumWidth", "2.0")]
cou1_vehicle_deletes = [dict(vehicle_full[10], reason="End Of Life")]
turns_full_t1 = turns_full["T1"]
cou1_turns = [
    ("insert", turn([("V", 8, 5), "N1"], "No Turn")),  # T13, deleted again in COU2
    ("replace", dict(turns_full_t1, restriction="Mandatory Turn", reason="Modified Attributes")),
]
cou1_turn_deletes = [dict(turns_full["T2"], reason="End Of Life")]
cou1_ferries = [("replace", dict(vehicular_ferry, reason="Modified Geometry", geom_id=geom_id(),
                                  points=[vehicular_ferry["points"][0],
                                          pt(RIVER_X + 120_000, slip_w["point"][1] + 25_000, 0),
                                          pt(RIVER_X + 230_000, slip_w["point"][1] + 35_000, 0),
                                          vehicular_ferry["points"][-1]]))]

# COU2: Station Hill renamed again, the new cul-de-sac reworked (N1 replaced, N2 removed,
# N3 added), one more old link deleted, a height limit re-measured.
n3 = new_road("N3", "new1", (9, 6), 1)
cou2_roads = [
    ("replace", replaced(("H", 9, 7), "Modified Attributes", names=[("STATION APPROACH", None)])),
    ("replace", dict(n1, reason="Modified Geometry And Attributes", names=[("BRAMBLE RISE", None)],
                     lifespan="2026-09-14")),
    ("insert", n3),
]
cou2_road_deletes = [dict(n2, reason="End Of Life"), replaced(("H", 0, 10), "End Of Life")]
cou2_vehicle = [dict(vehicle(("V", 3, 8), "maximumHeight", "3.6"), toid=vehicle_full[1]["toid"],
                     reason="Modified Attributes")]
t13 = cou1_turns[0][1]
cou2_turns = [
    ("replace", dict(turns_full["T3"], links=turns_full["T3"]["links"][:2], reason="Modified Attributes")),
    ("insert", turn([("H", 9, 5), "N1"], "No Turn")),  # T17
]
cou2_turn_deletes = [dict(t13, reason="End Of Life"), dict(turns_full["T6"], reason="End Of Life")]

# A Roads order beside the RAMI order, covering the north-east of the town (junction rows 8 and
# 9, columns 5 on, and the new cul-de-sac): its road links are the RAMI order's there, and its
# updates are theirs. Nothing here draws on the random sequence.


def in_roads_order(f):
    def inside(key):
        return key in ("new1", "new2") or isinstance(key, tuple) and key[0] >= 8 and key[1] >= 5
    return inside(f["start_key"]) and inside(f["end_key"])


roads_full = [roads[k] for k in road_order if in_roads_order(roads[k])]
roads_cou = {folder: ([(op, f) for op, f in ops if in_roads_order(f)], [f for f in dels if in_roads_order(f)])
             for folder, ops, dels in [("COU1", cou1_roads, cou1_road_deletes),
                                       ("COU2", cou2_roads, cou2_road_deletes)]}

# COU2 of the Paths order: the park circuit renamed, and the footpath from the hub of block
# (3, 7) to its western street closed with its connecting link and connecting node (so that
# street is no longer split).
circuit = next(f for f in paths if f["names"] == [("THE CIRCUIT", None)])
closed_end = path_nodes[("end", 3, 7, "left")]["toid"]
closed_path = next(f for f in paths if f["end_node"] == closed_end)
closed_link = next(f for f in connecting_links if f["path_node"] == closed_end)
closed_node = connecting_nodes[(("V", 3, 7), 1)]
cou2_paths = [("replace", dict(circuit, names=[("PARK CIRCUIT", None)], reason="Modified Attributes",
                               lifespan="2026-11-20"))]
cou2_path_deletes = [dict(closed_path, reason="End Of Life")]
cou2_connecting_link_deletes = [dict(closed_link, reason="End Of Life")]
cou2_connecting_node_deletes = [dict(closed_node, reason="End Of Life")]

# ----------------------------------------------------------------------------- speed tables

SPEED_BASE = {"Motorway": 96, "A Road Primary": 52, "A Road": 46, "B Road Primary": 42, "B Road": 38,
              "Minor Road": 36, "Local Road": 31, "Local Access Road": 24, "Secondary Access Road": 20,
              "Restricted Local Access Road": 17, "Restricted Secondary Access Road": 14}
BAND_FACTORS = [0.74, 0.70, 0.88, 0.97, 1.08, 0.93]  # PeakAM, PeakPM, OffPeak, Evening, Night, Weekend
BAND_NAMES = ["PeakAM0709MonFri", "PeakPM1619MonFri", "OffPeak1016MonFri", "EveningSpeed1923EveryDay",
              "NightTime0004EveryDay", "Weekend0719"]
LIMITS = {"Motorway": 70, "A Road Primary": 40, "A Road": 50, "B Road Primary": 40, "B Road": 30,
          "Minor Road": 60, "Local Road": 30}


def speed_text(value):
    return f"{value:.0f}" if rng.random() < 0.25 else f"{value:.1f}"


def average_speed_rows():
    header = ["RoadLinkId", "RoadLinkLength", "Directionality", "Confidence"]
    for band in BAND_NAMES:
        header += [f"{band}_A", f"{band}_B"]
    rows = [",".join(header)]
    for key in sorted(road_order, key=lambda k: roads[k]["toid"]):
        f = roads[key]
        if f["form"] == "Track" or f["state"] != "Open" and key != ("V", 8, 10):
            continue
        base = SPEED_BASE[f["hierarchy"]] * rng.uniform(0.85, 1.1)
        one_way = f["direction"] != "bothDirections"
        cells = [f"osgb{f['toid']}", f"{hg.length_2d(f['points']):.1f}", hg.DIRECTION_TITLES[f["direction"]],
                 f"{rng.choice([0.6, 0.7, 0.8, 0.9, 1])}"]
        for factor in BAND_FACTORS:
            a = base * factor * rng.uniform(0.95, 1.05)
            cells.append(speed_text(a))
            cells.append("" if one_way else speed_text(a * rng.uniform(0.9, 1.1)))
        rows.append(",".join(cells))
    return rows


def speed_limits():
    """(road link, limit in mph) in TOID order; tracks, the car park and the busway have none."""
    limits = []
    for key in sorted(road_order, key=lambda k: roads[k]["toid"]):
        f = roads[key]
        if f["form"] in ("Track", "Enclosed Traffic Area", "Guided Busway"):
            continue
        limits.append((f, LIMITS.get(f["hierarchy"], 20 if f["hierarchy"].startswith("Restricted") else 30)))
    return limits


# British National Grid in the ESRI form of a .prj file.
BNG_PRJ = ('PROJCS["British_National_Grid",GEOGCS["GCS_OSGB_1936",DATUM["D_OSGB_1936",'
           'SPHEROID["Airy_1849",6377563.396,299.3249646]],PRIMEM["Greenwich",0.0],'
           'UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],'
           'PARAMETER["False_Easting",400000.0],PARAMETER["False_Northing",-100000.0],'
           'PARAMETER["Central_Meridian",-2.0],PARAMETER["Scale_Factor",0.9996012717],'
           'PARAMETER["Latitude_Of_Origin",49.0],UNIT["Meter",1.0]]')


def write_speed_limit_shapefile(folder, name, limits, date=(2026, 10, 1)):
    """The speed limits as delivered: a PolyLineZ shapefile (.shp, .shx, .dbf, .prj), one record
    per road link with its geometry in metres (measures unused: 0) and the attributes
    Os_link_id (C 20) and Speed (N 4, mph)."""
    import struct

    def box(values):
        return min(values), max(values)

    records = []
    for f, _ in limits:
        xs = [x / 1000 for x, _, _ in f["points"]]
        ys = [y / 1000 for _, y, _ in f["points"]]
        zs = [z / 1000 for _, _, z in f["points"]]
        n = len(xs)
        (x0, x1), (y0, y1), (z0, z1) = box(xs), box(ys), box(zs)
        content = struct.pack("<i4d2ii", 13, x0, y0, x1, y1, 1, n, 0)
        content += b"".join(struct.pack("<2d", x, y) for x, y in zip(xs, ys))
        content += struct.pack(f"<2d{n}d", z0, z1, *zs) + struct.pack(f"<2d{n}d", 0.0, 0.0, *([0.0] * n))
        records.append(((x0, y0, x1, y1, z0, z1), content))

    def header(length_bytes):
        xs0, ys0, xs1, ys1, zs0, zs1 = (min(r[0][0] for r in records), min(r[0][1] for r in records),
                                        max(r[0][2] for r in records), max(r[0][3] for r in records),
                                        min(r[0][4] for r in records), max(r[0][5] for r in records))
        return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2)
                + struct.pack("<2i8d", 1000, 13, xs0, ys0, xs1, ys1, zs0, zs1, 0.0, 0.0))

    shp, shx, offset = [], [], 100
    for number, (_, content) in enumerate(records, 1):
        shx.append(struct.pack(">2i", offset // 2, len(content) // 2))
        shp.append(struct.pack(">2i", number, len(content) // 2) + content)
        offset += 8 + len(content)
    base = os.path.join(folder, name)
    with open(base + ".shp", "wb") as out:
        out.write(header(offset) + b"".join(shp))
    with open(base + ".shx", "wb") as out:
        out.write(header(100 + 8 * len(records)) + b"".join(shx))

    fields = [(b"Os_link_id", b"C", 20), (b"Speed", b"N", 4)]
    record_length = 1 + sum(width for _, _, width in fields)
    dbf = struct.pack("<B3BIHH17xB2x", 3, date[0] - 1900, date[1], date[2], len(limits),
                      32 + 32 * len(fields) + 1, record_length, 0x57)
    for field, kind, width in fields:
        dbf += struct.pack("<11sc4xBB14x", field, kind, width, 0)
    dbf += b"\x0d"
    for f, limit in limits:
        dbf += b" " + f"osgb{f['toid']}".ljust(20).encode("ascii") + f"{limit}".rjust(4).encode("ascii")
    with open(base + ".dbf", "wb") as out:
        out.write(dbf + b"\x1a")
    with open(base + ".prj", "w", encoding="ascii", newline="") as out:
        out.write(BNG_PRJ)


# ----------------------------------------------------------------------------- writing


def write_volumes(folder, name, root, items, render, per_volume, date="2026-10-01"):
    """items: list of (operation, feature); one file per `per_volume` features."""
    count = max(1, math.ceil(len(items) / per_volume))
    for v in range(count):
        chunk = items[v * per_volume:(v + 1) * per_volume]
        path = os.path.join(folder, f"{name}_{v + 1:03d}.gml.gz")
        hg.write_gml_gz(path, root, [hg.container(op, render(f)) for op, f in chunk], date)


def node_features(items):
    return sorted(({"toid": n["toid"], "lifespan": lifespan(), "geom_id": geom_id(), "point": n["point"],
                    "reason": "New", "form": "junction"} for n in items), key=lambda f: f["toid"])


def full(features):
    return [("featureMember", f) for f in features]


ROLES = [
    ("A road, trunk, dual carriageway", ("H", 5, 5)),
    ("A road link split at one vertex (two pieces)", ("H", 5, 2)),
    ("link met twice at different vertices (three pieces)", ("H", 2, 4)),
    ("link met twice at the same vertex (two pieces)", ("H", 6, 2)),
    ("connecting node at a link end (no split)", ("H", 2, 1)),
    ("closed loop Rowan Close", "loop"),
    ("closed car park loop with a split point", "car_park"),
    ("flyover, end grade 1", ("H", 3, 9)),
    ("flyover, start grade 1", ("H", 3, 10)),
    ("motorway", ("mw", "mw1")),
    ("motorway slip road", "slip_off"),
    ("roundabout arc", ("rb", "rbW")),
    ("layby", "layby"),
    ("guided busway (Prospective)", "busway"),
    ("track", ("V", 8, 0)),
    ("Under Construction, opened in COU1", ("V", 8, 10)),
    ("Temporarily Closed", ("H", 4, 1)),
    ("Permanently Closed", ("V", 1, 1)),
    ("one-way against digitising", ("V", 3, 5)),
    ("Welsh name last", ("V", 4, 2)),
    ("heights 4.4 and 3.9, re-measured 3.6 in COU2", ("V", 3, 8)),
    ("width 2.1", ("H", 6, 1)),
    ("total weight 7.5", ("V", 4, 9)),
    ("single 10 and double axle 18", ("H", 1, 7)),
    ("triple axle 24", ("H", 8, 3)),
    ("length 16.5", ("V", 6, 0)),
    ("unladen weight 3.5 (not a written kind)", ("H", 3, 4)),
    ("width 2.0 inserted in COU1", ("H", 7, 8)),
    ("renamed in COU1 and again in COU2", ("H", 9, 7)),
    ("geometry modified in COU1", ("V", 7, 10)),
    ("made one-way in COU1", ("H", 6, 5)),
    ("deleted in COU1 (named by a turn restriction)", ("H", 4, 6)),
    ("deleted in COU1 with its weight limit", ("H", 4, 2)),
    ("deleted in COU2", ("H", 0, 10)),
    ("inserted in COU1, replaced in COU2", "N1"),
    ("inserted in COU1, deleted in COU2", "N2"),
    ("inserted in COU2", "N3"),
    ("under the flyover: height 4.2 at the road node below the bridge", ("V", 2, 10)),
    ("under the flyover: height 4.2 at the road node below the bridge", ("V", 3, 10)),
    ("in the Roads order too (renamed in COU1 and COU2 of both themes)", ("H", 9, 7)),
    ("no longer split: its connecting link is deleted in COU2", ("V", 3, 7)),
]


def print_roles():
    for text, key in ROLES:
        print(f"  {roads[key]['toid']}  {text}")
    print(f"  {vehicular_ferry['toid']}  vehicular ferry (geometry replaced in COU1)")
    print(f"  {foot_ferry['toid']}  foot ferry")
    print(f"  {circuit['toid']}  park circuit path, renamed in COU2")
    print(f"  {closed_path['toid']}  path deleted in COU2 with connecting link {closed_link['toid']}"
          f" and connecting node {closed_node['toid']}")
    print(f"  {len(roads_full)} road links in the Roads order, for example {roads_full[0]['toid']}")
    for name, t in turns_full.items():
        print(f"  {t['toid']}  turn restriction {name}: {t['restriction']} over {len(t['links'])} links")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    out = args[0] if args else os.path.join(here, "..", "samples")
    out = os.path.abspath(out)
    for entry in os.listdir(out) if os.path.isdir(out) else []:
        path = os.path.join(out, entry)
        if entry.startswith("COU") and os.path.isdir(path):
            shutil.rmtree(path)
        elif entry.startswith("Highways_"):
            os.remove(path)
    os.makedirs(out, exist_ok=True)
    fc, tr = "FeatureCollection", "Transaction"
    by_toid = sorted((roads[k] for k in road_order), key=lambda f: f["toid"])  # non-geographic volumes

    write_volumes(out, "Highways_Rrami_RoadLink_FULL", fc, full(by_toid), hg.road_link, 150)
    write_volumes(out, "Highways_Roads_RoadLink_FULL", fc,
                  full(sorted(roads_full, key=lambda f: f["toid"])), hg.road_link, 1000)
    write_volumes(out, "Highways_Rrami_RoadNode_FULL", fc,
                  full(node_features(n for k, n in nodes.items() if k not in ("new1", "new2"))),
                  lambda f: hg.node(f, "RoadNode"), 1000)
    write_volumes(out, "Highways_Rrami_FerryLink_FULL", fc, full([vehicular_ferry]), hg.ferry_link, 1000)
    write_volumes(out, "Highways_Rrami_RestrictionForVehicles_FULL", fc, full(vehicle_full),
                  hg.vehicle_restriction, 1000)
    write_volumes(out, "Highways_Rrami_TurnRestriction_FULL", fc, full(turns_full.values()),
                  hg.turn_restriction, 1000)
    write_volumes(out, "Highways_Paths_PathLink_FULL", fc, full(sorted(paths, key=lambda f: f["toid"])),
                  hg.path_link, 1000)
    write_volumes(out, "Highways_Paths_PathNode_FULL", fc, full(node_features(path_nodes.values())),
                  lambda f: hg.node(f, "PathNode"), 1000)
    write_volumes(out, "Highways_Paths_ConnectingLink_FULL", fc, full(connecting_links), hg.connecting_link, 1000)
    write_volumes(out, "Highways_Paths_ConnectingNode_FULL", fc,
                  full(sorted(connecting_nodes.values(), key=lambda f: f["toid"])), hg.connecting_node, 1000)
    write_volumes(out, "Highways_Paths_FerryLink_FULL", fc, full([foot_ferry]), hg.ferry_link, 1000)

    for folder, road_ops, road_dels, veh, veh_dels, turn_ops, turn_dels, ferry_ops in [
        ("COU1", cou1_roads, cou1_road_deletes, cou1_vehicle, cou1_vehicle_deletes, cou1_turns,
         cou1_turn_deletes, cou1_ferries),
        ("COU2", cou2_roads, cou2_road_deletes, cou2_vehicle, [], cou2_turns, cou2_turn_deletes, []),
    ]:
        d = os.path.join(out, folder)
        date = "2026-11-01" if folder == "COU1" else "2026-12-01"
        op = "insert" if folder == "COU1" else "replace"
        files = [
            ("Highways_Rrami_RoadLink_COU", road_ops, hg.road_link),
            ("Highways_Rrami_RoadLink_COU_Delete", [("delete", f) for f in road_dels], hg.road_link),
            ("Highways_Rrami_RestrictionForVehicles_COU", [(op, f) for f in veh], hg.vehicle_restriction),
            ("Highways_Rrami_RestrictionForVehicles_COU_Delete", [("delete", f) for f in veh_dels],
             hg.vehicle_restriction),
            ("Highways_Rrami_TurnRestriction_COU", turn_ops, hg.turn_restriction),
            ("Highways_Rrami_TurnRestriction_COU_Delete", [("delete", f) for f in turn_dels], hg.turn_restriction),
            ("Highways_Rrami_FerryLink_COU", ferry_ops, hg.ferry_link),
        ]
        roads_ops, roads_dels = roads_cou[folder]  # the Roads order's share of the same updates
        files += [
            ("Highways_Roads_RoadLink_COU", roads_ops, hg.road_link),
            ("Highways_Roads_RoadLink_COU_Delete", [("delete", f) for f in roads_dels], hg.road_link),
        ]
        if folder == "COU2":
            files += [
                ("Highways_Paths_PathLink_COU", cou2_paths, hg.path_link),
                ("Highways_Paths_PathLink_COU_Delete", [("delete", f) for f in cou2_path_deletes],
                 hg.path_link),
                ("Highways_Paths_ConnectingLink_COU_Delete",
                 [("delete", f) for f in cou2_connecting_link_deletes], hg.connecting_link),
                ("Highways_Paths_ConnectingNode_COU_Delete",
                 [("delete", f) for f in cou2_connecting_node_deletes], hg.connecting_node),
            ]
        for name, items, render in files:
            if items:
                write_volumes(d, name, tr, items, render, 1000, date)

    for name, rows in [("Highways_AverageSpeed_GB.csv", average_speed_rows())]:
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="") as f:
            f.write("".join(row + "\r\n" for row in rows))
    write_speed_limit_shapefile(out, "Highways_SpeedLimits_GB", speed_limits())
    if "--list" in sys.argv:
        print_roles()
    print(f"make_sample_data: {len(road_order)} road links, {len(paths)} path links, "
          f"{len(connecting_links)} connecting links, 2 ferry links written to {out}")


if __name__ == "__main__":
    main()
