#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The OSM output's XML form loaded by osm2pgrouting into a real PostgreSQL with PostGIS and
# pgRouting (a cluster of its own on 127.0.0.1, stopped at the end), beside the pgRouting output
# of the same sample: every road osm2pgrouting imports joins the same two vertices and may be
# driven in the same directions as the pgRouting output's record of that ID.
#
# Usage: osm2pgrouting_test.sh HEXMOOR SAMPLES_DIR
# Exit status: 0 every check passed, 1 a check failed, 77 PostgreSQL 15, an extension or
# osm2pgrouting is not installed (tools/install-deps.sh installs them).
set -uo pipefail

HEXMOOR=$1
SAMPLES=$2
source "$(dirname "$0")/../../tools/pg_temp_server.sh"
pg_temp_server_require_extensions
[ -e /usr/share/osm2pgrouting/mapconfig_for_cars.xml ] && command -v osm2pgrouting > /dev/null ||
    { echo "SKIP: osm2pgrouting is missing"; exit 77; }

PASSWORD=secret
pg_temp_server_start hexmoor-osm2pgrouting "$PASSWORD" || exit 1
sql() { psql -X -q -A -t -v ON_ERROR_STOP=1 -d routing "$@"; }
psql -X -q -d postgres -c "CREATE DATABASE routing" || exit 1
sql -c "CREATE EXTENSION postgis" -c "CREATE EXTENSION hstore" -c "CREATE EXTENSION pgrouting" ||
    exit 1

FAILURES=0

OUT=$("$HEXMOOR" convert "$SAMPLES" "$WORK/osm" --format osm-xml --quiet 2>&1)
check "OSM XML run" $? "$OUT"
OUT=$(env -u PGPASSWORD "$HEXMOOR" convert "$SAMPLES" "$WORK/pg" --format pgrouting --quiet \
    --pg "host=127.0.0.1 port=$PORT dbname=routing user=hexmoor password=$PASSWORD" 2>&1)
check "pgrouting run" $? "$OUT"
OUT=$(osm2pgrouting -f "$WORK/osm/highways.osm" -c /usr/share/osm2pgrouting/mapconfig_for_cars.xml \
    -d routing -U hexmoor -h 127.0.0.1 -p "$PORT" -W "$PASSWORD" --schema public --clean 2>&1)
check "osm2pgrouting load" $? "$OUT"

# osm2pgrouting splits ways only where they share a node other than their ends, which ours never
# do: one row per way. Its vertices carry the OSM node ids, which are the pgRouting output's.
# It makes every motorway one-way, oneway=no notwithstanding (the sample's M5 is two-way): those
# are left out of the comparison.
IMPORTED=$(sql -c "SELECT count(*) FROM public.ways")
check "roads imported" $([ "${IMPORTED:-0}" -gt 100 ]; echo $?) "$IMPORTED"
DIFFERENT=$(sql -c "
    WITH o AS (
        SELECT w.osm_id AS id, s.osm_id AS source, t.osm_id AS target,
               w.cost >= 0 AS forward, w.reverse_cost >= 0 AS backward
        FROM public.ways w
        JOIN public.configuration c ON c.tag_id = w.tag_id
        JOIN public.ways_vertices_pgr s ON s.id = w.source
        JOIN public.ways_vertices_pgr t ON t.id = w.target
        WHERE c.tag_value <> 'motorway'),
    p AS (
        SELECT h.id, h.source, h.target, h.cost >= 0 AS forward, h.reverse_cost >= 0 AS backward
        FROM hexmoor.highways h)
    SELECT o.id FROM o LEFT JOIN p ON p.id = o.id
    WHERE p.id IS NULL
       OR NOT ((o.source, o.target, o.forward, o.backward) = (p.source, p.target, p.forward, p.backward)
               OR (o.source, o.target, o.forward, o.backward) = (p.target, p.source, p.backward, p.forward))")
check "one-way costs and vertices as the pgRouting output's" $([ -z "$DIFFERENT" ]; echo $?) "ways $DIFFERENT"
ONEWAY=$(sql -c "SELECT count(*) FROM public.ways WHERE reverse_cost < 0")
check "one-way roads among them" $([ "${ONEWAY:-0}" -gt 0 ]; echo $?) "$ONEWAY"

[ "$FAILURES" -eq 0 ] && echo "all checks passed" || echo "$FAILURES checks failed"
[ "$FAILURES" -eq 0 ]
