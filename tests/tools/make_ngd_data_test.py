#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Regenerates the NGD form of samples/ (GeoPackage and CSV) into a temporary folder and
checks it with GDAL: every table opens with ogrinfo, holds as many features as the Highways
sample has features of its kind, and each GeoPackage passes GDAL's validate_gpkg. Also checks
that samples/ngd is what the generator writes today and that COU1 holds the stale edit.

Usage: make_ngd_data_test.py SOURCE_DIR
"""

import csv
import gzip
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)


def highways_counts(samples):
    """Distinct gml:ids per feature kind of the full supply, read with a plain pattern."""
    kinds = {"RoadLink": "trn_ntwk_roadlink", "RoadNode": "trn_ntwk_roadnode", "PathLink": "trn_ntwk_pathlink",
             "ConnectingLink": "trn_ntwk_connectinglink", "ConnectingNode": "trn_ntwk_connectingnode",
             "FerryLink": "trn_ntwk_ferrylink", "TurnRestriction": "trn_rami_restriction",
             "RestrictionForVehicles": "trn_rami_restriction"}
    ids = {}
    for name in os.listdir(samples):
        if not name.endswith(".gml.gz"):
            continue
        with gzip.open(os.path.join(samples, name), "rt", encoding="utf-8") as f:
            for kind, gml_id in re.findall(r"^<\w+:(\w+) gml:id=\"(osgb\d+)\">", f.read(), re.MULTILINE):
                if kind in kinds:
                    ids.setdefault(kinds[kind], set()).add((kind, gml_id))
    return {table: len(found) for table, found in ids.items()}


def ogr_layers(path, csv_geometry=False):
    """{layer: feature count} as ogrinfo reports them."""
    command = ["ogrinfo", "-ro", "-al", "-so"]
    if csv_geometry:
        command += ["-oo", "GEOM_POSSIBLE_NAMES=geometry", "-oo", "KEEP_GEOM_COLUMNS=NO"]
    result = subprocess.run(command + [path], capture_output=True, text=True)
    check(result.returncode == 0, f"ogrinfo {path}: {result.stderr.strip()}")
    layers = {}
    for name, count in re.findall(r"^Layer name: (\S+).*?^Feature Count: (\d+)", result.stdout,
                                  re.MULTILINE | re.DOTALL):
        layers[name] = int(count)
    return layers, result.stdout


def validator():
    """A command running GDAL's validate_gpkg, or None without GDAL's Python bindings."""
    for python in (sys.executable, "/usr/bin/python3"):
        probe = subprocess.run([python, "-c", "import osgeo_utils.samples.validate_gpkg"], capture_output=True)
        if probe.returncode == 0:
            return [python, "-m", "osgeo_utils.samples.validate_gpkg", "--extra", "--warning-as-error"]
    return None


def table_rows(path):
    """Every row of every table of a GeoPackage, for comparing content, not bytes (the
    file header names the SQLite version that wrote it)."""
    db = sqlite3.connect(path)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
    content = {t: db.execute(f'SELECT * FROM "{t}"').fetchall() for t in tables}
    db.close()
    return content


def main():
    source = sys.argv[1]
    samples = os.path.join(source, "samples")
    generator = os.path.join(source, "tools", "make_ngd_data.py")
    expected = highways_counts(samples)
    with tempfile.TemporaryDirectory() as temp:
        gpkg, csv_form = os.path.join(temp, "gpkg"), os.path.join(temp, "csv")
        for out, extra in ((gpkg, []), (csv_form, ["--csv"])):
            result = subprocess.run([sys.executable, generator, samples, out] + extra, capture_output=True, text=True)
            check(result.returncode == 0, f"make_ngd_data {' '.join(extra)}: {result.stderr.strip()}")

        # Every table, in both forms, with the Highways sample's feature count per kind.
        validate = validator()
        check(validate is not None, "GDAL's validate_gpkg is not available (python3-gdal)")
        for table, count in sorted(expected.items()):
            layers, _ = ogr_layers(os.path.join(gpkg, table + ".gpkg"))
            check(layers.get(table) == count, f"{table}.gpkg: {layers.get(table)} features, expected {count}")
            layers, _ = ogr_layers(os.path.join(csv_form, table + ".csv"), csv_geometry=True)
            check(layers.get(table) == count, f"{table}.csv: {layers.get(table)} features, expected {count}")
            if validate:
                result = subprocess.run(validate + [os.path.join(gpkg, table + ".gpkg")], capture_output=True,
                                        text=True)
                check(result.returncode == 0, f"validate_gpkg {table}.gpkg: {result.stdout.strip()}")
        layers, info = ogr_layers(os.path.join(gpkg, "trn_rami_restriction.gpkg"))
        check("trn_rami_restriction_restrictntwkref" in layers,
              "trn_rami_restriction.gpkg has no layer trn_rami_restriction_restrictntwkref")
        layers, info = ogr_layers(os.path.join(gpkg, "trn_ntwk_roadlink.gpkg"))
        check("Geometry: 3D Line String" in info and 'ID["EPSG",7405]' in info,
              "trn_ntwk_roadlink.gpkg: not 3-D lines in EPSG:7405")

        # The change folders are CSV in both forms, and GDAL reads their geometry.
        for folder in ("COU1", "COU2"):
            for name in sorted(os.listdir(os.path.join(gpkg, folder))):
                layers, info = ogr_layers(os.path.join(gpkg, folder, name), csv_geometry=True)
                check(sum(layers.values()) > 0 and "Geometry Column = geometry" in info or
                      name == "trn_rami_restriction_restrictntwkref.csv", f"{folder}/{name}: no features")

        # COU1: a road link twice, the later row older: the latest version must win, not the last row.
        with open(os.path.join(gpkg, "COU1", "trn_ntwk_roadlink.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        seen = {}
        stale = []
        for row in rows:
            first = seen.setdefault(row["osid"], row)
            if first is not row and row["versionavailablefromdate"] < first["versionavailablefromdate"]:
                stale.append(row["toid"])
        check(len(stale) == 1, f"COU1 road links: {len(stale)} stale edits, expected 1")

        # samples/ngd is what the generator writes from samples/.
        committed = os.path.join(samples, "ngd")
        for root, _, files in os.walk(gpkg):
            for name in files:
                fresh = os.path.join(root, name)
                kept = os.path.join(committed, os.path.relpath(fresh, gpkg))
                if not os.path.exists(kept):
                    check(False, f"samples/ngd lacks {os.path.relpath(fresh, gpkg)}")
                elif name.endswith(".gpkg"):
                    check(table_rows(fresh) == table_rows(kept), f"samples/ngd/{name} is out of date")
                else:
                    with open(fresh, "rb") as a, open(kept, "rb") as b:
                        check(a.read() == b.read(), f"samples/ngd/{os.path.relpath(fresh, gpkg)} is out of date")

    for message in FAILURES:
        print("FAILED:", message)
    print(f"make_ngd_data: {len(expected)} tables checked, {len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
