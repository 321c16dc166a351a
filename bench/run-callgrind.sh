#!/usr/bin/env bash
# Counts the instructions each start-up probe runs until its window is mapped and painted, and on
# until it is idle, under callgrind on a private virtual display; shows where the font stack and
# the loader spend them, and what runs from the first paint to idle, function by function, in the
# program beside the plain window. Counts barely vary from run to run (times do), so they show
# what a change saves.
#   bench/run-callgrind.sh BUILD_DIR [OUT_DIR]
# OUT_DIR keeps the callgrind files (callgrind_annotate --inclusive=yes FILE reads them):
# PROBE.callgrind.1 to the map and first paint, PROBE.callgrind from there to idle.
set -euo pipefail
BUILD=${1:?usage: bench/run-callgrind.sh BUILD_DIR [OUT_DIR]}
OUT=${2:-$(mktemp -d -t bench-callgrind-XXXXXX)}
BIN=$(cd "$BUILD" && pwd)/bin
HERE=$(cd "$(dirname "$0")" && pwd)
command -v valgrind >/dev/null || { echo "needs valgrind (Debian: valgrind)" >&2; exit 1; }
mkdir -p "$OUT"

PROBES=(bare text plain form1)
LABELS=("bare window" "one line of text" "plain window" "zenovaris-chargen")
for probe in "${PROBES[@]}"; do
    [ -x "$BIN/bench-startup-$probe" ] || { echo "no $BIN/bench-startup-$probe: build the project first" >&2; exit 1; }
    rm -f "$OUT/$probe.callgrind" "$OUT/$probe.callgrind".*
    "$HERE/on-private-display.sh" valgrind --tool=callgrind --callgrind-out-file="$OUT/$probe.callgrind" \
        "$BIN/bench-startup-$probe" --report "$OUT/$probe.report" 2>"$OUT/$probe.log" ||
        { cat "$OUT/$probe.log" >&2; exit 1; }
done

# Inclusive cost and number of calls of each function, summed over its callers.
FUNCTIONS=(
    "dl_main"
    "QApplication::QApplication(int&, char**, int)"
    "FcInitLoadConfigAndFonts"
    "QFontconfigDatabase::fallbacksForFamily(QString const&, QFont::Style, QFont::StyleHint, QChar::Script) const"
    "FcFontMatch"
    "FT_Load_Glyph"
    "QFontDatabasePrivate::load(QFontPrivate const*, int)"
)
HEADS=("loader" "QApplication" "fc config" "fallbacks" "fc match" "glyphs" "font loads")
costs() {  # FILE -> one line: total, then "cost calls" for each function
    local file=$1
    callgrind_annotate --tree=caller --auto=no --threshold=100 "$file" 2>/dev/null |
        awk -v names="$(printf '%s\n' "${FUNCTIONS[@]}")" '
            BEGIN { n = split(names, want, "\n") }
            /^$/ { cost = 0; calls = 0; next }
            /  < / {
                c = $1; gsub(",", "", c); cost += c
                if (match($0, /\([0-9]+x\)/)) calls += substr($0, RSTART + 1, RLENGTH - 3)
                next
            }
            /  \*  / {
                for (i = 1; i <= n; i++)
                    if (index($0, ":" want[i] " [") > 0 && !(i in got)) { got[i] = cost " " calls }
                cost = 0; calls = 0
            }
            END { for (i = 1; i <= n; i++) printf "%s ", (i in got ? got[i] : "0 0"); print "" }'
}

total() { awk '/^totals:/ { print $2 }' "$1"; }
millions() { awk -v c="$1" 'BEGIN { printf "%.2f", c / 1e6 }'; }

echo "Instructions (callgrind), millions:"
printf "%-20s %18s %20s %10s\n" "" "to the first paint" "first paint to idle" "to idle"
declare -A PAINT IDLE
for i in "${!PROBES[@]}"; do
    probe=${PROBES[$i]}
    PAINT[$probe]=$(total "$OUT/$probe.callgrind.1")
    IDLE[$probe]=$(total "$OUT/$probe.callgrind")
    printf "%-20s %18s %20s %10s\n" "${LABELS[$i]}" "$(millions "${PAINT[$probe]}")" "$(millions "${IDLE[$probe]}")" \
        "$(millions $((PAINT[$probe] + IDLE[$probe])))"
done
printf "%-20s %18s %20s %10s\n" "program - plain" "$(millions $((PAINT[form1] - PAINT[plain])))" \
    "$(millions $((IDLE[form1] - IDLE[plain])))" \
    "$(millions $((PAINT[form1] + IDLE[form1] - PAINT[plain] - IDLE[plain])))"
echo

echo "Instructions to the map and first paint (callgrind), millions, inclusive:"
printf "%-20s %8s" "" "total"
for head in "${HEADS[@]}"; do printf " %12s" "$head"; done
echo
declare -A TOTAL COST
for i in "${!PROBES[@]}"; do
    probe=${PROBES[$i]}
    file="$OUT/$probe.callgrind.1"
    TOTAL[$probe]=$(total "$file")
    read -r -a row <<<"$(costs "$file")"
    printf "%-20s %8.1f" "${LABELS[$i]}" "$(awk -v t="${TOTAL[$probe]}" 'BEGIN { print t / 1e6 }')"
    for ((k = 0; k < ${#FUNCTIONS[@]}; k++)); do
        cost=${row[$((2 * k))]}
        COST[$probe,$k]=$cost
        printf " %12s" "$(awk -v c="$cost" -v n="${row[$((2 * k + 1))]}" 'BEGIN { printf "%.1f (%dx)", c / 1e6, n }')"
    done
    echo
done
# What our own code adds to the same controls.
printf "%-20s %+8.1f" "program - plain" "$(awk -v a="${TOTAL[form1]}" -v b="${TOTAL[plain]}" 'BEGIN { print (a - b) / 1e6 }')"
for ((k = 0; k < ${#FUNCTIONS[@]}; k++)); do
    printf " %12s" "$(awk -v a="${COST[form1,$k]}" -v b="${COST[plain,$k]}" 'BEGIN { printf "%+.1f", (a - b) / 1e6 }')"
done
echo
echo "(loader: loading and relocating the libraries before main; fallbacks: fontconfig fallback"
echo " lookups, each an FcFontSort; fc match: FcFontMatch; glyphs: FT_Load_Glyph)"
echo

# Inclusive cost of every function from the first paint to idle: "cost<TAB>function" lines.
inclusive() {
    callgrind_annotate --inclusive=yes --auto=no --threshold=100 "$1" 2>/dev/null |
        awk '/^ *[0-9,]+ \(/ { c = $1; gsub(",", "", c); sub(/^ *[0-9,]+ \([^)]*\) +/, ""); sub(/ \[[^]]*\]$/, ""); print c "\t" $0 }'
}
echo "From the first paint to idle, the functions whose cost differs most between the program and"
echo "the plain window (thousands of instructions, inclusive):"
printf "%10s %10s %10s  %s\n" "program" "plain" "difference" "function"
LC_ALL=C join -t $'\t' -a 1 -a 2 -e 0 -o 1.1,2.1,0 -1 2 -2 2 <(inclusive "$OUT/form1.callgrind" | LC_ALL=C sort -t $'\t' -k2,2) \
    <(inclusive "$OUT/plain.callgrind" | LC_ALL=C sort -t $'\t' -k2,2) |
    awk -F '\t' '{ d = $1 - $2; printf "%d\t%s\t%s\t%s\n", (d < 0 ? -d : d), $1, $2, $3 }' | sort -t $'\t' -k1,1nr | head -n 20 |
    awk -F '\t' '{ printf "%10.1f %10.1f %+10.1f  %s\n", $2 / 1e3, $3 / 1e3, ($2 - $3) / 1e3, substr($4, 1, 100) }'
echo "Callgrind files in $OUT. Reproduce: bench/run-callgrind.sh BUILD_DIR"
