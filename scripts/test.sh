#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the thread tests
# under ThreadSanitizer (any race fails them), then the fuzz targets
# (clang's libFuzzer, under both sanitizers), each run briefly. All treat
# compiler warnings as errors.
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh all
jobs=${ZOL_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== normal build"
# ZOL_TESTS is named: the example command configures the same tree without
# the tests, and CMake would keep that.
bash scripts/build.sh build -DZOL_TESTS=ON -DZOL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build (address, undefined)"
bash scripts/build.sh build-asan -DZOL_SANITIZE=ON -DZOL_TESTS=ON -DZOL_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== thread tests under ThreadSanitizer (only what they need is built)"
ZOL_TARGETS=test_threads bash scripts/build.sh build-tsan -DZOL_SANITIZE_THREAD=ON -DZOL_TESTS=ON -DZOL_WERROR=ON
TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/tests/test_threads
echo "== fuzz targets (clang, libFuzzer, a few seconds each over their corpora)"
CC=clang-16 CXX=clang++-16 bash scripts/build.sh build-fuzz -DZOL_FUZZ=ON -DZOL_TESTS=OFF -DZOL_WERROR=ON
ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
echo "== all tests passed"
