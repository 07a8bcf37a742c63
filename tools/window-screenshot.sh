#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the manual's picture of the window (docs/window-map.png, or the file named as the first
# argument): the window test that converts the sample data set saves the window with the map of
# the network it wrote, on a real X server (Xvfb). Needs a release build of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/window-map.png}")
test=build/release/tests/gui_main_window_test
[ -x "$test" ] || { echo "build the tests first: cmake --build --preset release" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb HEXMOOR_WINDOW_SCREENSHOT="$out" \
    "$test" --gtest_filter=MainWindowTest.SampleRunEndsWithTheMapOfItsNetwork
echo "$out"
