#!/usr/bin/env bash
# Takes docs/window-scale2.png: the window at a scale factor of 2 on a private virtual display,
# one click into a career (New Character, then the third service), so that the lists, the
# prompt box and the profile labels all hold text.
#   packaging/screenshot-scale2.sh BUILD_DIR [OUT.png]
# Needs xvfb, xauth, xdotool and imagemagick.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: packaging/screenshot-scale2.sh BUILD_DIR [OUT.png]}" && pwd)
OUT=$(realpath -m "${2:-$ROOT/docs/window-scale2.png}")
for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb xauth xdotool imagemagick)" >&2; exit 1; }
done
export QT_SCALE_FACTOR=2
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    "$0/bin/zenovaris-chargen" & app=$!
    trap "kill $app 2>/dev/null" EXIT
    for _ in $(seq 50); do wid=$(xdotool search --name "^Form1$" 2>/dev/null | head -n 1) && [ -n "$wid" ] && break; sleep 0.1; done
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # Window coordinates at a scale of 1, doubled: New Character, then the third row of List1.
    xdotool mousemove $((X + 2 * 56)) $((Y + 2 * 432)) click 1; sleep 0.5
    xdotool mousemove $((X + 2 * 150)) $((Y + 2 * 186)) click 1; sleep 0.5
    xdotool mousemove 0 0; sleep 0.3
    import -window "$wid" "$1"' "$BUILD" "$OUT"
echo "wrote $OUT"
