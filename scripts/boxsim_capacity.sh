#!/usr/bin/env bash
# Emulator capacity: one amfield-boxsim serving HANDSETS concurrent `amfield-cli --box` handsets,
# three AMs each with keepalives running. Once every handset's three keepalives run, the
# boxsim's CPU time is taken over the window and divided by the number of handset connections;
# every violation the boxsim printed during the whole run is counted.
#
# Usage: scripts/boxsim_capacity.sh BUILD_DIR [SECONDS] [HANDSETS]   (defaults 60 and 100)
# Prints Markdown on standard output.
set -euo pipefail

build=$(cd "${1:?usage: boxsim_capacity.sh BUILD_DIR [SECONDS] [HANDSETS]}" && pwd)
seconds=${2:-60}
handsets=${3:-100}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=proc_sample.sh
. "$here/proc_sample.sh"

boxsim=$build/emulator/amfield-boxsim
cli=$build/apps/console/amfield-cli
for binary in "$boxsim" "$cli"; do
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
boxsim_pid=$BOXSIM_PID

# Every handset reads the same FIFO, which stays open (and silent) until the end.
mkfifo "$work/cli.in"
exec 8<>"$work/cli.in"
cli_pids=()
for i in $(seq "$handsets"); do
    "$cli" --box "127.0.0.1:$BOXSIM_PORT" <"$work/cli.in" >/dev/null 2>&1 &
    cli_pids+=($!)
done
pids=("${cli_pids[@]}" "$boxsim_pid")

want=$((handsets * 3))
running=0
for _ in $(seq 90); do
    running=$(boxsim_keepalive_count 0.5)
    [ "$running" -ge "$want" ] && break
    sleep 0.5
done
[ "$running" -ge "$want" ] || { echo "only $running of $want keepalives started" >&2; exit 1; }

box0=$(cpu_us_sched "$boxsim_pid")
box0_ticks=$(cpu_ms_stat "$boxsim_pid")
cli0=0
for pid in "${cli_pids[@]}"; do cli0=$((cli0 + $(cpu_us_sched "$pid"))); done
sleep "$seconds"
box1=$(cpu_us_sched "$boxsim_pid")
box1_ticks=$(cpu_ms_stat "$boxsim_pid")
cli1=0
for pid in "${cli_pids[@]}"; do cli1=$((cli1 + $(cpu_us_sched "$pid"))); done
status=$(boxsim_command status 1)
connections=$(echo "$status" | sed -n 's/.* \([0-9]*\) handset connection(s).*/\1/p')
kr_sent=$(echo "$status" | awk '/KR sent/ { gsub(",", ""); s += $7 } END { print s + 0 }')
kr_answered=$(echo "$status" | awk '/KR sent/ { gsub(",", ""); a += $9 } END { print a + 0 }')
hwm=$(peak_rss_kb "$boxsim_pid")

box_us=$((box1 - box0))
cli_us=$((cli1 - cli0))
per_handset_ms=$(awk -v us="$box_us" -v n="$handsets" 'BEGIN { printf "%.2f", us / 1000 / n }')
per_handset_minute=$(awk -v us="$box_us" -v n="$handsets" -v s="$seconds" 'BEGIN { printf "%.2f", us / 1000 / n * 60 / s }')
core=$(awk -v us="$box_us" -v s="$seconds" 'BEGIN { printf "%.3f", us / 1e6 / s * 100 }')
cli_minute=$(awk -v us="$cli_us" -v n="$handsets" -v s="$seconds" 'BEGIN { printf "%.1f", us / 1000 / n * 60 / s }')

echo "One amfield-boxsim, $handsets concurrent \`amfield-cli --box\` handsets, three AMs each with"
echo "keepalives running; window of $seconds s once all $want keepalives had started."
echo
echo "| figure | value |"
echo "|---|---|"
echo "| handset connections at the end | $connections |"
echo "| boxsim CPU over the window | $(ratio1 "$box_us" 1000) ms (stat ticks: $((box1_ticks - box0_ticks)) ms), $core % of one core |"
echo "| boxsim CPU per handset connection | $per_handset_ms ms over $seconds s ($per_handset_minute ms per minute) |"
echo "| boxsim peak resident memory | $(ratio1 "$hwm" 1024) MB |"
echo "| KRs sent / answered in the run (all sessions) | $kr_sent / $kr_answered |"
echo "| protocol violations printed by the boxsim | **$(boxsim_violations)** (goal: 0) |"
echo "| amfield-cli CPU per handset, same window | $cli_minute ms per minute |"
