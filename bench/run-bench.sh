#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times hexmoor against the floors (zcat and libdeflate-gunzip of the same files) and against
# GDAL's ogr2ogr on the same road-link volume, as medians of several whole-process runs.
#
#   bench/run-bench.sh [--runs N] [--ogr-runs N] [--sets roads-200k,roads-1m,mix-200k,mix-1m,gb-5m]
#                      [--formats mif,shp,gml2,tab,gpkg,osm,osm-xml] [--no-ogr] [--no-build] [--hexmoor PATH]
#
# Builds the release hexmoor and the input generator (in build/bench, -O3), generates missing
# inputs with hexmoor-make-bench-data (bench/data/, git-ignored; tools/make_bench_data.py when
# the generator is not built), then prints one table per input set: median wall time and CPU
# time (user + system), their ratio, MB/s of decompressed XML and road links per second (from
# the wall time), peak resident memory, and the ratios to zcat, libdeflate-gunzip and ogr2ogr
# (MapInfo); then the CPU time of each thread of the hexmoor runs and the targets. Raw
# measurements go to bench/data/results.tsv and bench/data/threads.tsv. ogr2ogr runs without
# a cached .gfs schema file, as on the first conversion of a downloaded file. With osm asked for,
# osmium cat copying the PBF hexmoor wrote into a new PBF is the floor for reading and writing the
# same OpenStreetMap data.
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
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        *) echo "run-bench: unknown option $1" >&2; exit 2 ;;
    esac
done

data=bench/data
results=$data/results.tsv
threads=$data/threads.tsv
generator=build/bench/bench/hexmoor-make-bench-data
[ -x "$generator" ] || generator=build/release/bench/hexmoor-make-bench-data
mkdir -p "$data"

if [ "$build" = 1 ]; then
    # Its own build folder, so that a cached option of another build (warnings as errors,
    # sanitizers) never changes what is measured.
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHEXMOOR_BUILD_GUI=OFF \
        -DHEXMOOR_BUILD_BENCH=ON > /dev/null
    cmake --build build/bench --target hexmoor hexmoor-make-bench-data -j 2
fi
[ -x "$hexmoor" ] || { echo "run-bench: $hexmoor not found" >&2; exit 1; }

# Disk space: the inputs of each set not yet generated (gzip volumes and speed tables, with
# the road-link volume a mix shares with the road-link set of its size counted once), plus
# the largest output of one run (GML2 is about five times the compressed input).
need_mb=0
out_mb=0
IFS=, read -r -a set_list <<< "$sets"
for set in "${set_list[@]}"; do
    case "$set" in
        roads-200k) in_mb=41; run_mb=190 ;;      roads-1m) in_mb=202; run_mb=930 ;;
        mix-200k) in_mb=40; run_mb=440 ;;        mix-1m) in_mb=390; run_mb=2200 ;;
        gb-5m) in_mb=1950; run_mb=11000 ;;       *) in_mb=0; run_mb=0 ;;
    esac
    [ -f "$data/$set/.complete" ] || need_mb=$((need_mb + in_mb))
    [ "$run_mb" -gt "$out_mb" ] && out_mb=$run_mb
done
free_mb=$(df -Pm "$data" | awk 'NR == 2 { print $4 }')
echo "run-bench: ${need_mb} MB of inputs to generate, up to ${out_mb} MB of output at a time, ${free_mb} MB free in $data"
if [ $((need_mb + out_mb)) -gt "$free_mb" ]; then
    echo "run-bench: warning: not enough free disk space for these sets (gb-5m alone needs about 13 GB with GML2)" >&2
fi

if [ -x "$generator" ]; then
    "$generator" --out "$data" --sets "$sets"
else
    python3 tools/make_bench_data.py --out "$data" --sets "$sets"
fi

printf 'set\ttool\trun\twall_s\tmaxrss_kb\tcpu_s\tstatus\n' > "$results"
printf 'set\ttool\trun\tthread\tcpu_s\n' > "$threads"

# measure SET TOOL RUN COMMAND...: one timed whole-process run appended to the results, and
# the CPU time of each of its threads (bench/measure.py) to the thread table.
measure() {
    local set="$1" tool="$2" run="$3"
    shift 3
    local tfile thfile status
    tfile=$(mktemp)
    thfile=$(mktemp)
    if python3 bench/measure.py "$tfile" "$thfile" "$@" > /dev/null 2> "$data/last-stderr.txt"; then
        status=ok
    else
        status="exit$?"
        echo "run-bench: $tool on $set failed:" >&2
        tail -3 "$data/last-stderr.txt" >&2
    fi
    read -r wall rss user sys < <(tail -1 "$tfile")
    awk -v s="$set" -v t="$tool" -v r="$run" '{ printf "%s\t%s\t%s\t%d\t%s\n", s, t, r, NR, $2 }' "$thfile" >> "$threads"
    rm -f "$tfile" "$thfile"
    cpu=$(echo "$user $sys" | awk '{ printf "%.2f", $1 + $2 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "$tool" "$run" "$wall" "$rss" "$cpu" "$status" >> "$results"
    printf '  %-22s run %s: %6.2f s wall %6.2f s cpu %6d MB %s\n' "$tool" "$run" "$wall" "$cpu" $((rss / 1024)) "$status"
}

# The main file a format writes; a writer that does not exist yet falls back to MIF.
main_file() {
    case "$1" in mif) echo highways.mif ;; shp) echo highways.shp ;; gml2) echo highways.xml ;;
        gpkg) echo highways.gpkg ;; osm) echo highways.osm.pbf ;; osm-xml) echo highways.osm ;;
        *) echo highways.tab ;; esac
}

IFS=, read -r -a format_list <<< "$formats"
mem_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
for fmt in "${format_list[@]}"; do
    case "$fmt" in mif|shp|gml2|tab|gpkg|osm|osm-xml) ;; *) echo "run-bench: unknown format $fmt" >&2; exit 2 ;; esac
done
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
    case "$set" in mix-*|gb-*) extra=(--speed-limits --average-speeds average) ;; esac
    set_ogr_runs=${ogr_runs:-$([ "$set" = roads-1m ] && echo 1 || echo "$runs")}
    echo "== $set: ${#files[@]} files, $(cat "$dir/.xml-bytes") bytes of XML, $(cat "$dir/.road-links") road links"

    for run in $(seq 1 "$runs"); do
        measure "$set" "zcat" "$run" sh -c 'zcat "$@" > /dev/null' sh "${files[@]}"
        # libdeflate-gunzip holds a whole decompressed file in memory (15 GB for gb-5m's roads)
        if command -v libdeflate-gunzip > /dev/null && [ "$(cat "$dir/.xml-bytes")" -lt $((mem_kb * 1024 / 2)) ]; then
            measure "$set" "libdeflate-gunzip" "$run" sh -c 'for f; do libdeflate-gunzip -cf "$f"; done > /dev/null' sh "${files[@]}"
        elif [ "$run" = 1 ]; then
            echo "  (libdeflate-gunzip left out: the set's XML is more than half the available memory)"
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
        if [[ ",$formats," == *,osm,* && -f $data/out/$set-osm/highways.osm.pbf ]] && command -v osmium > /dev/null; then
            measure "$set" "osmium cat pbf" "$run" osmium cat --overwrite -o "$data/out/$set-osmium.osm.pbf" "$data/out/$set-osm/highways.osm.pbf"
        fi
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

python3 bench/bench_table.py "$results" "$threads"
