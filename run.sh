#!/usr/bin/env bash
# Sets up, builds and starts VESK.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
exec ./build/src/vesk "$@"
