#!/usr/bin/env bash
# Builds the project and runs every test with CTest.
#   tools/run-tests.sh            release build in build/
#   tools/run-tests.sh --sanitize clang build with AddressSanitizer, UBSan and
#                                 libFuzzer in build-asan/: the engine, core,
#                                 the parsers, the tools and their tests and
#                                 fuzz targets (the Qt windows are left out),
#                                 each test program in six shards
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR=build-asan BUILD_TYPE=Debug CC=clang-14 CXX=clang++-14
  tools/build.sh -DRECOVERY_SANITIZE=ON -DRECOVERY_BUILD_BENCH=OFF -DRECOVERY_BUILD_GUI=OFF -DRECOVERY_TEST_SHARDS=6
else
  tools/build.sh
  BUILD_DIR=build
fi
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 900
