#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the OS NGD Transport form of a Highways supply folder.

Usage: tools/make_ngd_data.py SUPPLY OUT [--csv] [--no-cyclefacility]

SUPPLY is a folder as hexmoor reads it: the *.gml.gz volumes of the Roads, RAMI and Paths
orders, change-only updates in COU1, COU2, ... and the two speed tables
(Highways_AverageSpeed_GB.csv; the speed limits as Highways_SpeedLimits_GB.csv or as the
delivered shapefile with the fields Os_link_id and Speed). OUT receives one file per table:

  trn_ntwk_roadlink, trn_ntwk_roadnode, trn_ntwk_pathlink, trn_ntwk_connectinglink,
  trn_ntwk_connectingnode, trn_ntwk_ferrylink, trn_rami_restriction (with its network
  references trn_rami_restriction_restrictntwkref), trn_rami_averageandindicativespeed

as GeoPackage (<table>.gpkg, one layer named like the table; the network references are an
attribute table of trn_rami_restriction.gpkg) or, with --csv, as CSV with WKT geometry
(<table>.csv, the references in trn_rami_restriction_restrictntwkref.csv). Every change
folder COUn of SUPPLY becomes OUT/COUn, always CSV, with a changetype per row: New and
Modified ... for the features of the COU files, End Of Life for those of the Delete files.
A table without features is not written.

Identifiers: toid is the Highways gml:id ("osgb4000000025306144"); osid is the UUID 5 of that
gml:id in a fixed namespace, so the same input always gives the same osids and every
reference (road link nodes, connecting node road link, restriction references, speeds) is
the osid of the feature it names. Column names are those of OS's table definitions; a column
the Highways feature has no value for is NULL. --no-cyclefacility leaves out the
cyclefacility columns, as the current road link schema (version 5) does.

COU1 also carries a stale edit: the first road link that COU1 modifies and no later update
touches appears a second time, after its real row, renamed and available from an hour
earlier. A reader that lets the last row of a file win instead of the latest
versionavailablefromdate writes the wrong name.

Files are read with iterparse, one feature at a time (the tree is cleared after each), and
rows are inserted with executemany in one transaction per table: a supply is never held in
memory, only the speed tables (by road link) and the geometries of the road links that
restrictions name.
"""

import argparse
import csv
import gzip
import hashlib
import os
import re
import sqlite3
import struct
import sys
import uuid
import xml.etree.ElementTree as ET

# ---- names of the GML

GML = "{http://www.opengis.net/gml/3.2}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"
XLINK_TITLE = "{http://www.w3.org/1999/xlink}title"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
OS = "{http://namespaces.os.uk/product/1.0}"
RAM = "{http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.1}"
NET = "{http://inspire.ec.europa.eu/schemas/net/4.0}"
TN = "{http://inspire.ec.europa.eu/schemas/tn/4.0}"
GML_ID = GML + "id"
POS_LIST = GML + "posList"
POS = GML + "pos"
CONTAINERS = {OS + "featureMember": "featureMember", OS + "insert": "insert", OS + "replace": "replace",
              OS + "delete": "delete"}

# Namespace of the osids: uuid5(OSID_NAMESPACE, gml:id).
OSID_NAMESPACE = uuid.UUID("5d0c3a9e-6f1b-4b7e-9a51-2f4c8e0d7a13")
OSID_PREFIX = OSID_NAMESPACE.bytes

# ---- what the NGD tables look like

THEME = "Transport"
FULL_SUPPLY_DATE = "2026-10-01"
DIRECTIONS = {"both directions": "Both Directions", "in direction": "In Direction",
              "in opposite direction": "In Opposite Direction"}
CHANGE_TYPES = ("New", "Modified Attributes", "Modified Geometry", "Modified Geometry And Attributes")
SPEED_BANDS = ("mf4to7", "mf7to9", "mf9to12", "mf12to14", "mf14to16", "mf16to19", "mf19to22", "mf22to4",
               "ss4to7", "ss7to10", "ss10to14", "ss14to19", "ss19to22", "ss22to4")
# The time band of the Highways average speed file that fills each NGD band (the Highways
# file has six bands; NGD fourteen). Mapped by the header's column names, not positions.
HIGHWAYS_BAND_OF = {
    "mf4to7": "NightTime0004EveryDay", "mf7to9": "PeakAM0709MonFri", "mf9to12": "OffPeak1016MonFri",
    "mf12to14": "OffPeak1016MonFri", "mf14to16": "OffPeak1016MonFri", "mf16to19": "PeakPM1619MonFri",
    "mf19to22": "EveningSpeed1923EveryDay", "mf22to4": "NightTime0004EveryDay",
    "ss4to7": "NightTime0004EveryDay", "ss7to10": "Weekend0719", "ss10to14": "Weekend0719",
    "ss14to19": "Weekend0719", "ss19to22": "EveningSpeed1923EveryDay", "ss22to4": "NightTime0004EveryDay",
}
KM_PER_MILE = 1.609344
AVERAGE_SPEED_FILE = "Highways_AverageSpeed_GB.csv"
SPEED_LIMIT_FILE = "Highways_SpeedLimits_GB.csv"

HEAD = [("osid", "TEXT"), ("toid", "TEXT"), ("versiondate", "DATE"), ("versionavailablefromdate", "DATETIME"),
        ("versionavailabletodate", "DATETIME"), ("changetype", "TEXT"), ("geometry", None), ("theme", "TEXT"),
        ("description", "TEXT")]


def road_link_columns(cycle):
    return HEAD + [
        ("roadclassification", "TEXT"), ("routehierarchy", "TEXT"), ("trunkroad", "BOOLEAN"),
        ("primaryroute", "BOOLEAN"), ("roadclassificationnumber", "TEXT"),
        ("name1_text", "TEXT"), ("name1_language", "TEXT"), ("name2_text", "TEXT"), ("name2_language", "TEXT"),
        ("alternatename1_text", "TEXT"), ("alternatename1_language", "TEXT"),
        ("alternatename2_text", "TEXT"), ("alternatename2_language", "TEXT"),
        ("operationalstate", "TEXT"), ("directionality", "TEXT")] + (
        [("cyclefacility", "TEXT")] if cycle else []) + [
        ("roadstructure", "TEXT"), ("elevationgain_indirection", "REAL"),
        ("elevationgain_againstdirection", "REAL"), ("startnode", "TEXT"), ("startgradeseparation", "INTEGER"),
        ("endnode", "TEXT"), ("endgradeseparation", "INTEGER")]


def path_link_columns(cycle):
    return HEAD + [
        ("pathname1_text", "TEXT"), ("pathname1_language", "TEXT"), ("pathname2_text", "TEXT"),
        ("pathname2_language", "TEXT"), ("surfacetype", "TEXT")] + (
        [("cyclefacility", "TEXT")] if cycle else []) + [
        ("startnode", "TEXT"), ("startgradeseparation", "INTEGER"), ("endnode", "TEXT"),
        ("endgradeseparation", "INTEGER")]


CONNECTING_LINK_COLUMNS = HEAD + [("connectingnodeid", "TEXT"), ("pathnodeid", "TEXT")]
CONNECTING_NODE_COLUMNS = HEAD + [("roadlinkid", "TEXT")]
ROAD_NODE_COLUMNS = HEAD + [("formofroadnode", "TEXT")]
FERRY_LINK_COLUMNS = HEAD + [("fictitious", "BOOLEAN"), ("vehicularferry", "BOOLEAN"), ("routeoperator", "TEXT"),
                             ("startnode", "TEXT"), ("endnode", "TEXT")]
RESTRICTION_COLUMNS = HEAD + [
    ("restriction", "TEXT"), ("trafficsign1", "TEXT"), ("trafficsign2", "TEXT"), ("structure", "TEXT"),
    ("inclusion", "TEXT"), ("exemption", "TEXT"), ("timeinterval", "TEXT"),
    ("measure1_value", "REAL"), ("measure1_unitofmeasure", "TEXT"), ("measure1_sourceofmeasure", "TEXT"),
    ("measure2_value", "REAL"), ("measure2_unitofmeasure", "TEXT"), ("measure2_sourceofmeasure", "TEXT"),
    ("atpositionxcoordinate", "REAL"), ("atpositionycoordinate", "REAL")]
REFERENCE_COLUMNS = [("restrictionid", "TEXT"), ("restrictionversiondate", "DATE"), ("networkreferenceid", "TEXT"),
                     ("networkfeaturetype", "TEXT"), ("roadlinkdirection", "TEXT"), ("roadlinksequence", "INTEGER")]
SPEED_COLUMNS = [c for c in HEAD if c[0] != "toid"] + [
    ("indicativespeedlimit_mph", "INTEGER"), ("indicativespeedlimit_kph", "INTEGER")] + [
    (f"averagespeed_{band}{what}", kind) for band in SPEED_BANDS
    for what, kind in (("indirection_kph", "REAL"), ("againstdirection_kph", "REAL"), ("capturemethod", "TEXT"))]

NAME1 = [c for c, _ in road_link_columns(True)].index("name1_text")
NAME2 = [c for c, _ in road_link_columns(True)].index("name2_text")

ROAD_LINKS, ROAD_NODES, PATH_LINKS = "trn_ntwk_roadlink", "trn_ntwk_roadnode", "trn_ntwk_pathlink"
CONNECTING_LINKS, CONNECTING_NODES = "trn_ntwk_connectinglink", "trn_ntwk_connectingnode"
FERRY_LINKS, RESTRICTIONS = "trn_ntwk_ferrylink", "trn_rami_restriction"
REFERENCES, SPEEDS = "trn_rami_restriction_restrictntwkref", "trn_rami_averageandindicativespeed"

# Highways feature type token -> (table, geometry type, srs)
LINK_KINDS = {
    "RoadLink": (ROAD_LINKS, "LINESTRING", 7405), "RoadNode": (ROAD_NODES, "POINT", 7405),
    "PathLink": (PATH_LINKS, "LINESTRING", 7405), "ConnectingLink": (CONNECTING_LINKS, "LINESTRING", 7405),
    "ConnectingNode": (CONNECTING_NODES, "POINT", 7405), "FerryLink": (FERRY_LINKS, "LINESTRING", 7405),
}
RESTRICTION_KINDS = ("TurnRestriction", "RestrictionForVehicles")


class GeneratorError(Exception):
    pass


def osid(gml_id):
    """str(uuid.uuid5(OSID_NAMESPACE, gml_id)), without the UUID object (millions of calls)."""
    digest = bytearray(hashlib.sha1(OSID_PREFIX + gml_id.encode("utf-8")).digest()[:16])
    digest[6] = (digest[6] & 0x0F) | 0x50
    digest[8] = (digest[8] & 0x3F) | 0x80
    h = digest.hex()
    return f"{h[:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:]}"


def node_osid(gml_id):
    """osid of a node: nodes are named by several links, so their osids are kept a while."""
    value = NODE_OSIDS.get(gml_id)
    if value is None:
        if len(NODE_OSIDS) >= 200_000:
            NODE_OSIDS.clear()
        value = NODE_OSIDS[gml_id] = osid(gml_id)
    return value


NODE_OSIDS = {}


def href_id(element):
    """The gml:id an xlink:href names ("#osgb..." -> "osgb..."), or None."""
    if element is None:
        return None
    href = element.get(XLINK_HREF) or ""
    return href[1:] if href.startswith("#") else (href or None)


def timestamp(date):
    return f"{date}T00:00:00.000Z"


def title_case(text):
    return " ".join(word[:1].upper() + word[1:] for word in text.split(" "))


# ---- geometry: lists of coordinate texts as the GML writes them, so the CSV repeats them
# to the digit and the GeoPackage stores the same doubles a reader parses from them.

class Geometry:
    __slots__ = ("kind", "dims", "parts")

    def __init__(self, kind, dims, parts):
        self.kind = kind    # LINESTRING, POINT or MULTILINESTRING
        self.dims = dims    # 2 or 3
        self.parts = parts  # list of coordinate text lists (one part unless MULTILINESTRING)

    def wkt(self):
        z = " Z" if self.dims == 3 else ""
        d = self.dims

        def ring(tokens):
            return ", ".join(" ".join(tokens[i:i + d]) for i in range(0, len(tokens), d))

        if self.kind == "MULTILINESTRING":
            if not self.parts:
                return "MULTILINESTRING EMPTY"
            return f"MULTILINESTRING{z} (" + ", ".join(f"({ring(p)})" for p in self.parts) + ")"
        return f"{self.kind}{z} ({ring(self.parts[0])})"

    def gpkg(self, srs):
        """GeoPackage geometry blob (header with an x/y envelope, then ISO WKB, little-endian)
        and the envelope (min x, min y, max x, max y; None for a point or an empty geometry)."""
        d = self.dims
        zcode = 1000 if d == 3 else 0
        values = [[float(t) for t in part] for part in self.parts]
        if self.kind == "POINT":
            head = struct.pack("<2sBBi", b"GP", 0, 0x01, srs)  # no envelope
            x, y = values[0][0], values[0][1]
            return head + struct.pack("<BI", 1, 1 + zcode) + struct.pack(f"<{d}d", *values[0]), (x, y, x, y)
        flat = [v for part in values for v in part]
        if not flat:
            head = struct.pack("<2sBBi", b"GP", 0, 0x11, srs)  # empty, no envelope
            return head + struct.pack("<BII", 1, 5 + zcode, 0), None
        if len(values) == 1:
            xs, ys = flat[0::d], flat[1::d]
        else:
            xs = [v for part in values for v in part[0::d]]
            ys = [v for part in values for v in part[1::d]]
        envelope = (min(xs), min(ys), max(xs), max(ys))
        head = struct.pack("<2sBBi4d", b"GP", 0, 0x03, srs, envelope[0], envelope[2], envelope[1], envelope[3])

        def line(part):
            return struct.pack("<BII", 1, 2 + zcode, len(part) // d) + struct.pack(f"<{len(part)}d", *part)

        if self.kind == "LINESTRING":
            return head + line(values[0]), envelope
        return head + struct.pack("<BII", 1, 5 + zcode, len(values)) + b"".join(line(p) for p in values), envelope


def read_geometry(element, kind, where):
    """The Geometry of the gml:posList or gml:pos below element (a property element)."""
    tag = POS if kind == "POINT" else POS_LIST
    coords = element.find(".//" + tag)
    if coords is None or not (coords.text or "").strip():
        raise GeneratorError(f"{where}: no {tag.split('}')[1]} in {element.tag.split('}')[1]}")
    dims = int(coords.get("srsDimension") or (len(coords.text.split()) if kind == "POINT" else 3))
    tokens = coords.text.split()
    if len(tokens) % dims or (kind == "LINESTRING" and len(tokens) < 2 * dims):
        raise GeneratorError(f"{where}: {len(tokens)} coordinates do not make {dims}-D points")
    return Geometry(kind, dims, [tokens])


# ---- the output tables

SRS_DEFINITIONS = {
    27700: ("OSGB36 / British National Grid",
            'PROJCS["OSGB36 / British National Grid",GEOGCS["OSGB36",DATUM["Ordnance_Survey_of_Great_Britain_1936",'
            'SPHEROID["Airy 1830",6377563.396,299.3249646,AUTHORITY["EPSG","7001"]],AUTHORITY["EPSG","6277"]],'
            'PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,'
            'AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4277"]],PROJECTION["Transverse_Mercator"],'
            'PARAMETER["latitude_of_origin",49],PARAMETER["central_meridian",-2],'
            'PARAMETER["scale_factor",0.9996012717],PARAMETER["false_easting",400000],'
            'PARAMETER["false_northing",-100000],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],'
            'AXIS["Northing",NORTH],AUTHORITY["EPSG","27700"]]'),
}
SRS_DEFINITIONS[7405] = (
    "OSGB36 / British National Grid + ODN height",
    'COMPD_CS["OSGB36 / British National Grid + ODN height",' + SRS_DEFINITIONS[27700][1] +
    ',VERT_CS["ODN height",VERT_DATUM["Ordnance Datum Newlyn",2005,AUTHORITY["EPSG","5101"]],'
    'UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG","5701"]],'
    'AUTHORITY["EPSG","7405"]]')
LAST_CHANGE = timestamp(FULL_SUPPLY_DATE)
BATCH = 5000


class GeoPackage:
    """A GeoPackage 1.2 file written with SQLite alone: the required metadata tables, one
    feature (or attribute) table per add_table, geometry blobs with an x/y envelope."""

    def __init__(self, path):
        if os.path.exists(path):
            os.remove(path)
        self.db = sqlite3.connect(path, isolation_level=None)
        self.db.execute("PRAGMA page_size = 1024")  # small files for small tables
        self.db.execute("PRAGMA application_id = 1196444487")  # 'GPKG'
        self.db.execute("PRAGMA user_version = 10200")
        self.db.execute("PRAGMA journal_mode = OFF")
        self.db.execute("PRAGMA synchronous = OFF")
        self.db.execute("BEGIN")
        self.db.execute(
            "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER NOT NULL PRIMARY KEY,"
            " organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL,"
            " definition TEXT NOT NULL, description TEXT)")
        self.db.execute(
            "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL,"
            " identifier TEXT UNIQUE, description TEXT DEFAULT '', last_change DATETIME NOT NULL"
            " DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), min_x DOUBLE, min_y DOUBLE, max_x DOUBLE,"
            " max_y DOUBLE, srs_id INTEGER,"
            " CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id))")
        self.db.execute(
            "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL,"
            " geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL,"
            " CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name),"
            " CONSTRAINT uk_gc_table_name UNIQUE (table_name),"
            " CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),"
            " CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id))")
        rows = [("Undefined cartesian SRS", -1, "NONE", -1, "undefined",
                 "undefined cartesian coordinate reference system"),
                ("Undefined geographic SRS", 0, "NONE", 0, "undefined",
                 "undefined geographic coordinate reference system"),
                ("WGS 84 geodetic", 4326, "EPSG", 4326,
                 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],'
                 'AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],'
                 'UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Latitude",NORTH],'
                 'AXIS["Longitude",EAST],AUTHORITY["EPSG","4326"]]',
                 "longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid")]
        rows += [(name, srs, "EPSG", srs, wkt, None) for srs, (name, wkt) in sorted(SRS_DEFINITIONS.items())]
        self.db.executemany("INSERT INTO gpkg_spatial_ref_sys VALUES (?,?,?,?,?,?)", rows)
        self.tables = {}

    def add_table(self, name, columns, geometry=None):
        """columns: (name, type) pairs, the geometry column with type None; geometry:
        (type name, srs) for a feature table, None for an attribute table."""
        fields = ["fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"]
        for column, kind in columns:
            fields.append(f'"{column}" {geometry[0] if kind is None else kind}')
        self.db.execute(f'CREATE TABLE "{name}" ({", ".join(fields)})')
        data_type = "features" if geometry else "attributes"
        self.db.execute("INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change,"
                        " srs_id) VALUES (?,?,?,?,?,?)",
                        (name, data_type, name, "", LAST_CHANGE, geometry[1] if geometry else None))
        if geometry:
            self.db.execute("INSERT INTO gpkg_geometry_columns VALUES (?,?,?,?,?,0)",
                            (name, "geometry", geometry[0], geometry[1], geometry[2]))
        names = ", ".join(f'"{c}"' for c, _ in columns)
        sql = f'INSERT INTO "{name}" ({names}) VALUES ({", ".join("?" * len(columns))})'
        geometry_at = next((i for i, (_, kind) in enumerate(columns) if kind is None), None)
        self.tables[name] = [sql, geometry_at, geometry[1] if geometry else None, [], None, 0]

    def write(self, name, row):
        table = self.tables[name]
        at = table[1]
        if at is not None:
            row = list(row)
            row[at], extent = row[at].gpkg(table[2])
            if extent:
                e = table[4]
                table[4] = extent if e is None else (min(e[0], extent[0]), min(e[1], extent[1]),
                                                     max(e[2], extent[2]), max(e[3], extent[3]))
        # sqlite3 stores booleans as the integers 0 and 1.
        table[3].append(row)
        table[5] += 1
        if len(table[3]) >= BATCH:
            self.db.executemany(table[0], table[3])
            table[3].clear()

    def count(self, name):
        return self.tables[name][5]

    def close(self):
        for name, table in self.tables.items():
            if table[3]:
                self.db.executemany(table[0], table[3])
            if table[4]:
                self.db.execute("UPDATE gpkg_contents SET min_x=?, min_y=?, max_x=?, max_y=? WHERE table_name=?",
                                (*table[4], name))
        self.db.execute("COMMIT")
        self.db.close()


def csv_text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, Geometry):
        return value.wkt()
    return str(value)


class CsvTable:
    def __init__(self, path, columns):
        self.file = open(path, "w", newline="", encoding="utf-8")
        self.writer = csv.writer(self.file)
        self.writer.writerow([c for c, _ in columns])
        self.rows = 0

    def write(self, row):
        self.writer.writerow([csv_text(v) for v in row])
        self.rows += 1

    def close(self):
        self.file.close()


class Output:
    """The tables of one folder: GeoPackage files or CSV files, opened on their first row."""

    def __init__(self, folder, as_csv, cycle):
        self.folder = folder
        self.as_csv = as_csv
        self.cycle = cycle
        self.open = {}  # table -> CsvTable or GeoPackage
        self.counts = {}
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name.startswith(("trn_ntwk_", "trn_rami_")) and name.endswith((".gpkg", ".csv")):
                os.remove(os.path.join(folder, name))

    def columns(self, table):
        return {ROAD_LINKS: road_link_columns(self.cycle), PATH_LINKS: path_link_columns(self.cycle),
                ROAD_NODES: ROAD_NODE_COLUMNS, CONNECTING_LINKS: CONNECTING_LINK_COLUMNS,
                CONNECTING_NODES: CONNECTING_NODE_COLUMNS, FERRY_LINKS: FERRY_LINK_COLUMNS,
                RESTRICTIONS: RESTRICTION_COLUMNS, REFERENCES: REFERENCE_COLUMNS, SPEEDS: SPEED_COLUMNS}[table]

    def geometry(self, table):
        if table == REFERENCES:
            return None
        if table == RESTRICTIONS:
            return ("MULTILINESTRING", 27700, 0)
        if table in (ROAD_NODES, CONNECTING_NODES):
            return ("POINT", 7405, 1)
        return ("LINESTRING", 7405, 1)

    def write(self, table, row):
        sink = self.open.get(table)
        if sink is None:
            sink = self._open(table)
        if self.as_csv:
            sink.write(row)
        else:
            sink.write(table, row)
        self.counts[table] = self.counts.get(table, 0) + 1

    def _open(self, table):
        if self.as_csv:
            sink = CsvTable(os.path.join(self.folder, table + ".csv"), self.columns(table))
        else:
            # The network references live in the restriction table's file.
            file_table = RESTRICTIONS if table == REFERENCES else table
            sink = self.open.get(file_table)
            if sink is None:
                sink = GeoPackage(os.path.join(self.folder, file_table + ".gpkg"))
                self.open[file_table] = sink
            sink.add_table(table, self.columns(table), self.geometry(table))
        self.open[table] = sink
        return sink

    def close(self):
        for sink in set(self.open.values()):
            sink.close()


# ---- the supply folder

FILE_NAME = re.compile(r"^.*_(Roads|Rrami|Paths)_([A-Za-z]+)_(FULL|INITIAL|COU)(_Delete)?_\d{3}\.gml\.gz$",
                       re.IGNORECASE)
THEMES = {"roads": 0, "rrami": 1, "paths": 2}


def supply_files(folder, change):
    """{feature type: [(path, is_delete)]} of one folder, in the order hexmoor reads them:
    Roads before RAMI before Paths; in a change folder each theme's Delete files first."""
    found = {}
    for name in sorted(os.listdir(folder)):
        m = FILE_NAME.match(name)
        if not m:
            continue
        theme, kind, supply, delete = m.group(1).lower(), m.group(2), m.group(3).upper(), bool(m.group(4))
        if (supply == "COU") != change:
            continue
        if change:
            key = (THEMES[theme], not delete, name)
        else:
            key = (theme == "paths", supply == "INITIAL", THEMES[theme], name)
        found.setdefault(kind, []).append((key, os.path.join(folder, name), delete, theme))
    return {kind: [(p, d, t) for _, p, d, t in sorted(entries)] for kind, entries in found.items()}


def change_folders(folder):
    numbers = []
    for name in os.listdir(folder):
        m = re.fullmatch(r"COU(\d+)", name, re.IGNORECASE)
        if m and os.path.isdir(os.path.join(folder, name)):
            numbers.append((int(m.group(1)), name))
    return sorted(numbers)


def publication_date(path, default):
    """The date of the comment the product writes before the root element, else default."""
    with gzip.open(path, "rb") as f:
        head = f.read(512).decode("utf-8", "replace")
    m = re.search(r"PUBLICATION_DATE_(\d{4}-\d{2}-\d{2})", head)
    return m.group(1) if m else default


def features(path, wanted):
    """Yields (operation, feature element) for every feature of the given local names, one at
    a time; the tree is cleared behind each container."""
    root = None
    containers = CONTAINERS
    with gzip.open(path, "rb") as f:
        for event, element in ET.iterparse(f, events=("start", "end")):
            if event == "end":
                operation = containers.get(element.tag)
                if operation is not None:
                    # One feature per container, as the product writes them.
                    for feature in element:
                        if local_name(feature.tag) in wanted and feature.get(GML_ID):
                            yield operation, feature
                        break
                    root.clear()
            elif root is None:
                root = element


LOCAL_NAMES = {}


def local_name(tag):
    name = LOCAL_NAMES.get(tag)
    if name is None:
        name = LOCAL_NAMES[tag] = tag.rsplit("}", 1)[-1]
    return name


def common_values(gml_id, begin, operation, supply_date, change):
    """osid, toid and the four version columns. A row of an update is dated no earlier than its
    file (a new versiondate, so the network references of a restriction's versions stay apart);
    an End Of Life row also ends the availability of the feature."""
    version = begin[:10] or supply_date
    if operation != "featureMember":
        version = max(version, supply_date)
    available = timestamp(supply_date)
    return [osid(gml_id), gml_id, version, available, available if operation == "delete" else None, change]


def change_type(operation, reason_element):
    """The changetype of a feature from its container and its reason for change."""
    if operation == "delete":
        return "End Of Life"
    if operation == "insert":
        return "New"
    reason = (reason_element.text or "").strip() if reason_element is not None else None
    if operation == "replace":
        return reason if reason in CHANGE_TYPES[1:] else "Modified Geometry And Attributes"
    return reason if reason in CHANGE_TYPES else "New"


def reason_of(feature):
    return next((c for c in feature if local_name(c.tag) == "reasonForChange"), None)


def inner(element, local):
    """The text of the first element of that local name below element (a property), or None."""
    if element is None:
        return None
    for e in element.iter():
        if e is not element and local_name(e.tag) == local:
            return (e.text or "").strip() or None
    return None


def qualifiers(feature, tag):
    """The vehicle, use and load texts of the ram:inclusion or ram:exemption elements."""
    kinds = (RAM + "vehicle", RAM + "use", RAM + "load")
    return [(e.text or "").strip() for q in feature.iter(tag) for e in q.iter() if e.tag in kinds]


def int_or_none(text):
    return int(text) if text is not None and text.strip() else None


def float_or_none(text):
    return float(text) if text is not None and text.strip() else None


def bool_or_none(text):
    return None if text is None else text.strip() == "true"


class Generator:
    def __init__(self, supply, out, as_csv, cycle):
        self.supply = os.path.abspath(supply)
        self.out = out
        self.as_csv = as_csv
        self.cycle = cycle
        self.average_speeds = {}  # 16-character TOID -> the line of the average speed file
        self.average_header = None
        self.speed_limits = {}    # 16-character TOID -> mph text
        self.link_geometry = {}   # gml:id of a road link a restriction names -> its 2-D coordinate texts
        self.needed = set()
        self.speed_fixes = 0
        self.default_date = FULL_SUPPLY_DATE
        self.speed_written = None  # TOIDs with a speed row, kept when there are change folders

    # -- speeds

    def read_speed_tables(self):
        path = os.path.join(self.supply, AVERAGE_SPEED_FILE)
        if os.path.isfile(path):
            with open(path, newline="", encoding="utf-8") as f:
                header = next(csv.reader([f.readline()]), [])
                self.average_header = {name.strip(): i for i, name in enumerate(header)}
                for band in set(HIGHWAYS_BAND_OF.values()):
                    for side in "AB":
                        if f"{band}_{side}" not in self.average_header:
                            raise GeneratorError(f"{path}: no column {band}_{side}")
                # The lines are kept as text (split when their link is written): a list per
                # line would take several times the memory.
                for line in f:
                    key = line[4:line.find(",")] if "," in line else ""
                    if key:
                        self.average_speeds[key] = line
        path = os.path.join(self.supply, SPEED_LIMIT_FILE)
        if os.path.isfile(path):
            with open(path, newline="", encoding="utf-8") as f:
                reader = csv.reader(f)
                next(reader, None)
                for line in reader:
                    if len(line) > 1:
                        self.speed_limits[line[0][4:]] = line[1].strip()
            return
        for name in sorted(os.listdir(self.supply)):
            if name.lower().endswith(".dbf"):
                limits = read_speed_limit_dbf(os.path.join(self.supply, name))
                if limits is not None:
                    self.speed_limits.update(limits)

    def speed_row(self, link_osid, values, geometry):
        """The trn_rami_averageandindicativespeed row of a road link, or None without speeds."""
        key = values[1][4:]
        line = self.average_speeds.get(key)
        if line is not None:
            line = next(csv.reader([line]))
        limit = self.speed_limits.get(key)
        if line is None and limit is None:
            return None
        mph = int(float(limit)) if limit else None
        row = [link_osid, values[2], values[3], None, values[5], geometry, THEME, "Average And Indicative Speed",
               mph, round(mph * KM_PER_MILE) if mph is not None else None]
        for band in SPEED_BANDS:
            if line is None:
                row += [None, None, None]
                continue
            highways = HIGHWAYS_BAND_OF[band]
            row += [self.kph(line, f"{highways}_A"), self.kph(line, f"{highways}_B"), None]
        return row

    def kph(self, line, column):
        """The km/h of one cell of the Highways average speed file as an NGD value (one decimal).

        hexmoor writes a Highways speed as the km/h value parsed to a double, divided by
        1.609344 and formatted with one decimal (correctly rounded); averages of two
        directions are taken of the parsed km/h values first. A cell with at most one decimal
        is carried over unchanged, so an NGD reader doing the same arithmetic on the same
        double writes the same digits in every mode. A cell with more decimals cannot be
        held by numeric(4,1): the nearest one-decimal value whose mph text is the same is
        chosen (counted and reported, as averages of such values may then differ)."""
        text = line[self.average_header[column]].strip() if self.average_header[column] < len(line) else ""
        if not text:
            return None
        value = float(text)
        if "." not in text or len(text.split(".", 1)[1]) <= 1:
            return value
        want = f"{value / KM_PER_MILE:.1f}"
        base = round(value, 1)
        for candidate in (base, round(base - 0.1, 1), round(base + 0.1, 1)):
            if f"{candidate / KM_PER_MILE:.1f}" == want:
                self.speed_fixes += 1
                return candidate
        raise GeneratorError(f"{AVERAGE_SPEED_FILE}: no one-decimal speed gives {want} mph as {text} km/h does")

    # -- link tables

    def link_row(self, kind, operation, feature, supply_date, where):
        gml_id = feature.get(GML_ID)
        table, geometry_kind, _ = LINK_KINDS[kind]
        geometry = None
        extra = {}
        names_found = []
        for child in feature:
            local = local_name(child.tag)
            if local in ("centrelineGeometry", "geometry"):
                geometry = read_geometry(child, geometry_kind, where)
            elif local in ("roadName", "pathName"):
                if (child.text or "").strip():
                    names_found.append((child.text.strip(), child.get(XML_LANG)))
            elif local not in extra:
                extra[local] = child
        if geometry is None:
            raise GeneratorError(f"{where}: {gml_id} has no geometry")
        begin = extra.get("beginLifespanVersion")
        begin = (begin.text or "").strip() if begin is not None else ""
        change = change_type(operation, extra.get("reasonForChange"))
        values = common_values(gml_id, begin, operation, supply_date, change)

        def text(local):
            e = extra.get(local)
            return None if e is None else (e.text or "").strip() or None

        def ref(local):
            return node_osid(h) if (h := href_id(extra.get(local))) else None

        if kind == "RoadLink":
            values += [geometry, THEME, text("formOfWay")]
            first = names_found[0] if names_found else (None, None)
            second = names_found[-1] if len(names_found) > 1 else (None, None)
            direction = None
            if "directionality" in extra:
                title = extra["directionality"].get(XLINK_TITLE)
                direction = DIRECTIONS.get(title)
                if direction is None:
                    raise GeneratorError(f"{where}: {gml_id}: unknown directionality \"{title}\"")
            cycle = inner(extra.get("cycleFacility"), "cycleFacility")
            up = inner(extra.get("elevationGain"), "inDirection")
            down = inner(extra.get("elevationGain"), "inOppositeDirection")
            values += [text("roadClassification"), text("routeHierarchy"), bool_or_none(text("trunkRoad")),
                       bool_or_none(text("primaryRoute")), text("roadClassificationNumber"),
                       first[0], first[1], second[0], second[1], None, None, None, None,
                       text("operationalState"), direction]
            if self.cycle:
                values.append(cycle)
            values += [text("roadStructure"), float_or_none(up), float_or_none(down),
                       ref("startNode"), int_or_none(text("startGradeSeparation")),
                       ref("endNode"), int_or_none(text("endGradeSeparation"))]
            if gml_id in self.needed:
                d = geometry.dims
                tokens = geometry.parts[0]
                self.link_geometry[gml_id] = [t for i, t in enumerate(tokens) if i % d < 2]
        elif kind == "PathLink":
            first = names_found[0] if names_found else (None, None)
            second = names_found[-1] if len(names_found) > 1 else (None, None)
            cycle = inner(extra.get("cycleFacility"), "cycleFacility")
            values += [geometry, THEME, text("formOfWay"), first[0], first[1], second[0], second[1],
                       text("surfaceType")]
            if self.cycle:
                values.append(cycle)
            values += [ref("startNode"), int_or_none(text("startGradeSeparation")), ref("endNode"),
                       int_or_none(text("endGradeSeparation"))]
        elif kind == "ConnectingLink":
            values += [geometry, THEME, "Connecting Link", ref("connectingNode"), ref("pathNode")]
        elif kind == "ConnectingNode":
            values += [geometry, THEME, "Connecting Node", ref("roadLink")]
        elif kind == "RoadNode":
            form = extra.get("formOfRoadNode")
            title = form.get(XLINK_TITLE) if form is not None else None
            values += [geometry, THEME, "Road Node", title_case(title) if title else None]
        else:  # FerryLink
            values += [geometry, THEME, "Ferry Link", bool_or_none(text("fictitious")),
                       bool_or_none(text("vehicularFerry")), text("routeOperator"), ref("startNode"),
                       ref("endNode")]
        return table, values

    def convert_links(self, files, output, change, later_roads=None, stale=None):
        """Writes the link and node tables of one folder."""
        for kind in ("RoadLink", "RoadNode", "PathLink", "ConnectingLink", "ConnectingNode", "FerryLink"):
            entries = files.get(kind, [])
            themes = {t for _, _, t in entries}
            # Like hexmoor, only a stage whose files span several themes can meet a link twice;
            # only then are the identifiers remembered.
            seen = set() if (len(themes) > 1 or change) else None
            deleted_rows = []
            for path, is_delete, _ in entries:
                date = publication_date(path, self.default_date)
                for operation, feature in features(path, {kind}):
                    gml_id = feature.get(GML_ID)
                    if seen is not None:
                        key = (gml_id, operation == "delete")
                        if key in seen:
                            continue
                        seen.add(key)
                    table, row = self.link_row(kind, operation, feature, date, path)
                    if operation == "delete":
                        deleted_rows.append((table, row))
                        continue
                    output.write(table, row)
                    if kind == "RoadLink":
                        self.after_road_row(output, row, change, later_roads, stale)
            # End Of Life rows come after the new versions of the same file set: at an equal
            # date the later row wins, and a Highways delete hides the same folder's inserts.
            for table, row in deleted_rows:
                output.write(table, row)
                if table == ROAD_LINKS and self.speed_written is not None and row[1] in self.speed_written:
                    self.speed_written.discard(row[1])
                    output.write(SPEEDS, self.speed_row(row[0], row, row[6]))

    def after_road_row(self, output, row, change, later_roads, stale):
        # Speed rows: one per road link of the full supply with speeds, and for a link that
        # an update inserts (the speed files name links, whichever supply brings them).
        if not change or (row[5] == "New" and self.speed_written is not None and row[1] not in self.speed_written):
            speed = self.speed_row(row[0], row, row[6])
            if speed is not None:
                output.write(SPEEDS, speed)
                if self.speed_written is not None:
                    self.speed_written.add(row[1])
        if not change:
            return
        if stale is not None and not stale and row[5].startswith("Modified") and row[1] not in later_roads:
            # The stale edit: an older version of the same feature after the real one.
            old = list(row)
            old[3] = earlier_by_an_hour(row[3])
            old[5] = "Modified Attributes"
            old[NAME1] = (row[NAME1] or "UNNAMED") + " (SUPERSEDED)"
            if old[NAME2] is not None:
                old[NAME2] = old[NAME2] + " (SUPERSEDED)"
            output.write(ROAD_LINKS, old)
            stale.append(row[1])

    # -- restrictions

    def read_restrictions(self, files, supply_date_default):
        """The restrictions of one folder as (operation, values, references, date) tuples;
        notes the road links whose geometry they need."""
        result = []
        for kind in RESTRICTION_KINDS:
            seen = set()
            for path, is_delete, _ in files.get(kind, []):
                date = publication_date(path, supply_date_default)
                for operation, feature in features(path, {kind}):
                    key = (feature.get(GML_ID), operation == "delete")
                    if key in seen:
                        continue
                    seen.add(key)
                    result.append((operation, *self.restriction(kind, operation, feature, date, path)))
        return result

    def restriction(self, kind, operation, feature, date, where):
        gml_id = feature.get(GML_ID)
        begin = (feature.findtext(NET + "beginLifespanVersion") or "").strip()
        values = common_values(gml_id, begin, operation, date, change_type(operation, reason_of(feature)))
        references = []  # (gml:id, feature type, direction)
        x = y = None
        signs = [(e.text or "").strip() for e in feature.iter(RAM + "trafficSign")]
        exemptions = qualifiers(feature, RAM + "exemption")
        inclusions = qualifiers(feature, RAM + "inclusion")
        for network_ref in feature.iter(NET + "networkRef"):
            for reference in network_ref:
                local = reference.tag.rsplit("}", 1)[-1]
                element = href_id(reference.find(NET + "element"))
                direction_element = reference.find(NET + "applicableDirection")
                title = direction_element.get(XLINK_TITLE) if direction_element is not None else None
                direction = DIRECTIONS.get(title) if title else None
                if title and direction is None:
                    raise GeneratorError(f"{where}: {gml_id}: unknown applicable direction \"{title}\"")
                point = reference.find(f".//{POS}")
                if point is not None and x is None:
                    x, y = (float(v) for v in point.text.split()[:2])
                if local == "NodeReference":
                    references.append((element, "Road Node", None))
                    for link in reference.iter(RAM + "linkReference"):
                        references.append((href_id(link), "Road Link", "Both Directions"))
                else:
                    references.append((element, "Road Link", direction or "Both Directions"))
        for gml, feature_type, _ in references:
            if feature_type == "Road Link" and gml:
                self.needed.add(gml)
        if kind == "TurnRestriction":
            restriction = (feature.findtext(RAM + "restriction") or "").strip() or None
            description = "One Way" if restriction == "One Way" else "Turn Restriction"
            measure = unit = None
        else:
            restriction_type = feature.find(TN + "restrictionType")
            title = restriction_type.get(XLINK_TITLE) if restriction_type is not None else None
            restriction = title_case(title) if title else None
            description = "Restriction For Vehicles"
            measure_element = feature.find(TN + "measure")
            measure = float_or_none(measure_element.text) if measure_element is not None else None
            unit = measure_element.get("uom") if measure_element is not None else None
        source = (feature.findtext(RAM + "sourceOfMeasure") or "").strip() or None
        structure = (feature.findtext(RAM + "structure") or "").strip() or None
        values += [None, THEME, description, restriction, signs[0] if signs else None,
                   signs[1] if len(signs) > 1 else None, structure,
                   ",".join(inclusions) or None, ",".join(exemptions) or None, None,
                   measure, unit, source, None, None, None, x, y]
        return values, references

    def write_restrictions(self, restrictions, output):
        # End Of Life rows last, as for the links.
        for operation, values, references in restrictions:
            if operation != "delete":
                self.write_restriction(values, references, output)
        for operation, values, references in restrictions:
            if operation == "delete":
                self.write_restriction(values, references, output)

    def write_restriction(self, values, references, output):
        parts = []
        for gml, feature_type, _ in references:
            if feature_type == "Road Link" and gml in self.link_geometry:
                parts.append(self.link_geometry[gml])
        row = list(values)
        row[6] = Geometry("MULTILINESTRING", 2, parts)
        output.write(RESTRICTIONS, row)
        sequence = 0
        for gml, feature_type, direction in references:
            if feature_type == "Road Link":
                sequence += 1
            output.write(REFERENCES, [values[0], values[2], osid(gml) if gml else None, feature_type, direction,
                                      sequence if feature_type == "Road Link" else None])

    # -- the whole supply

    def run(self):
        if not os.path.isdir(self.supply):
            raise GeneratorError(f"{self.supply}: no such folder")
        self.read_speed_tables()
        full = supply_files(self.supply, change=False)
        if "RoadLink" not in full:
            raise GeneratorError(f"{self.supply}: no road link file (*_RoadLink_FULL_???.gml.gz)")
        changes = [(n, name, supply_files(os.path.join(self.supply, name), change=True))
                   for n, name in change_folders(self.supply)]
        # Restrictions first: they name the road links whose geometry their rows need.
        full_restrictions = self.read_restrictions(full, FULL_SUPPLY_DATE)
        change_restrictions = {}
        for n, name, files in changes:
            change_restrictions[name] = self.read_restrictions(files, change_date(n))
        output = Output(self.out, self.as_csv, self.cycle)
        if changes:
            self.speed_written = set()
        self.convert_links(full, output, change=False)
        # COU1's stale edit picks a road link that no later update touches.
        updated_roads = {name: {feature.get(GML_ID) for path, _, _ in files.get("RoadLink", [])
                                for _, feature in features(path, {"RoadLink"})}
                         for _, name, files in changes}
        outputs = {}
        for index, (n, name, files) in enumerate(changes):
            outputs[name] = Output(os.path.join(self.out, name), True, self.cycle)
            self.default_date = change_date(n)
            later_roads = set().union(*(updated_roads[later] for _, later, _ in changes[index + 1:]))
            self.convert_links(files, outputs[name], change=True, later_roads=later_roads,
                               stale=[] if n == 1 else None)
        self.write_restrictions(full_restrictions, output)
        output.close()
        report = [f"{self.out}: " + ", ".join(f"{t} {c}" for t, c in sorted(output.counts.items()))]
        for n, name, files in changes:
            self.write_restrictions(change_restrictions[name], outputs[name])
            outputs[name].close()
            report.append(f"{name}: " + ", ".join(f"{t} {c}" for t, c in sorted(outputs[name].counts.items())))
        if self.speed_fixes:
            report.append(f"{self.speed_fixes} average speeds with more than one decimal rounded")
        return report


def change_date(n):
    """A date for the files of change folder n that carry none: a month per folder after the
    full supply."""
    year, month = 2026, 10 + n
    year += (month - 1) // 12
    month = (month - 1) % 12 + 1
    return f"{year}-{month:02d}-01"


def earlier_by_an_hour(stamp):
    """'2026-11-01T00:00:00.000Z' -> '2026-10-31T23:00:00.000Z'."""
    import datetime
    moment = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ") - datetime.timedelta(hours=1)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def read_speed_limit_dbf(path):
    """{16-character TOID: mph text} of a dBase table with the fields Os_link_id and Speed,
    None for a table without them."""
    with open(path, "rb") as f:
        data = f.read()
    records, header_size, record_size = struct.unpack("<xxxxIHH", data[:12])
    fields = []
    offset = 1
    for at in range(32, header_size - 1, 32):
        if data[at] == 0x0D:
            break
        name = data[at:at + 11].split(b"\0", 1)[0].decode("ascii").lower()
        size = data[at + 16]
        fields.append((name, offset, size))
        offset += size
    by_name = {name: (o, s) for name, o, s in fields}
    if "os_link_id" not in by_name or "speed" not in by_name:
        return None
    (id_at, id_size), (speed_at, speed_size) = by_name["os_link_id"], by_name["speed"]
    limits = {}
    for r in range(records):
        start = header_size + r * record_size
        record = data[start:start + record_size]
        if record[:1] == b"*":
            continue
        toid = record[id_at:id_at + id_size].decode("latin-1").strip()
        speed = record[speed_at:speed_at + speed_size].decode("latin-1").strip()
        if toid[4:] and speed and speed.strip("*"):
            limits[toid[4:]] = speed
    return limits


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("supply", help="Highways supply folder")
    parser.add_argument("out", help="output folder (created; its NGD tables are replaced)")
    parser.add_argument("--csv", action="store_true", help="write CSV with WKT geometry instead of GeoPackage")
    parser.add_argument("--no-cyclefacility", action="store_true",
                        help="leave out the cyclefacility columns (road link schema version 5)")
    args = parser.parse_args()
    try:
        report = Generator(args.supply, args.out, args.csv, not args.no_cyclefacility).run()
    except (GeneratorError, ET.ParseError, OSError) as error:
        print(f"make_ngd_data: {error}", file=sys.stderr)
        return 1
    for line in report:
        print(f"make_ngd_data: {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
