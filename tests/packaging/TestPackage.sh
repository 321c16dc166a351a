#!/usr/bin/env bash
# Installs the built program into a scratch root and builds its Debian package, then checks
# that the desktop finds what it needs where it looks: the program, the desktop entry, the
# icon and the AppStream metainfo, each naming the others rightly, and that both validators
# accept the entry and the metainfo. Exits 77 (skipped) when a validator or dpkg-deb is missing,
# after checking everything that does not need them.
set -uo pipefail

BUILD=${1:?usage: TestPackage.sh BUILD_DIR}
readonly kId=io.github.zenovaris.CharacterGenerator
readonly kProgram=zenovaris-chargen

failures=0
missingTools=()
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "PASS: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# The value of one key of the [Desktop Entry] group.
DesktopKey() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# The drawing module and the print module are loaded on first use, never at start: the window
# must not need the print system's library, the print module must, and both modules must lie in
# the one folder both programs look in (a folder relative to the program's, kept in it as a string).
CheckModules() {
    local root=$1 where=$2
    if ! have readelf || ! have strings; then
        missingTools+=(readelf/strings)
        return
    fi
    local program relative name module printModule=
    for program in $kProgram zenovaris-batch; do
        relative=$(strings -a "$root/usr/bin/$program" | grep -m 1 -x '\.\./.*/zenovaris-chargen')
        if [ -z "$relative" ]; then
            fail "$where: $program names no module folder"
            continue
        fi
        for name in zenovaris-paper.so zenovaris-print.so; do
            module=$(cd "$root/usr/bin" && realpath -m "$relative/$name")
            if [ -f "$module" ]; then
                pass "$where: $program finds ${module#"$root"} where it looks"
            else
                fail "$where: no $name where $program looks for it (${module#"$root"})"
            fi
            [ "$program $name" = "$kProgram zenovaris-print.so" ] && printModule=$module
        done
    done
    if readelf -d "$root/usr/bin/$kProgram" | grep NEEDED | grep -q 'libcups'; then
        fail "$where: the program itself links the print system's library"
    else
        pass "$where: the program starts without the print system's library"
    fi
    if [ -f "$printModule" ] && ! readelf -d "$printModule" | grep NEEDED | grep -q 'libcups\.so'; then
        fail "$where: the print module does not link the print system's library"
    fi
}

# Checks one installed tree, rooted at $1 with the prefix /usr.
CheckTree() {
    local root=$1 where=$2
    local bin=$root/usr/bin/$kProgram
    local desktop=$root/usr/share/applications/$kId.desktop
    local icon=$root/usr/share/icons/hicolor/scalable/apps/$kId.svg
    local metainfo=$root/usr/share/metainfo/$kId.metainfo.xml

    [ -x "$bin" ] && pass "$where: the program is installed as /usr/bin/$kProgram" ||
        fail "$where: no executable /usr/bin/$kProgram"
    CheckBatch "$root" "$where"
    for file in "$desktop" "$icon" "$metainfo"; do
        [ -s "$file" ] || fail "$where: ${file#"$root"} is missing or empty"
    done
    [ -s "$desktop" ] && [ -s "$icon" ] && [ -s "$metainfo" ] || return

    [ "$(DesktopKey "$desktop" Exec)" = "$kProgram" ] && pass "$where: the entry starts the installed program" ||
        fail "$where: Exec= is '$(DesktopKey "$desktop" Exec)', not $kProgram"
    [ "$(DesktopKey "$desktop" Icon)" = "$kId" ] && pass "$where: the entry's icon is the installed one" ||
        fail "$where: Icon= is '$(DesktopKey "$desktop" Icon)', not $kId"
    [ "$(DesktopKey "$desktop" Terminal)" = "false" ] || fail "$where: the entry would open a terminal"
    grep -q "<launchable type=\"desktop-id\">$kId.desktop</launchable>" "$metainfo" &&
        grep -q "<id>$kId</id>" "$metainfo" && pass "$where: the metainfo names the component and its entry" ||
        fail "$where: the metainfo's id or launchable does not match $kId"
    grep -q "<binary>$kProgram</binary>" "$metainfo" || fail "$where: the metainfo does not provide $kProgram"
    CheckModules "$root" "$where"
    # A scalable icon must say how big it is, or a theme draws it at an arbitrary size.
    grep -q '<svg[^>]*viewBox=' "$icon" && pass "$where: the icon is an SVG with a viewBox" ||
        fail "$where: the icon is not an SVG with a viewBox"

    if have desktop-file-validate; then
        local out
        if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
            pass "$where: desktop-file-validate accepts the entry"
        else
            fail "$where: desktop-file-validate: $out"
        fi
    else
        missingTools+=(desktop-file-validate)
    fi
    if have appstreamcli; then
        if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
            pass "$where: appstreamcli accepts the metainfo"
        else
            fail "$where: appstreamcli validate: $out"
        fi
    else
        missingTools+=(appstreamcli)
    fi
}

# The batch program beside the window: it runs from where it is installed, finds its PDF module
# there, and makes text and a PDF with no display.
CheckBatch() {
    local root=$1 where=$2
    local batch=$root/usr/bin/zenovaris-batch
    if [ ! -x "$batch" ]; then
        fail "$where: no executable /usr/bin/zenovaris-batch"
        return
    fi
    local modules
    modules=$(find "$root/usr/lib" -name zenovaris-paper.so 2>/dev/null)
    [ -n "$modules" ] && pass "$where: the drawing module is installed as ${modules#"$root"}" ||
        fail "$where: no zenovaris-paper.so under /usr/lib"
    local out=$SCRATCH/batch-${where//[^a-z]/}
    mkdir -p "$out"
    if (cd "$out" && env -u DISPLAY -u WAYLAND_DISPLAY "$batch" --count 3 --seed 1 --out sheets --pdf all.pdf --json all.jsonl) \
        >"$out/log" 2>&1 && [ -s "$out/sheets/character-3.txt" ] && head -c 5 "$out/all.pdf" | grep -q '%PDF-' &&
        [ "$(wc -l <"$out/all.jsonl")" -eq 3 ]; then
        pass "$where: the installed zenovaris-batch writes sheets, a PDF and JSON Lines"
    else
        fail "$where: the installed zenovaris-batch failed: $(cat "$out/log")"
    fi
    CheckSchema "$root" "$where" "$out/all.jsonl"
}

# The JSON's schema is installed beside the program's data, and the installed program's lines
# validate against it.
CheckSchema() {
    local root=$1 where=$2 lines=$3
    local schema=$root/usr/share/zenovaris-chargen/zenovaris-character.schema.json
    if [ ! -s "$schema" ]; then
        fail "$where: no /usr/share/zenovaris-chargen/zenovaris-character.schema.json"
        return
    fi
    if ! /usr/bin/python3 -c 'import jsonschema' 2>/dev/null; then
        missingTools+=(python3-jsonschema)
        return
    fi
    local out
    if out=$(/usr/bin/python3 - "$schema" "$lines" 2>&1 <<'PYTHON'
import json, sys
from jsonschema import Draft202012Validator
schema = json.load(open(sys.argv[1], encoding="utf-8"))
Draft202012Validator.check_schema(schema)
for line in open(sys.argv[2], encoding="utf-8"):
    Draft202012Validator(schema).validate(json.loads(line))
PYTHON
    ); then
        pass "$where: the installed schema is a JSON Schema, and the installed program's lines follow it"
    else
        fail "$where: the installed schema: $out"
    fi
}

# cmake --install, as a distribution would run it.
if DESTDIR=$SCRATCH/install cmake --install "$BUILD" --prefix /usr >"$SCRATCH/install.log" 2>&1; then
    CheckTree "$SCRATCH/install" "cmake --install"
else
    fail "cmake --install failed: $(cat "$SCRATCH/install.log")"
fi

# The Debian package.
if ! have dpkg-deb || ! have dpkg-shlibdeps; then
    missingTools+=(dpkg-deb/dpkg-shlibdeps)
elif ! (cd "$SCRATCH" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/deb") >"$SCRATCH/cpack.log" 2>&1; then
    fail "cpack -G DEB failed: $(cat "$SCRATCH/cpack.log")"
else
    debs=("$SCRATCH"/deb/*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        fail "cpack made no single .deb: ${debs[*]}"
    else
        deb=${debs[0]}
        [ "$(dpkg-deb -f "$deb" Package)" = "$kProgram" ] || fail "the package is named '$(dpkg-deb -f "$deb" Package)'"
        depends=$(dpkg-deb -f "$deb" Depends)
        echo "Depends: $depends"
        for needed in libqt6core6 libqt6gui6 libqt6widgets6 libcups2 fonts-liberation libacl1; do
            [[ ",$depends," =~ [,\ ]$needed[\ ,\(] ]] || fail "the package does not depend on $needed"
        done
        # Nothing outside /usr: a package never writes to /usr/local or /etc on its own.
        stray=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
        [ -z "$stray" ] || fail "the package installs outside /usr: $stray"
        dpkg-deb -x "$deb" "$SCRATCH/unpacked"
        CheckTree "$SCRATCH/unpacked" "the .deb"
    fi
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
if [ ${#missingTools[@]} -ne 0 ]; then
    echo "SKIP: not installed: $(printf '%s\n' "${missingTools[@]}" | sort -u | tr '\n' ' ')"
    exit 77
fi
echo "every package check passed"
