#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the OS NGD Transport form of the bench sets against their Highways form, and against
# GDAL's ogr2ogr of the road-link GeoPackage table to MapInfo, as medians of whole-process runs.
#
#   bench/run-ngd-bench.sh [--runs N] [--sets roads-200k,mix-200k] [--hexmoor PATH]
#
# The Highways sets come from tools/make_bench_data.py (bench/data/<set>, made when missing);
# their NGD form from tools/make_ngd_data.py (bench/data/ngd-<set>, GeoPackage). Prints one line
# per run kind: median wall time, CPU time (user + system) and peak resident memory (GNU time).
# This is a benchmark, not a test: nothing here fails on a slow result.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
sets="roads-200k,mix-200k"
hexmoor=build/release/cli/hexmoor
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --sets) sets="$2"; shift 2 ;;
        --hexmoor) hexmoor="$2"; shift 2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

data=bench/data
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# time_runs LABEL COMMAND...: runs COMMAND $runs times, prints the medians.
time_runs() {
    local label="$1"; shift
    local walls="" cpus="" mems=""
    for _ in $(seq "$runs"); do
        rm -rf "$out/run" && mkdir "$out/run"
        /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$@" > /dev/null 2>&1
        read -r wall user sys mem < "$out/time"
        walls+="$wall"$'\n'; cpus+="$(echo "$user + $sys" | bc)"$'\n'; mems+="$mem"$'\n'
    done
    printf "%-34s wall %6.2f s  cpu %6.2f s  peak %7.1f MiB\n" "$label" \
        "$(printf "%s" "$walls" | median)" "$(printf "%s" "$cpus" | median)" \
        "$(echo "$(printf "%s" "$mems" | median) / 1024" | bc -l)"
}

IFS=, read -ra set_list <<< "$sets"
for set in "${set_list[@]}"; do
    [ -e "$data/$set/.complete" ] || tools/make_bench_data.py --sets "$set"
    if [ ! -e "$data/ngd-$set/trn_ntwk_roadlink.gpkg" ]; then
        rm -rf "$data/ngd-$set"
        tools/make_ngd_data.py "$data/$set" "$data/ngd-$set"
    fi
    echo "== $set to MIF ($runs runs)"
    time_runs "Highways (*.gml.gz)" "$hexmoor" convert "$data/$set" "$out/run" --format mif --quiet
    time_runs "NGD (GeoPackage)" "$hexmoor" convert "$data/ngd-$set" "$out/run" --format mif --quiet
    time_runs "ogr2ogr trn_ntwk_roadlink.gpkg" ogr2ogr -f "MapInfo File" "$out/run/roads.mif" \
        "$data/ngd-$set/trn_ntwk_roadlink.gpkg"
done
