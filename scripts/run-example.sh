#!/usr/bin/env bash
# Installs what the build needs, builds the driver module and svgplay (not
# the tests), and replays the bar chart example into build/bar-chart.svg;
# svgplay says where it wrote the document.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
ZOL_TARGETS=svgplay bash scripts/build.sh build
./build/svgplay examples/bar-chart.play -o "$top/build/bar-chart.svg"
echo "run-example: open build/bar-chart.svg in a browser or an SVG viewer"
