#!/usr/bin/env bash
# Builds the browser edition into build-web/ and serves it on http://127.0.0.1:8000/ (loopback
# only). With --build it only builds, and prints the site folder's path on its last line.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/packages.sh"

build_only=0
case "${1:-}" in
    --build) build_only=1 ;;
    "") ;;
    *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

ensure_packages "${WEB_PACKAGES[@]}"
# Debian's emscripten finds its JavaScript optimizer's parser only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$ROOT/web" -B "$ROOT/build-web" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$ROOT/build-web" -j"$(nproc)"
SITE=$ROOT/build-web/site

if [ "$build_only" -eq 1 ]; then
    echo "$SITE"
    exit 0
fi
echo "The character generator is at http://127.0.0.1:8000/ (Ctrl-C stops it)."
exec /usr/bin/python3 "$ROOT/web/serve.py" "$SITE" 8000
