#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given by
# BUILD_DIR), with Ninja and ccache. Extra arguments go to CMake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DRECOVERY_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
