#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: once in the release configuration, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

# The asan test preset sets intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 can take
# a dynamic TLS block of a library loaded at run time (GDAL, in the TAB tests) for an old glibc
# layout and crash LeakSanitizer at exit ("Tracer caught signal 11"), depending on nothing but
# where the block lands in memory.
jobs=$(nproc 2>/dev/null || echo 2)
for preset in release asan; do
    echo "== $preset =="
    cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" --no-tests=error
done

# The window once more on a real X server: the same tests, a sample conversion and the map's
# pixels among them.
if command -v xvfb-run > /dev/null && [ -x build/release/tests/gui_main_window_test ]; then
    echo "== window under Xvfb =="
    for test in gui_main_window_test gui_map_view_test; do
        xvfb-run -a env QT_QPA_PLATFORM=xcb "build/release/tests/$test"
    done
fi

# Fuzz targets: built with clang and run briefly, so that they keep building and running.
# fuzz/run.sh runs them longer; FUZZ_SECONDS sets the time per target here.
if command -v clang++ > /dev/null; then
    echo "== fuzz =="
    fuzz/run.sh "${FUZZ_SECONDS:-20}"
else
    echo "== fuzz: skipped, clang++ not found =="
fi
