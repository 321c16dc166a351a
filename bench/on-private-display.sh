#!/usr/bin/env bash
# Runs a command on a private virtual display with a window manager, a private session bus and
# a private runtime folder, so start-up figures do not depend on the desktop it is started from.
#   bench/on-private-display.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: bench/on-private-display.sh COMMAND [ARGS...]" >&2; exit 2; }
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb xauth dbus-daemon dbus-bin)" >&2; exit 1; }
done
# Without the Liberation faces the window's captions fall back to other faces and the figures
# are not comparable with the README's.
if command -v fc-list >/dev/null && ! fc-list "Liberation Sans" family | grep -q .; then
    echo "warning: Liberation Sans is not installed (Debian: fonts-liberation); figures will differ" >&2
fi
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
# A desktop session has a runtime folder; without one Qt warns at every start.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# The window manager maps and frames the windows as a desktop would; without one the figures
# are a little lower for all.
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
    if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 0.5
    else echo "warning: no openbox (Debian: openbox); measuring without a window manager" >&2; fi
    "$@"; status=$?
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit $status' bash "$@"
