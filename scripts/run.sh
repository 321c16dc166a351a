#!/usr/bin/env bash
# Installs what is missing, builds the program and starts its window.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/packages.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "error: no display found (DISPLAY is not set); run this from a desktop session." >&2
    exit 1
fi
ensure_packages "${BUILD_PACKAGES[@]}"
# Only the program: the tests are built by the test command.
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build" -j"$(nproc)" --target zenovaris-chargen
exec "$ROOT/build/bin/zenovaris-chargen"
