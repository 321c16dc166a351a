#!/usr/bin/env bash
# Compares two builds of the program in one run: start-up (the earlier build's window started in
# the same alternating rounds as the four windows of bench-startup) and click latency (bench-clicks
# of each build in turn, the same seed for both in each round, the order turning every round).
#   bench/run-side-by-side.sh BEFORE_BUILD AFTER_BUILD [CLICK_ROUNDS] [CAREERS] [STARTUP_ROUNDS]
# Per handler it prints the median over the rounds of each build's median and 99th percentile,
# and the median of the per-round ratios after / before.
set -euo pipefail
BEFORE=$(cd "${1:?usage: bench/run-side-by-side.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [CAREERS] [STARTUP_ROUNDS]}" && pwd)
AFTER=$(cd "${2:?usage: bench/run-side-by-side.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [CAREERS] [STARTUP_ROUNDS]}" && pwd)
ROUNDS=${3:-8}
CAREERS=${4:-500}
STARTUP_ROUNDS=${5:-100}
HERE=$(cd "$(dirname "$0")" && pwd)
for build in "$BEFORE" "$AFTER"; do
    for bench in bench-clicks bench-startup-form1; do
        [ -x "$build/bin/$bench" ] || { echo "no $build/bin/$bench: build it first" >&2; exit 1; }
    done
done
[ -x "$AFTER/bin/bench-startup" ] || { echo "no $AFTER/bin/bench-startup: build it first" >&2; exit 1; }

OUT=$(mktemp -d -t side-by-side-XXXXXX)
trap 'rm -rf "$OUT"' EXIT

if [ "$STARTUP_ROUNDS" -gt 0 ]; then
    echo "== Start-up: $AFTER against $BEFORE, $STARTUP_ROUNDS rounds"
    "$HERE/on-private-display.sh" "$AFTER/bin/bench-startup" --runs "$STARTUP_ROUNDS" --before "$BEFORE/bin/bench-startup-form1"
fi

echo
echo "== Clicks: $ROUNDS rounds of $CAREERS careers each, seeds 1 to $ROUNDS"
for round in $(seq 1 "$ROUNDS"); do
    order="before after"
    [ $((round % 2)) -eq 0 ] && order="after before"
    for which in $order; do
        build=$BEFORE
        [ "$which" = after ] && build=$AFTER
        QT_QPA_PLATFORM=offscreen "$build/bin/bench-clicks" --careers "$CAREERS" --seed "$round" >"$OUT/$which.$round" 2>/dev/null
    done
done

# Handler rows: a name at the line's start (a sub-row of a mode is indented), then clicks,
# median and p99 of the handler's own time.
awk -v rounds="$ROUNDS" '
    function median(list,   n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    FNR == 1 { split(FILENAME, part, "/"); split(part[length(part)], name, "."); which = name[1]; round = name[2] }
    /^(Command|List)[0-9]/ && NF >= 4 {
        if (!($1 in seen)) { seen[$1] = 1; order[++handlers] = $1 }
        med[which, $1] = med[which, $1] " " $3; p99[which, $1] = p99[which, $1] " " $4
        m[which, $1, round] = $3; q[which, $1, round] = $4
    }
    END {
        printf "%-10s %13s %13s %12s %13s %13s %12s\n", "handler", "median before", "median after", "after/before",
               "p99 before", "p99 after", "after/before"
        for (h = 1; h <= handlers; h++) {
            k = order[h]; rm = ""; rq = ""
            for (r = 1; r <= rounds; r++) {
                if ((("before", k, r) in m) && (("after", k, r) in m)) {
                    rm = rm " " m["after", k, r] / m["before", k, r]; rq = rq " " q["after", k, r] / q["before", k, r]
                }
            }
            printf "%-10s %13.1f %13.1f %12.3f %13.1f %13.1f %12.3f\n", k, median(med["before", k]), median(med["after", k]),
                   median(rm), median(p99["before", k]), median(p99["after", k]), median(rq)
        }
    }' "$OUT"/before.* "$OUT"/after.*
echo
echo "Reproduce: bench/run-side-by-side.sh BEFORE_BUILD AFTER_BUILD $ROUNDS $CAREERS $STARTUP_ROUNDS"
