#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given by
# BUILD_DIR), with Ninja and ccache. Extra arguments go to CMake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
# The test programs use precompiled headers, which ccache caches only with
# these relaxations.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DRECOVERY_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
