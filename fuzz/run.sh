#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time, starting from the seed corpus in fuzz/corpus/<target>/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS per target: first argument, else $FUZZ_SECONDS, else 60. Without TARGET every target
# runs. New inputs go to build/fuzz/corpus/<target>/ (not the repository's seeds, so that they
# stay small); a crash, leak, time-out or memory blow-up is written to
# build/fuzz/findings/<target>/ and makes the script end with status 1. $FUZZ_BUILD_DIR moves
# the build folder, $FUZZ_JOBS sets the build's parallelism (default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
shift $(($# > 0 ? 1 : 0))
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}

if ! command -v clang++ > /dev/null; then
    echo "fuzz/run.sh: clang++ not found (tools/install-deps.sh installs it)" >&2
    exit 2
fi
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    > /dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-2}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$root"/fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        if [ -x "$build/$name" ]; then targets+=("$name"); fi
    done
fi

failed=()
for target in "${targets[@]}"; do
    seeds="$root/fuzz/corpus/$target"
    work="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$work" "$findings" "$seeds"
    echo "== $target: $seconds s =="
    # -timeout: one input taking longer is a hang; -rss_limit_mb: memory blow-up; leaks are
    # reported by LeakSanitizer at the end of each input.
    if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "$seeds" > "$build/$target.log" 2>&1; then
        failed+=("$target")
        tail -n 40 "$build/$target.log" >&2
    else
        grep -E "^(stat::number_of_executed_units|stat::new_units_added|Done)" \
            "$build/$target.log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz/run.sh: findings in ${failed[*]} (see $build/findings/)" >&2
    exit 1
fi
echo "fuzz/run.sh: no findings"
