#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the pgRouting output against MIF and against GDAL loading our own MIF into PostgreSQL,
# on a PostgreSQL 15 server of its own (initdb into a temporary folder, a free port on
# 127.0.0.1 only, stopped and removed on exit, also after a failure).
#
#   bench/run-pg-bench.sh [--runs N] [--sets roads-200k,mix-200k] [--no-gpkg] [--no-build]
#                         [--hexmoor PATH]
#
# Per set and run, alternating: hexmoor --format mif; hexmoor --format pgrouting --pg ...
# --overwrite (COPY, indexes and ANALYZE included); ogr2ogr -f PostgreSQL of that run's
# highways.mif (COPY and its GiST index, GDAL's defaults); and, unless --no-gpkg, ogr2ogr -f GPKG
# of the same MIF for reference. Each is one whole process timed by /usr/bin/time (wall, user +
# system CPU of the client, peak resident memory of the client); the CPU time the server spent
# meanwhile (postmaster and all its processes, the exited backends included) is noted beside it.
# Raw measurements go to bench/data/pg-results.tsv; bench/bench_table.py prints the tables.
# This is a benchmark, not a test: nothing here fails on a slow result.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
sets="roads-200k,mix-200k"
with_gpkg=1
build=1
hexmoor=build/bench/cli/hexmoor

while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --sets) sets="$2"; shift 2 ;;
        --no-gpkg) with_gpkg=0; shift ;;
        --no-build) build=0; shift ;;
        --hexmoor) hexmoor="$2"; build=0; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) echo "run-pg-bench: unknown option $1" >&2; exit 2 ;;
    esac
done

source tools/pg_temp_server.sh
timer=/usr/bin/time
for needed in "$timer" "$PGBIN/initdb" /usr/share/postgresql/15/extension/postgis.control \
    /usr/share/postgresql/15/extension/pgrouting.control; do
    [ -e "$needed" ] || { echo "run-pg-bench: $needed is missing: tools/install-deps.sh" >&2; exit 1; }
done
for tool in psql ogr2ogr; do
    command -v "$tool" > /dev/null || { echo "run-pg-bench: $tool is missing: tools/install-deps.sh" >&2; exit 1; }
done

data=bench/data
results=$data/pg-results.tsv
python3 tools/make_bench_data.py --sets "$sets"

if [ "$build" = 1 ]; then
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHEXMOOR_BUILD_GUI=OFF > /dev/null
    cmake --build build/bench --target hexmoor -j 2
fi
[ -x "$hexmoor" ] || { echo "run-pg-bench: $hexmoor not found" >&2; exit 1; }

# --- The server (tools/pg_temp_server.sh), stopped and removed on exit.
PASSWORD="bench-$RANDOM$RANDOM"
pg_temp_server_start hexmoor-pgbench "$PASSWORD"
sql() { psql -X -q -A -t -v ON_ERROR_STOP=1 -d "${DB:-routing}" "$@"; }
DB=postgres sql -c "CREATE DATABASE routing"
sql -c "CREATE EXTENSION postgis" -c "CREATE EXTENSION pgrouting"
CONNINFO="host=127.0.0.1 port=$PORT dbname=routing user=hexmoor"

# The CPU seconds the server has used so far: the postmaster's own and its reaped children's
# (every backend that has exited), plus its live processes' own. From /proc/PID/stat: the pid,
# then after the command's closing parenthesis the parent (2nd field), utime and stime (12th,
# 13th), cutime and cstime (14th, 15th).
server_cpu() {
    # (a process may end between the listing and the reading: cat then fails, harmlessly)
    { cat /proc/[0-9]*/stat 2> /dev/null || true; } | awk -v pm="$POSTMASTER" -v tick="$(getconf CLK_TCK)" '
        { line = $0; sub(/.*\) /, "", line); split(line, f, " ") }
        $1 == pm { t += f[12] + f[13] + f[14] + f[15] }
        $1 != pm && f[2] == pm { t += f[12] + f[13] }
        END { printf "%.2f", t / tick }'
}

printf 'set\ttool\trun\twall_s\tmaxrss_kb\tcpu_s\tstatus\tserver_cpu_s\n' > "$results"

# measure SET TOOL RUN COMMAND...: one timed whole-process run appended to the results.
measure() {
    local set="$1" tool="$2" run="$3"
    shift 3
    local tfile status before after server
    tfile=$(mktemp)
    before=$(server_cpu)
    if "$timer" -f '%e %M %U %S' -o "$tfile" "$@" > /dev/null 2> "$data/last-stderr.txt"; then
        status=ok
    else
        status="exit$?"
        echo "run-pg-bench: $tool on $set failed:" >&2
        tail -3 "$data/last-stderr.txt" >&2
    fi
    after=$(server_cpu)
    server=$(echo "$before $after" | awk '{ printf "%.2f", $2 - $1 }')
    read -r wall rss user sys < <(tail -1 "$tfile")
    rm -f "$tfile"
    cpu=$(echo "$user $sys" | awk '{ printf "%.2f", $1 + $2 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "$tool" "$run" "$wall" "$rss" "$cpu" "$status" "$server" >> "$results"
    printf '  %-22s run %s: %6.2f s wall %6.2f s cpu %6d MB, server %6.2f s cpu %s\n' \
        "$tool" "$run" "$wall" "$cpu" $((rss / 1024)) "$server" "$status"
}

IFS=, read -r -a set_list <<< "$sets"
for set in "${set_list[@]}"; do
    dir=$data/$set
    mapfile -t files < <(find -L "$dir" -maxdepth 1 -name '*.gml.gz' | sort)
    if [ ! -f "$dir/.xml-bytes" ]; then
        cat "${files[@]}" | zcat | wc -c > "$dir/.xml-bytes"
    fi
    if [ ! -f "$dir/.road-links" ]; then
        zcat "$dir/Highways_Rrami_RoadLink_FULL_001.gml.gz" | grep -c '<highway:RoadLink ' > "$dir/.road-links" || true
    fi
    extra=()
    case "$set" in mix-*) extra=(--speed-limits --average-speeds average) ;; esac
    schema=$(echo "$set" | tr -c 'a-z0-9\n' '_')
    echo "== $set: ${#files[@]} files, $(cat "$dir/.xml-bytes") bytes of XML, $(cat "$dir/.road-links") road links"

    for run in $(seq 1 "$runs"); do
        mif=$data/out/$set-mif
        rm -rf "$mif" && mkdir -p "$mif"
        measure "$set" "hexmoor mif" "$run" "$hexmoor" convert "$dir" "$mif" --format mif --quiet "${extra[@]}"

        pg=$data/out/$set-pg
        rm -rf "$pg" && mkdir -p "$pg"
        measure "$set" "hexmoor pgrouting" "$run" "$hexmoor" convert "$dir" "$pg" --format pgrouting \
            --pg "$CONNINFO" --schema "hx_$schema" --overwrite --quiet "${extra[@]}"

        [ -f "$mif/highways.mif" ] || continue
        # GDAL's defaults for a new table: COPY, then a GiST index on the geometry.
        sql -c "DROP SCHEMA IF EXISTS ogr_$schema CASCADE" -c "CREATE SCHEMA ogr_$schema" 2> /dev/null
        measure "$set" "ogr2ogr mif to pg" "$run" ogr2ogr -f PostgreSQL "PG:$CONNINFO" "$mif/highways.mif" \
            -nln "ogr_$schema.highways" -lco SCHEMA="ogr_$schema" -lco GEOMETRY_NAME=geom \
            -a_srs EPSG:27700 -nlt LINESTRING
        if [ "$with_gpkg" = 1 ]; then
            rm -f "$data/out/$set-ogr.gpkg"
            measure "$set" "ogr2ogr mif to gpkg" "$run" ogr2ogr -f GPKG "$data/out/$set-ogr.gpkg" "$mif/highways.mif"
        fi
    done
    for s in "hx_$schema" "ogr_$schema"; do
        echo "  $s.highways: $(sql -c "SELECT count(*) FROM $s.highways") rows"
    done
done

python3 bench/bench_table.py "$results"
