#!/usr/bin/env bash
# Installs what the build needs (scripts/setup.sh build: no test package),
# builds the driver module and svgplay without the tests, makes the folder
# out/ (which git ignores), where README's and docs/'s commands write, and
# replays the bar chart example into out/bar-chart.svg; svgplay says where
# it wrote the document.
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh build
# The tests are left out of the configuration too: configuring them asks for
# GoogleTest and libxml2, which only the test command installs.
ZOL_TARGETS=svgplay bash scripts/build.sh build -DZOL_TESTS=OFF
mkdir -p out
./build/svgplay examples/bar-chart.play -o "$top/out/bar-chart.svg"
echo "run-example: open out/bar-chart.svg in a browser or an SVG viewer"
