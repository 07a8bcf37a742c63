#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds hexmoor (release) and converts the bundled sample data set to MIF/MID in out/.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs" --target hexmoor
./build/release/cli/hexmoor --version
