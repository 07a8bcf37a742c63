#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package that building, testing and benchmarking hexmoor needs.
# Safe to run more than once. Run as root (or through sudo).
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    # core library
    libpugixml-dev      # XML document model of the GML walk
    libisal-dev         # fast streaming gzip (RFC 1952) decompression (igzip)
    libcli11-dev        # command-line parsing
    help2man            # the man page hexmoor.1, made from the command line's --help-all
    libcurl4-openssl-dev  # update check
    libgdal-dev         # MapInfo TAB back-end
    libsqlite3-dev      # GeoPackage: OS NGD supplies are read from it, the layer can be written to it
    libosmium2-dev libprotozero-dev  # OSM output: PBF and XML written by libosmium (header-only)
    libproj-dev         # OSM output: British National Grid to WGS84
    # window
    qt6-base-dev
    xvfb xauth          # the window tests run once more on a real X server (Xvfb)
    # tests: GoogleTest, GDAL's ogrinfo as independent reader, shpdump/dbfdump, xmllint
    libgtest-dev libgmock-dev googletest gdal-bin shapelib libxml2-utils
    libshp-dev          # shapelib writes the speed limit shapefiles the tests read
    python3-gdal        # validate_gpkg.py, GDAL's GeoPackage validator: our GeoPackage output and tools/make_ngd_data.py's
    sqlite3             # the GeoPackage writer's tests read the database with the sqlite3 shell
    # the OSM output's readers: osmium checks order and references, pyosmium reads it back,
    # Routino routes over it, osm2pgrouting loads its XML form
    osmium-tool python3-pyosmium routino osm2pgrouting
    zlib1g-dev          # the run report's PNG map; gzip files made on the fly by the conversion tests
    chromium            # headless browser: the run report is checked as a browser renders it
    locales             # de_DE source for the test that number texts ignore a comma-decimal locale
    groff-base          # renders the installed man page in the install test
    dpkg-dev            # the Debian package: cpack's dpkg-shlibdeps finds its Depends; its test unpacks it
    # fuzzing: fuzz/run.sh builds libFuzzer targets with clang (-fsanitize=fuzzer,address,undefined)
    clang libclang-rt-14-dev
    # benchmarks
    libbenchmark-dev time hyperfine
    libdeflate-tools    # libdeflate-gunzip: the fastest-decompression floor in bench/run-bench.sh
    # pgRouting output: libpq to load the network, and a real server for its tests
    # (tests/e2e/pgrouting_test.sh starts its own cluster; psql checks what was loaded)
    libpq-dev
    postgresql-15 postgresql-15-postgis-3 postgresql-15-pgrouting postgresql-client-15
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
