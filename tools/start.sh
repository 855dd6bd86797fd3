#!/usr/bin/env bash
# Builds the project and starts `recovery` in its program folder, which then
# also holds its session log (zqv_session_log.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
cd build/app
exec ./recovery "$@"
