#!/usr/bin/env bash
# Runs the start-up and memory benchmark on a private virtual display (bench/on-private-display.sh).
#   bench/run-startup.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD=${1:?usage: bench/run-startup.sh BUILD_DIR [RUNS]}
RUNS=${2:-100}
BENCH=$(cd "$BUILD" && pwd)/bin/bench-startup
[ -x "$BENCH" ] || { echo "no $BENCH: build the project first" >&2; exit 1; }
exec "$(dirname "$0")/on-private-display.sh" "$BENCH" --runs "$RUNS"
