#!/usr/bin/env bash
# Runs the start-up and memory benchmark on a private virtual display with a window manager and
# a private session bus, so the figures do not depend on the desktop it is started from.
#   bench/run-startup.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD=${1:?usage: bench/run-startup.sh BUILD_DIR [RUNS]}
RUNS=${2:-30}
BENCH=$(cd "$BUILD" && pwd)/bin/bench-startup
[ -x "$BENCH" ] || { echo "no $BENCH: build the project first" >&2; exit 1; }
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb xauth dbus-daemon dbus-bin)" >&2; exit 1; }
done
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
# The window manager maps and frames the windows as a desktop would; without one the figures
# are a little lower for both.
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
    if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; fi
    "$0" --runs "$1"; status=$?
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit $status' "$BENCH" "$RUNS"
