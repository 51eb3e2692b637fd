#!/usr/bin/env bash
# Configures and builds one tree: build.sh DIR [cmake options...]
# ZOL_TARGETS names the targets to build (default: all of them, the tests
# too). Uses ccache when the machine has it.
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
dir=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ZOL_JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
targets=()
for target in ${ZOL_TARGETS:-}; do targets+=(--target "$target"); done
cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$top/$dir" -j "$jobs" "${targets[@]}"
