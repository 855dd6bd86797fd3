#!/usr/bin/env bash
# Builds the project and starts `recovery` from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
exec build/app/recovery "$@"
