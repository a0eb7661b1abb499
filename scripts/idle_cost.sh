#!/usr/bin/env bash
# What an idle, connected handset costs: amfield-boxsim with three AMs online and keepalives
# running, amfield-cli (standard input held open) and amfield (Qt, offscreen) connected to it.
# Once every AM's keepalive runs for both handsets, CPU time and peak resident memory of each
# process are taken over the window. Then start-up to the first AM state request on the wire,
# measured on its own for each front end.
#
# Usage: scripts/idle_cost.sh BUILD_DIR [SECONDS] [STARTUP_RUNS]   (defaults 60 and 5)
# Prints Markdown (tables and the boxsim's closing status) on standard output.
set -euo pipefail

build=$(cd "${1:?usage: idle_cost.sh BUILD_DIR [SECONDS] [STARTUP_RUNS]}" && pwd)
seconds=${2:-60}
startup_runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=proc_sample.sh
. "$here/proc_sample.sh"

boxsim=$build/emulator/amfield-boxsim
cli=$build/apps/console/amfield-cli
gui=$build/apps/qt/amfield
probe=$build/bench/system/startup_probe
for binary in "$boxsim" "$cli" "$gui" "$probe"; do
    [ -x "$binary" ] || { echo "missing $binary" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do end_process "$pid"; done
    exec 7>&- 8>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_boxsim "$boxsim" "$work"
pids+=("$BOXSIM_PID")

mkfifo "$work/cli.in"
exec 8<>"$work/cli.in"
# Each handset records into its own data folder (recording on, as a technician runs it).
XDG_DATA_HOME="$work/cli-data" "$cli" --box "127.0.0.1:$BOXSIM_PORT" <"$work/cli.in" >"$work/cli.out" 2>&1 &
cli_pid=$!
pids+=("$cli_pid")
XDG_DATA_HOME="$work/gui-data" QT_QPA_PLATFORM=offscreen "$gui" --box "127.0.0.1:$BOXSIM_PORT" \
    -platform offscreen </dev/null >"$work/gui.out" 2>&1 &
gui_pid=$!
pids+=("$gui_pid")

# Start-up: the 2.0 s launch block, discovery, then the CA countdown of ports 2 and 3 (six polls)
# before their AMs start their keepalives.
settled=0
for _ in $(seq 60); do
    if [ "$(boxsim_keepalive_count)" -ge 6 ]; then settled=1; break; fi
    sleep 0.7
done
[ "$settled" = 1 ] || { echo "keepalives did not start for both handsets" >&2; boxsim_command status >&2; exit 1; }

declare -A stat0 sched0 ctx0
for pid in "$BOXSIM_PID" "$cli_pid" "$gui_pid"; do
    stat0[$pid]=$(cpu_ms_stat "$pid")
    sched0[$pid]=$(cpu_us_sched "$pid")
    ctx0[$pid]=$(ctx_switches "$pid")
done
sleep "$seconds"
declare -A stat1 sched1 hwm ctx1
for pid in "$BOXSIM_PID" "$cli_pid" "$gui_pid"; do
    stat1[$pid]=$(cpu_ms_stat "$pid")
    sched1[$pid]=$(cpu_us_sched "$pid")
    ctx1[$pid]=$(ctx_switches "$pid")
    hwm[$pid]=$(peak_rss_kb "$pid")
done
status=$(boxsim_command status)

row() {  # name pid cpu-goal-ms-per-minute rss-goal-mb
    local name=$1 pid=$2 goal_cpu=$3 goal_rss=$4
    local ms=$((stat1[$pid] - stat0[$pid]))
    local us=$((sched1[$pid] - sched0[$pid]))
    local per_minute core rss_mb
    per_minute=$(awk -v us="$us" -v s="$seconds" 'BEGIN { printf "%.1f", us / 1000 * 60 / s }')
    core=$(awk -v us="$us" -v s="$seconds" 'BEGIN { printf "%.4f", us / 1e6 / s * 100 }')
    rss_mb=$(awk -v kb="${hwm[$pid]}" 'BEGIN { printf "%.1f", kb / 1024 }')
    echo "| $name | $seconds | $ms | $(ratio1 "$us" 1000) | $per_minute | $core % | $goal_cpu | $rss_mb | $goal_rss |"
}

echo "Idle, connected, three AMs online with keepalives running; window of $seconds s after"
echo "every keepalive had started (both handsets on one boxsim)."
echo
echo "| process | window s | CPU ms (stat ticks) | CPU ms (scheduler, ns counters) | CPU ms per minute | share of one core | goal | peak resident MB (VmHWM) | goal |"
echo "|---|---|---|---|---|---|---|---|---|"
row "amfield-cli --box" "$cli_pid" "< 60 ms/min (0.1 %)" "< 10"
row "amfield --box -platform offscreen" "$gui_pid" "< 60 ms/min (0.1 %)" "< 80"
row "amfield-boxsim (serving both)" "$BOXSIM_PID" "-" "-"
echo
# The protocol's own minimum for one handset: a poll every 2 s and the answer to each AM's KR
# every 3 s (three AMs): 90 events a minute.
events=$(awk -v s="$seconds" 'BEGIN { printf "%d", s / 2 + 3 * s / 3 }')
wakeups() {  # name pid
    local name=$1 pid=$2 v n
    read -r v n <<<"$(ctx_switch_delta "${ctx0[$pid]}" "${ctx1[$pid]}")"
    echo "| $name | $seconds | $events | $v | $n | $(awk -v v="$v" -v s="$seconds" 'BEGIN { printf "%.0f", v * 60 / s }') | $(awk -v v="$v" -v e="$events" 'BEGIN { printf "%.2f", v / e }') | ≤ 2 |"
}
echo "Wake-ups in the same window: context switches of all the process's threads (voluntary: a"
echo "thread went to sleep and was woken; involuntary: it was preempted), beside the protocol's own"
echo "events for one handset (a poll every 2 s, a KR answer every 3 s for each of three AMs). A"
echo "thread that ends within the window is left out."
echo
echo "| process | window s | protocol events | voluntary switches | involuntary | wake-ups per minute | wake-ups per protocol event | goal |"
echo "|---|---|---|---|---|---|---|---|"
wakeups "amfield-cli --box" "$cli_pid"
wakeups "amfield --box -platform offscreen" "$gui_pid"
echo
echo "Records: amfield-cli \`$(grep -m1 '^records:' "$work/cli.out" | sed "s#$work/##")\`."
echo
echo "Protocol violations printed by the boxsim: $(boxsim_violations)"
echo
echo "Boxsim status at the end of the window (KRs sent and answered per session and port):"
echo
echo '```'
echo "$status" | grep -E 'connection|session'
echo '```'

for pid in "$gui_pid" "$cli_pid"; do end_process "$pid"; done
pids=("$BOXSIM_PID")

echo
echo "Start-up: process created to the first AM state request received by the box (emulator in"
echo "the probe, $startup_runs runs each). The 2.0 s launch block is the system's own; the last"
echo "column leaves it out."
echo
echo "| command | runs | median ms | min ms | max ms | median ms without the 2.0 s block |"
echo "|---|---|---|---|---|---|"
"$probe" --runs "$startup_runs" -- "$cli" --box '127.0.0.1:{PORT}' | sed "s#$build/##"
QT_QPA_PLATFORM=offscreen "$probe" --runs "$startup_runs" -- \
    "$gui" --box '127.0.0.1:{PORT}' -platform offscreen | sed "s#$build/##"
