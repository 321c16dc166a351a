#!/usr/bin/env bash
# A throwaway print system for the printing tests: a private scheduler on a socket of its own,
# with one default queue that writes each job's PDF to a file.
#
#   print-system.sh start          starts it; prints its folder (CUPS_SERVER is FOLDER/cups.sock)
#   print-system.sh wait FOLDER N  waits up to N seconds until every job is done
#   print-system.sh set FOLDER STATE
#                                  puts the default queue in one state, from a fresh start: no jobs,
#                                  no output; STATE is one of
#                                    accepting  it takes jobs and prints them
#                                    rejecting  it refuses new jobs (cupsreject)
#                                    paused     it takes jobs and keeps them (cupsdisable)
#                                    denied     it refuses jobs from this user
#                                    small      the scheduler takes no request over 4 KiB
#                                    missing    there is no queue and so no default
#                                    failing    its device is a file in a folder that does not
#                                               exist: a job starts and stops with an error
#                                    stopped    the scheduler is not running (the folder stays)
#   print-system.sh hang FOLDER    stops the scheduler where it stands (SIGSTOP), as a hung one
#                                  stands: it takes connections and answers nothing
#   print-system.sh resume FOLDER  lets a hung scheduler go on (SIGCONT)
#   print-system.sh stop FOLDER    stops it and removes the folder
#
# The queue is "sheet", its device file FOLDER/out/sheet.pdf. Filters run as user lp, so the
# folder lives under /tmp with mode 0755 (not under /root, not in a 0700 temporary folder).
# If whoever started it (the test) goes away without stopping it, it is stopped all the same.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
QUEUE=sheet
PATH=$PATH:/usr/sbin

fail() { echo "print-system: $*" >&2; exit 2; }

start() {
    [ "$(id -u)" -eq 0 ] || fail "needs root: the scheduler runs its filters as user lp"
    command -v cupsd >/dev/null || fail "cupsd is not installed (package cups-daemon)"
    command -v lpadmin >/dev/null || fail "lpadmin is not installed (package cups-client)"
    getent passwd lp >/dev/null || fail "there is no user lp to run the filters"
    local dir
    dir=$(mktemp -d /tmp/sheet-print.XXXXXX)
    chmod 0755 "$dir"
    mkdir -p "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/out"
    chown lp "$dir/out"
    cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
MaxRequestSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
    cat >"$dir/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
CONF
    run_scheduler "$dir"
    add_queue "$dir"
    setsid "$0" watch "$dir" "$PPID" </dev/null >/dev/null 2>&1 &
    echo "$dir"
}

# Starts the scheduler on the folder's configuration and waits until it answers.
run_scheduler() {
    local dir=$1 i
    setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
        >>"$dir/log/cupsd.out" 2>&1 </dev/null &
    echo $! >"$dir/cupsd.pid"
    export CUPS_SERVER=$dir/cups.sock
    for i in $(seq 100); do
        if lpstat -r 2>/dev/null | grep -q 'is running'; then return 0; fi
        kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || { cat "$dir/log/"* >&2; stop "$dir"; fail "cupsd did not start"; }
        sleep 0.05
    done
    stop "$dir"
    fail "cupsd did not answer within 5 s"
}

# Stops the scheduler and keeps the folder.
halt_scheduler() {
    local dir=$1 pid i
    [ -f "$dir/cupsd.pid" ] || return 0
    pid=$(cat "$dir/cupsd.pid")
    # A hung scheduler takes its signal only once it goes on.
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
    for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
}

scheduler_running() {
    [ -f "$1/cupsd.pid" ] && kill -0 "$(cat "$1/cupsd.pid")" 2>/dev/null
}

# Sends the scheduler a signal, as hang and resume do.
signal_scheduler() {
    local dir=$1 signal=$2
    case $dir in /tmp/sheet-print.*) ;; *) fail "not a print-system folder: $dir" ;; esac
    scheduler_running "$dir" || fail "the scheduler is not running"
    kill "-$signal" "$(cat "$dir/cupsd.pid")"
}

# Adds the default queue, which writes each job's PDF to FOLDER/out/sheet.pdf.
add_queue() {
    local dir=$1
    # A queue without a driver file completes its jobs and writes nothing; this one passes the
    # PDF straight to the device file.
    # (lpadmin warns that driver files are deprecated; the warning goes to the log.)
    if ! lpadmin -p "$QUEUE" -E -v "file://$dir/out/sheet.pdf" -P "$HERE/print-system.ppd" \
        2>>"$dir/log/lpadmin.out"; then
        cat "$dir/log/lpadmin.out" >&2; stop "$dir"; fail "could not add the queue"
    fi
    lpadmin -d "$QUEUE" || { stop "$dir"; fail "could not make the queue the default"; }
}

set_state() {
    local dir=$1 state=$2 limit=
    case $dir in /tmp/sheet-print.*) ;; *) fail "not a print-system folder: $dir" ;; esac
    case $state in accepting|rejecting|paused|denied|small|missing|failing|stopped) ;; *) fail "no such state: $state" ;; esac
    export CUPS_SERVER=$dir/cups.sock
    if scheduler_running "$dir"; then kill -CONT "$(cat "$dir/cupsd.pid")"; fi
    # The request limit lives in the scheduler's configuration: changing it means a restart.
    [ "$state" = small ] && limit="MaxRequestSize 4k"
    if ! grep -qx "${limit:-MaxRequestSize 0}" "$dir/cupsd.conf"; then
        halt_scheduler "$dir"
        sed -i '/^MaxRequestSize /d' "$dir/cupsd.conf"
        echo "${limit:-MaxRequestSize 0}" >>"$dir/cupsd.conf"
    fi
    scheduler_running "$dir" || run_scheduler "$dir"
    lpstat -p "$QUEUE" >/dev/null 2>&1 || add_queue "$dir"
    # Access first: a user the queue refuses may not change it either. Jobs go before the queue
    # is enabled, so none of them starts printing.
    lpadmin -p "$QUEUE" -u allow:all || fail "could not reset the queue's access"
    cancel -a -x "$QUEUE" 2>/dev/null || true
    lpadmin -p "$QUEUE" -v "file://$dir/out/sheet.pdf" || fail "could not reset the queue's device"
    cupsaccept "$QUEUE" && cupsenable "$QUEUE" && lpadmin -d "$QUEUE" || fail "could not reset the queue"
    rm -f "$dir/out/sheet.pdf"
    case $state in
    rejecting) cupsreject "$QUEUE" ;;
    paused) cupsdisable "$QUEUE" ;;
    denied) lpadmin -p "$QUEUE" -u deny:"$(id -un)" ;;
    missing) lpadmin -x "$QUEUE" ;;
    failing) lpadmin -p "$QUEUE" -v "file://$dir/no-such-folder/sheet.pdf" ;;
    stopped) halt_scheduler "$dir" ;;
    esac
}

wait_idle() {
    local dir=$1 seconds=${2:-30} i
    export CUPS_SERVER=$dir/cups.sock
    for i in $(seq $((seconds * 10))); do
        if [ -z "$(lpstat -o "$QUEUE" 2>/dev/null)" ] && [ -n "$(lpstat -W completed -o "$QUEUE" 2>/dev/null)" ]; then
            return 0
        fi
        sleep 0.1
    done
    lpstat -W all -o "$QUEUE" >&2 || true
    fail "the job did not complete within $seconds s"
}

# Stops the print system once its owner has gone, unless it was stopped already.
watch() {
    local dir=$1 owner=$2
    while kill -0 "$owner" 2>/dev/null && [ -d "$dir" ]; do sleep 0.5; done
    if [ -d "$dir" ]; then stop "$dir"; fi
}

stop() {
    local dir=$1
    case $dir in /tmp/sheet-print.*) ;; *) fail "not a print-system folder: $dir" ;; esac
    halt_scheduler "$dir"
    rm -rf "$dir"
}

case ${1:-} in
start) start ;;
wait) [ $# -ge 2 ] || fail "usage: $0 wait FOLDER [SECONDS]"; wait_idle "$2" "${3:-30}" ;;
set) [ $# -ge 3 ] || fail "usage: $0 set FOLDER STATE"; set_state "$2" "$3" ;;
hang) [ $# -ge 2 ] || fail "usage: $0 hang FOLDER"; signal_scheduler "$2" STOP ;;
resume) [ $# -ge 2 ] || fail "usage: $0 resume FOLDER"; signal_scheduler "$2" CONT ;;
watch) watch "$2" "$3" ;;
stop) [ $# -ge 2 ] || fail "usage: $0 stop FOLDER"; stop "$2" ;;
*) fail "usage: $0 start | wait FOLDER [SECONDS] | set FOLDER STATE | hang FOLDER | resume FOLDER | stop FOLDER" ;;
esac
