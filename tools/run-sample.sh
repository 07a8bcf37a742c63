#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds hexmoor (release) and converts the bundled sample data set to MIF/MID in out/. The run's
# log goes to standard output; the last line (standard error) is the summary: records by link
# kind, turn restrictions written, elapsed time.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs" --target hexmoor
mkdir -p out
./build/release/cli/hexmoor convert samples out --format mif
