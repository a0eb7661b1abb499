# Helpers for the whole-program figures (sourced by idle_cost.sh and boxsim_capacity.sh):
# CPU time and peak memory of running processes from /proc, and an amfield-boxsim driven
# through its console.

# CPU time of process $1 in milliseconds: utime + stime from /proc/PID/stat (clock ticks, all
# threads, exited ones included). Resolution: one tick.
cpu_ms_stat() {
    local ticks
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null) || return 1
    echo $((ticks * 1000 / $(getconf CLK_TCK)))
}

# CPU time of process $1 in microseconds from the scheduler's per-thread nanosecond counters
# (live threads only; finer than the tick count).
cpu_us_sched() {
    local total=0 ns f
    for f in /proc/"$1"/task/*/schedstat; do
        read -r ns _ < "$f" 2>/dev/null || continue
        total=$((total + ns))
    done
    echo $((total / 1000))
}

# Context switches of each live thread of process $1, one line per thread: "TID VOLUNTARY
# NONVOLUNTARY". A voluntary switch is the thread going to sleep, so each one stands for a
# wake-up. Compare two samples with ctx_switch_delta (threads come and go).
ctx_switches() {
    local f tid
    for f in /proc/"$1"/task/*/status; do
        tid=${f%/status}
        tid=${tid##*/}
        awk -v tid="$tid" '/^voluntary_ctxt_switches:/ { v = $2 } /^nonvoluntary_ctxt_switches:/ { n = $2 }
             END { if (v != "") print tid, v, n }' "$f" 2>/dev/null
    done
}

# "VOLUNTARY NONVOLUNTARY" switches between two ctx_switches samples ($1 before, $2 after): each
# thread alive at the end counts from its first sample, or from zero when it started since. A
# thread that ended within the window is not counted.
ctx_switch_delta() {
    awk 'NR == FNR { v0[$1] = $2; n0[$1] = $3; next } { v += $2 - v0[$1]; n += $3 - n0[$1] }
         END { print v + 0, n + 0 }' <(echo "$1") <(echo "$2")
}

# Peak and current resident memory of process $1 in kB (VmHWM, VmRSS).
peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Ends process $1 (started by the caller): SIGTERM, then SIGKILL after 3 s.
end_process() {
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for i in $(seq 30); do
        case $(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$pid/stat" 2>/dev/null) in
            Z | "") wait "$pid" 2>/dev/null || true; return 0 ;;
        esac
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    return 0
}

# Starts amfield-boxsim ($1) on a free loopback port with its console on a FIFO kept open on
# descriptor 7. Sets BOXSIM_PID, BOXSIM_PORT and BOXSIM_OUT (its output file) in the caller.
# $2 is a scratch directory.
start_boxsim() {
    local binary=$1 dir=$2 i
    BOXSIM_OUT="$dir/boxsim.out"
    rm -f "$dir/boxsim.in"
    mkfifo "$dir/boxsim.in"
    : >"$BOXSIM_OUT"
    exec 7<>"$dir/boxsim.in"
    "$binary" --listen 127.0.0.1 --port 0 <"$dir/boxsim.in" >"$BOXSIM_OUT" 2>&1 &
    BOXSIM_PID=$!
    for i in $(seq 100); do
        BOXSIM_PORT=$(sed -n 's/^amfield-boxsim listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$BOXSIM_OUT")
        [ -n "$BOXSIM_PORT" ] && return 0
        sleep 0.05
    done
    echo "amfield-boxsim did not start" >&2
    return 1
}

# Runs one console command on the boxsim and prints what it answered (the output that follows).
boxsim_command() {
    local before
    before=$(wc -l <"$BOXSIM_OUT")
    echo "$1" >&7
    sleep "${2:-0.3}"
    tail -n +$((before + 1)) "$BOXSIM_OUT"
}

# Number of (session, port) pairs whose keepalive runs with every KR answered so far, from
# the boxsim's status.
boxsim_keepalive_count() {
    boxsim_command status "${1:-0.3}" | grep -c ': keepalive, KR sent [1-9][0-9]*, answered [1-9]' || true
}

# Violations the boxsim printed so far.
boxsim_violations() { grep -c '^VIOLATION' "$BOXSIM_OUT" || true; }

# "12.3" from $1 / $2 with one decimal.
ratio1() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b == 0 ? 0 : a / b) }'; }
