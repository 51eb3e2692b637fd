#!/usr/bin/env bash
# Builds svgplay and the driver module, then runs svgplay.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
bash scripts/build.sh build
./build/svgplay --info
