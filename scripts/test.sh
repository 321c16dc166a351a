#!/usr/bin/env bash
# Installs what is missing, builds the program and runs every test headless.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_into build
# Tests run on Qt's offscreen platform; a private session bus keeps Qt's accessibility bridge
# from starting stray bus daemons.
unset PRINTER LPDEST
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --test-dir "$ROOT/build" --output-on-failure -j"$(nproc)"
