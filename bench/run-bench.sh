#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times hexmoor against the floors (zcat and libdeflate-gunzip of the same files) and against
# GDAL's ogr2ogr on the same road-link volume, as medians of several whole-process runs.
#
#   bench/run-bench.sh [--runs N] [--ogr-runs N] [--sets roads-200k,roads-1m,mix-200k]
#                      [--formats mif,shp,gml2,tab,gpkg] [--no-ogr] [--no-build] [--hexmoor PATH]
#
# Generates missing inputs with tools/make_bench_data.py (bench/data/, git-ignored), builds the
# release hexmoor (in build/bench, -O3), then prints one table per input set: median wall
# time and CPU time (user + system), MB/s of decompressed XML and road links per second (from
# the wall time), peak resident memory (GNU time), and the ratios to zcat, libdeflate-gunzip
# and ogr2ogr (MapInfo). Raw measurements go to bench/data/results.tsv. ogr2ogr runs without
# a cached .gfs schema file, as on the first conversion of a downloaded file.
# This is a benchmark, not a test: nothing here fails on a slow result.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
ogr_runs=""
sets="roads-200k,roads-1m,mix-200k"
formats="mif,shp,gml2"
with_ogr=1
build=1
hexmoor=build/bench/cli/hexmoor

while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --ogr-runs) ogr_runs="$2"; shift 2 ;;
        --sets) sets="$2"; shift 2 ;;
        --formats) formats="$2"; shift 2 ;;
        --no-ogr) with_ogr=0; shift ;;
        --no-build) build=0; shift ;;
        --hexmoor) hexmoor="$2"; build=0; shift 2 ;;
        -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
        *) echo "run-bench: unknown option $1" >&2; exit 2 ;;
    esac
done

data=bench/data
results=$data/results.tsv
timer=/usr/bin/time
[ -x "$timer" ] || { echo "run-bench: GNU time (/usr/bin/time) is missing: tools/install-deps.sh" >&2; exit 1; }

python3 tools/make_bench_data.py --sets "$sets"

if [ "$build" = 1 ]; then
    # Its own build folder, so that a cached option of another build (warnings as errors,
    # sanitizers) never changes what is measured.
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHEXMOOR_BUILD_GUI=OFF > /dev/null
    cmake --build build/bench --target hexmoor -j 2
fi
[ -x "$hexmoor" ] || { echo "run-bench: $hexmoor not found" >&2; exit 1; }

printf 'set\ttool\trun\twall_s\tmaxrss_kb\tcpu_s\tstatus\n' > "$results"

# measure SET TOOL RUN COMMAND...: one timed whole-process run appended to the results.
measure() {
    local set="$1" tool="$2" run="$3"
    shift 3
    local tfile status
    tfile=$(mktemp)
    if "$timer" -f '%e %M %U %S' -o "$tfile" "$@" > /dev/null 2> "$data/last-stderr.txt"; then
        status=ok
    else
        status="exit$?"
        echo "run-bench: $tool on $set failed:" >&2
        tail -3 "$data/last-stderr.txt" >&2
    fi
    read -r wall rss user sys < <(tail -1 "$tfile")
    rm -f "$tfile"
    cpu=$(echo "$user $sys" | awk '{ printf "%.2f", $1 + $2 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "$tool" "$run" "$wall" "$rss" "$cpu" "$status" >> "$results"
    printf '  %-22s run %s: %6.2f s wall %6.2f s cpu %6d MB %s\n' "$tool" "$run" "$wall" "$cpu" $((rss / 1024)) "$status"
}

# The main file a format writes; a writer that does not exist yet falls back to MIF.
main_file() {
    case "$1" in mif) echo highways.mif ;; shp) echo highways.shp ;; gml2) echo highways.xml ;;
        gpkg) echo highways.gpkg ;; *) echo highways.tab ;; esac
}

IFS=, read -r -a set_list <<< "$sets"
IFS=, read -r -a format_list <<< "$formats"
for set in "${set_list[@]}"; do
    dir=$data/$set
    mapfile -t files < <(find "$dir" -maxdepth 1 -name '*.gml.gz' | sort)
    road_file=$dir/Highways_Rrami_RoadLink_FULL_001.gml.gz
    if [ ! -f "$dir/.xml-bytes" ]; then
        cat "${files[@]}" | zcat | wc -c > "$dir/.xml-bytes"
    fi
    if [ ! -f "$dir/.road-links" ]; then
        zcat "$road_file" | grep -c '<highway:RoadLink ' > "$dir/.road-links" || true
    fi
    extra=()
    case "$set" in mix-*) extra=(--speed-limits --average-speeds average) ;; esac
    set_ogr_runs=${ogr_runs:-$([ "$set" = roads-1m ] && echo 1 || echo "$runs")}
    echo "== $set: ${#files[@]} files, $(cat "$dir/.xml-bytes") bytes of XML, $(cat "$dir/.road-links") road links"

    for run in $(seq 1 "$runs"); do
        measure "$set" "zcat" "$run" sh -c 'zcat "$@" > /dev/null' sh "${files[@]}"
        if command -v libdeflate-gunzip > /dev/null; then
            measure "$set" "libdeflate-gunzip" "$run" sh -c 'for f; do libdeflate-gunzip -cf "$f"; done > /dev/null' sh "${files[@]}"
        fi
        for fmt in "${format_list[@]}"; do
            out=$data/out/$set-$fmt
            rm -rf "$out" && mkdir -p "$out"
            measure "$set" "hexmoor $fmt" "$run" "$hexmoor" convert "$dir" "$out" --format "$fmt" --quiet "${extra[@]}"
            if [ ! -f "$out/$(main_file "$fmt")" ]; then
                sed -i '$ s/\tok$/\tno-'"$fmt"'-output/' "$results"
                echo "  (no $(main_file "$fmt") written: row left out of the table)"
            fi
        done
        # With gpkg asked for: GDAL copying hexmoor's own MIF of this run into a GeoPackage,
        # the way to a GeoPackage without the gpkg format (on top of the MIF conversion).
        if [[ "$with_ogr" = 1 && ",$formats," == *,gpkg,* && -f $data/out/$set-mif/highways.mif ]] && command -v ogr2ogr > /dev/null; then
            rm -f "$data/out/$set-ogr.gpkg"
            measure "$set" "ogr2ogr mif to gpkg" "$run" ogr2ogr -f GPKG "$data/out/$set-ogr.gpkg" "$data/out/$set-mif/highways.mif"
        fi
    done
    # ogr2ogr reads the road-link volume only; the mix shares that volume with roads-200k.
    if [ "$with_ogr" = 1 ] && [ "${set#roads-}" != "$set" ] && command -v ogr2ogr > /dev/null; then
        for run in $(seq 1 "$set_ogr_runs"); do
            for driver in "MapInfo File" "ESRI Shapefile"; do
                out=$data/out/$set-ogr
                rm -rf "$out" "${road_file%.gz}".gfs "$road_file".properties "${road_file%.gml.gz}".gfs
                mkdir -p "$out"
                ext=$([ "$driver" = "MapInfo File" ] && echo mif || echo shp)
                measure "$set" "ogr2ogr $ext" "$run" ogr2ogr -f "$driver" "$out/highways.$ext" "/vsigzip/$road_file"
            done
        done
    fi
done

python3 bench/bench_table.py "$results"
