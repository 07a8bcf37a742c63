#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes what one hexmoor build makes of the sample, the NGD sample and any bench sets named, in
# every output format and three option sets, into one folder that "diff -r" can hold against the
# folder of another build: the check that a change leaves every output byte-identical.
#
#   tools/output-snapshot.sh HEXMOOR OUTDIR [BENCH_SET ...]     e.g. ... build/release/cli/hexmoor /tmp/new mix-200k
#   diff -r /tmp/old /tmp/new
#
# A GeoPackage is kept as its SQL dump with time stamps masked; a pgRouting load (sample and NGD
# sample only, into a throwaway PostgreSQL server of tools/pg_temp_server.sh) as the column types
# and the sorted rows of its three tables. Logs keep the run's messages and exit status, with
# times and ports masked. Bench sets are read from bench/data/ (bench/run-bench.sh makes them).
# TAB needs the MapInfo module of the same build (found beside the program in a build tree).
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '3,13p' "$0"; exit 2; }
HEXMOOR=$(realpath "$1")
OUT=$2
shift 2
ROOT=$PWD
module=$(dirname "$HEXMOOR")/../src/giswriter/mitab_gdal/libhexmoor_mitab.so
[ -f "$module" ] && export HEXMOOR_MITAB_MODULE=$(realpath "$module")
rm -rf "$OUT"
mkdir -p "$OUT"

inputs=("sample:$ROOT/samples" "ngd:$ROOT/samples/ngd")
for set in "$@"; do
    [ -d "bench/data/$set" ] || { echo "output-snapshot: bench/data/$set not found" >&2; exit 2; }
    inputs+=("$set:$ROOT/bench/data/$set")
done
option_sets=(
    "plain:"
    "full:--speed-limits --average-speeds both --restriction-format metric --tracks --cycle-facility --charset utf-8"
    "lean:--no-paths --no-turns --no-ferries --no-split-loops --no-slope --no-hierarchy --itn --average-speeds average --state prospective --no-change-folders"
)

# Masks what differs between two runs of the same build: times, dates, ports.
mask() {
    sed -i -E 's/written in [0-9.]+ s/written in N s/; /^[0-9\/.-]+ [0-9:]+( [AP]M)?$/d; s/port=?[0-9]+|:[0-9]{4,5}\b/PORT/g' "$@"
}

for input in "${inputs[@]}"; do
    name=${input%%:*}
    folder=${input#*:}
    for option_set in "${option_sets[@]}"; do
        options=${option_set#*:}
        for format in mif shp tab gml2 gpkg; do
            # TAB in UTF-8 needs a MapInfo module that can write it.
            [ "$format" = tab ] && [[ "$options" == *utf-8* ]] && continue
            run="$OUT/$name-${option_set%%:*}-$format"
            mkdir -p "$run"
            # shellcheck disable=SC2086
            "$HEXMOOR" convert "$folder" "$run" --format "$format" $options --quiet \
                > "$run.log" 2> "$run.err"
            echo "exit $?" >> "$run.err"
            mask "$run.log" "$run.err"
            if [ -f "$run/highways.gpkg" ]; then
                sqlite3 "$run/highways.gpkg" .dump |
                    sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z/TIME/g' > "$run/highways.gpkg.sql"
                rm "$run/highways.gpkg"
            fi
        done
    done
done

# shellcheck source=tools/pg_temp_server.sh
source tools/pg_temp_server.sh
password=snapshot$RANDOM$RANDOM
if ! pg_temp_server_start hexmoor-snapshot "$password"; then
    echo "output-snapshot: no PostgreSQL server, pgRouting left out" >&2
    exit 0
fi
psql -d postgres -q -c "CREATE DATABASE routing" > /dev/null
psql -d routing -q -c "CREATE EXTENSION postgis; CREATE EXTENSION pgrouting" > /dev/null
for input in "sample:$ROOT/samples" "ngd:$ROOT/samples/ngd"; do
    name=${input%%:*}
    for option_set in "plain:" "full:--speed-limits --average-speeds both --tracks"; do
        options=${option_set#*:}
        schema="s_${name}_${option_set%%:*}"
        run="$OUT/$name-${option_set%%:*}-pgrouting"
        mkdir -p "$run"
        # shellcheck disable=SC2086
        env -u PGPASSWORD "$HEXMOOR" convert "${input#*:}" "$run" --format pgrouting \
            --pg "host=127.0.0.1 port=$PORT dbname=routing user=hexmoor password=$password" \
            --schema "$schema" $options --quiet > "$run.log" 2> "$run.err"
        echo "exit $?" >> "$run.err"
        mask "$run.log" "$run.err"
        for table in highways highways_vertices turn_restrictions; do
            psql -d routing -At -c "SELECT column_name || ' ' || data_type FROM information_schema.columns
                WHERE table_schema = '$schema' AND table_name = '$table' ORDER BY ordinal_position" \
                > "$run/$table.columns"
            psql -d routing -At -c "COPY (SELECT * FROM $schema.$table ORDER BY 1) TO STDOUT" \
                > "$run/$table.rows"
        done
    done
done
