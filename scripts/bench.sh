#!/usr/bin/env bash
# Builds amfield in Release and runs every performance figure: codec, transport, round trips
# through the whole handset, idle cost and start-up of both front ends, emulator capacity, a site
# of 30 AMs commissioned in auto mode.
# Writes docs/performance.md (figures with their goals, the machine, how to reproduce).
#
# Usage: scripts/bench.sh [--quick] [--build-dir DIR] [--output FILE]
#   --quick       a fast check: 100 queries and burns, 10 s windows, 2 start-up runs, a site of
#                 9 AMs
#   --build-dir   Release build directory (default: build-bench)
#   --output      where to write the report (default: docs/performance.md)
# Takes several minutes in full (two 60 s windows, the round trips, the Google Benchmarks).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/build_common.sh
. "$root/scripts/build_common.sh"
build=$root/build-bench
output=$root/docs/performance.md
quick=0
while [ $# -gt 0 ]; do
    case $1 in
        --quick) quick=1 ;;
        --build-dir) build=$2; shift ;;
        --output) output=$2; shift ;;
        *) sed -n '2,10p' "$0" >&2; exit 2 ;;
    esac
    shift
done
case $build in /*) ;; *) build=$PWD/$build ;; esac
case $output in /*) ;; *) output=$PWD/$output ;; esac

if [ "$quick" = 1 ]; then
    queries=100 window=10 startup_runs=2 idle_transport=3 min_time=0.1 mode="quick (--quick)"
    site_ams=9 site_reps=2
else
    queries=1000 window=60 startup_runs=5 idle_transport=10 min_time=0.5 mode="full"
    site_ams=30 site_reps=5
fi
handsets=100

log() { echo "bench.sh: $*" >&2; }

# Other work on the machine inflates CPU figures and wake-ups: the load is given with them.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
log "building (Release) in $build"
amfield_configure "$build" -DCMAKE_BUILD_TYPE=Release -DAMFIELD_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(amfield_jobs)" --target codec_bench transport_bench \
    transport_idle_cpu roundtrip_bench startup_probe commissioning_bench records_team_bench \
    site_bench amfield-boxsim amfield-cli amfield >/dev/null

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

log "codec"
"$build/bench/protocol/codec_bench" --benchmark_min_time="$min_time" --benchmark_color=false \
    >"$results/codec.txt" 2>&1
log "transport"
"$build/bench/transport/transport_bench" --benchmark_color=false >"$results/transport.txt" 2>&1
"$build/bench/transport/transport_idle_cpu" "$idle_transport" >"$results/transport_idle.txt" 2>&1
log "round trips ($queries queries and burns per row)"
"$build/bench/roundtrip/roundtrip_bench" --queries "$queries" --burns "$queries" \
    >"$results/roundtrip.txt" 2>&1
log "idle cost and start-up ($window s window)"
"$root/scripts/idle_cost.sh" "$build" "$window" "$startup_runs" >"$results/idle.txt"
log "commissioning (records, plans, exports)"
# The records are appended where a handset keeps them: a file system with a real sync.
records_dir=$(mktemp -d "${XDG_DATA_HOME:-$HOME/.local/share}/amfield-bench.XXXXXX" 2>/dev/null ||
    mktemp -d)
AMFIELD_BENCH_DIR=$records_dir "$build/bench/commissioning/commissioning_bench" \
    --benchmark_color=false --benchmark_min_time="$min_time" >"$results/commissioning.txt" 2>&1
rm -rf "$records_dir"
log "team records (push to a throwaway PostgreSQL server, site report)"
"$build/bench/records/records_team_bench" --runs 3 >"$results/team.txt" 2>&1
log "a site of $site_ams AMs in auto mode (AM latency 200 ms)"
"$build/bench/site/site_bench" --ams "$site_ams" --latency 200 --swap-within 2 \
    --reps "$site_reps" >"$results/site.txt" 2>&1
log "emulator capacity ($handsets handsets, $window s window)"
"$root/scripts/boxsim_capacity.sh" "$build" "$window" "$handsets" >"$results/capacity.txt"

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
cpu_mhz=$(sed -n 's/^cpu MHz[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler_version=$("$compiler" --version | head -n 1)
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git -C "$root" status --porcelain -- transport link screens ui protocol emulator bench 2>/dev/null | head -n 1)

# The client's share of the plain loop's frame rate, and the codec's ratio block.
transport_ratio=$(grep 'client/plain ratio' "$results/transport.txt" || echo "(no ratio printed)")
codec_ratios=$(sed -n '/^Ratio to baseline b/,$p' "$results/codec.txt")

mkdir -p "$(dirname "$output")"
{
    cat <<EOF
# Performance

What amfield costs a technician's handset, measured against its limits. Every figure below comes
from one run of \`scripts/bench.sh\` ($mode). Benchmarks are figures, not tests: nothing here
passes or fails a build. Where a baseline exists it was measured in the same run, and the figure
is given as a ratio to it.

## Machine

| | |
|---|---|
| CPU | $cpu_model ($(amfield_jobs) cores online, ${cpu_mhz:-?} MHz reported) |
| memory | $(free -h | awk '/^Mem:/ { print $2 }') |
| kernel | $(uname -sr) |
| compiler | $compiler_version, CMake Release (-O3 -DNDEBUG) |
| Qt | $(sed -n 's/^Qt6Core_DIR:PATH=//p' "$build/CMakeCache.txt" | head -n 1) |
| source | commit $commit${dirty:+ (working tree had local changes)} |
| run | $(date -u '+%Y-%m-%d %H:%M UTC') |
| load average (1, 5, 15 min) | $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end |

## 1. Codec and transport

Management packets beside OpenSSL's AES-128-CTR alone on the same bytes (goal: at most 2x the
bare cipher with a reused context), from \`bench/protocol/codec_bench\`:

\`\`\`
$codec_ratios
\`\`\`

Exact-length reads (12-byte header, then the body) through \`AsyncTcpClient\` beside a plain
blocking \`recv\` loop on loopback (goal: at least half the plain loop's frame rate), from
\`bench/transport/transport_bench\`:

\`\`\`
$transport_ratio
$(cat "$results/transport_idle.txt")
\`\`\`

## 2. Round trip: operator action to result

From \`bench/roundtrip/roundtrip_bench\`: the whole handset (AM state, other-functions and burn
screens, link, real transport, the recording front end) against the emulator on loopback. AM info
is timed from pressing "AMInfoUIButton" to the result dialog; a burn from pressing "burningButton"
to the read-back reply handled (seven requests in one write, seven results, "Burn Succeed!", the
AM information read back and compared). Beside each, in the same run and interleaved with it, a
plain blocking socket client sends the same request frames (built by the same builders) to the
same emulator and reads the reply frames. Port 1 keeps its GE link (management packets); port 2's
AM sends no keepalive, so its requests go as box messages. Timers run at their real intervals.

$(cat "$results/roundtrip.txt")

## 3. Idle cost and start-up

From \`scripts/idle_cost.sh\`. Goals: under 0.1 % of one core (60 ms of CPU per minute) for each
front end; under 10 MB resident for \`amfield-cli\`, under 80 MB for \`amfield\`.

$(cat "$results/idle.txt")

## 4. Emulator capacity

From \`scripts/boxsim_capacity.sh\`.

$(cat "$results/capacity.txt")

## 5. Commissioning: records, plans, exports

From \`bench/commissioning/commissioning_bench\`: appending one burn record with its sync to disk
(WAL, \`synchronous=FULL\`), loading a site plan of 10,000 rows (every row checked by the burn form's
rules), and exporting 100,000 records as CSV and as JSON. Goals: a plan of 10,000 rows in well
under a second; an append short beside a burn's own round trips.

\`\`\`
$(grep -E '^(Benchmark|-|BM_)' "$results/commissioning.txt")
\`\`\`

## 6. Team records: push and site report

From \`bench/records/records_team_bench\`: a throwaway PostgreSQL cluster on loopback (Debian's
server, \`fsync=on\`), a records file of 100,000 records of 10,000 AMs (burns stored and verified,
information shown), pushed to a new database, pushed again once all are there, and the HTML site
report of a 10,000-row plan over them, from the file and from the server. Goals: the push under
10 s, the push again under 1 s (it sends ids, not records), the report under 2 s.

$(cat "$results/team.txt")

## 7. A site in auto mode

From \`bench/site/site_bench\`: a site commissioned with \`--plan SITE.csv --auto\`, the whole
handset (application, screens, burn service, auto mode, real transport, records synced to disk,
the recording front end) against the emulator on loopback, its AMs answering each request 200 ms
after it arrives as an AM writing its flash does. The box's three AMs are on the ports, the rest of
the site waits beside it (\`amfield-boxsim --ams N\`). A simulated technician watches the AM state
screen's port cards and swaps an AM for the next one (\`swap N\`) at a random moment within 2 s of
its card turning green; every press and key they would make on the handset is counted (swaps are
not presses). The link's timers run at their real intervals (box poll 2.0 s), so a swapped-in AM
is found when a technician's handset would find it. Goals: no tap and no key per AM; three AMs at
once at most 1.2 times one AM alone.

$(cat "$results/site.txt")

## What limits the figures

$(cat "$root/bench/performance_notes.md")

## Reproducing

\`\`\`
scripts/bench.sh                 # everything, several minutes; writes docs/performance.md
scripts/bench.sh --quick         # 100 queries and burns, 10 s windows
# single figures, after a Release build in DIR:
DIR/bench/protocol/codec_bench
DIR/bench/transport/transport_bench
DIR/bench/transport/transport_idle_cpu 10
DIR/bench/roundtrip/roundtrip_bench --queries 1000 --burns 1000
DIR/bench/commissioning/commissioning_bench
DIR/bench/records/records_team_bench --runs 3
DIR/bench/site/site_bench --ams 30 --latency 200 --swap-within 2 --reps 5
scripts/idle_cost.sh DIR 60 5
scripts/boxsim_capacity.sh DIR 60 100
DIR/bench/system/startup_probe --runs 5 -- DIR/apps/console/amfield-cli --box '127.0.0.1:{PORT}'
\`\`\`
EOF
} >"$output"
log "wrote $output"
