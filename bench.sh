#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every one, then prints the median of each case:
# time, time per audio frame, how many times faster than real time at 48 kHz, and for the
# audio thread the share of one core that a 48 kHz stereo stream costs.
#
#   ./bench.sh                                   all benchmarks, 5 repetitions per case
#   BENCH_REPETITIONS=9 ./bench.sh               more repetitions for a steadier median
#   ./bench.sh --benchmark_filter=loadJob        extra arguments go to every benchmark binary
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-dependencies.sh

repetitions=${BENCH_REPETITIONS:-5}
results=build/bench-results

targets=()
for source in bench/*.cpp; do
    targets+=("bench_$(basename "$source" .cpp)")
done

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target "${targets[@]}"

rm -rf "$results"
mkdir -p "$results"

echo "load before the run: $(uptime | sed 's/.*load average: //')"

for target in "${targets[@]}"; do
    echo "running $target"
    "build/bench/$target" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$target.json" \
        --benchmark_out_format=json \
        "$@" > "$results/$target.log" 2>&1 || { cat "$results/$target.log"; exit 1; }
done

echo "load after the run: $(uptime | sed 's/.*load average: //')"
echo "full output: $results/"

if ! command -v python3 > /dev/null 2>&1; then
    cat "$results"/*.log
    exit 0
fi

python3 - "$results"/*.json <<'EOF'
import json
import re
import sys

rate = 48000.0
scale = { "ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9 }

def format_time(ns):
    for unit, factor in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= factor:
            return f"{ns / factor:.3f} {unit}"
    return f"{ns:.1f} ns"

rows = []

for path in sys.argv[1:]:
    try:
        with open(path) as f:
            report = json.load(f)
    except ValueError:
        continue  # a filter that matched nothing in this binary leaves its file empty

    for case in report.get("benchmarks", []):
        name = case["run_name"]

        if case.get("error_occurred"):
            failed = (name, "failed: " + case.get("error_message", ""), "", "", "", "")
            if failed not in rows:
                rows.append(failed)
            continue

        # One repetition reports the run itself, more report aggregates and the median is used.
        if case.get("run_type") == "aggregate" and case.get("aggregate_name") != "median":
            continue

        time_key = "real_time" if "/real_time" in name else "cpu_time"
        time_ns = case[time_key] * scale[case["time_unit"]]

        per_frame = case.get("ns_per_frame")
        if per_frame is None and case.get("frames_per_second"):
            per_frame = 1e9 / case["frames_per_second"]

        realtime = case.get("x_realtime", case.get("x_real_time"))
        if realtime is None and per_frame:
            realtime = 1e9 / (rate * per_frame)

        share = case.get("core_share_48k", case.get("core_share"))

        memory = [f"{key.replace('_bytes', '')} {int(case[key])} B"
                  for key in ("peak_bytes", "held_bytes", "decoded_bytes") if key in case]

        rows.append((re.sub(r"/(real_time|min_time:[^/]*|iterations:\d+|repeats:\d+)", "", name),
                     format_time(time_ns),
                     f"{per_frame:.2f}" if per_frame else "",
                     f"{realtime:.1f}" if realtime else "",
                     f"{100.0 * share:.3f} %" if share else "",
                     ", ".join(memory)))

header = ("case (medians)", "time", "ns/frame", "x real time", "core share", "memory")
widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]

for row in [header, tuple("-" * w for w in widths)] + rows:
    print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
EOF
