#!/bin/sh
# Reruns the benchmark table of bench/README.md: builds the benchmarks without sanitizers into
# build-bench/, runs every goal's program, and the long event-stream line that shows the
# splitter's cost stays linear, RUNS times (default 5), one after another, and prints
# the load average before each run and, for each row, the median ratio over the runs with the
# lowest and highest in brackets. Everything the programs printed is kept in
# build-bench/bench-runs.txt. Run it when the machine is quiet: the figures move with the load.
set -eu
cd "$(dirname "$0")/.."

runs=${1:-5}
cmake -S . -B build-bench -DKZEMBA_TEST_AREAS=httpserver -DKZEMBA_BROWSER=OFF -DKZEMBA_SANITIZE=OFF >/dev/null
cmake --build build-bench -j2 --target bench_pagecall bench_inflate bench_eventstream bench_httpget bench_httppost \
    kzembarefplugins >/dev/null

out=build-bench/bench-runs.txt
: >"$out"
i=1
while [ "$i" -le "$runs" ]; do
    echo "run $i of $runs, load average $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out"
    for program in "bench_pagecall small" "bench_pagecall records" "bench_pagecall string" "bench_inflate" \
        "bench_eventstream split" "bench_eventstream longline" "bench_httpget" "bench_httppost"; do
        # shellcheck disable=SC2086
        QT_QPA_PLATFORM=offscreen build-bench/bin/$program 2>/dev/null | tee -a "$out"
    done
    i=$((i + 1))
done

# A row is a line whose last field is a ratio ("1.23x"); its name is the first 28 columns.
echo
echo "median ratio over $runs runs (lowest-highest):"
awk '/x$/ && !/^case / {
        name = substr($0, 1, 28); sub(/ +$/, "", name)
        value = $NF; sub(/x$/, "", value)
        if (!(name in count)) order[++rows] = name
        values[name, ++count[name]] = value + 0
    }
    END {
        for (r = 1; r <= rows; ++r) {
            name = order[r]; n = count[name]
            for (a = 1; a <= n; ++a) sorted[a] = values[name, a]
            for (a = 2; a <= n; ++a) for (b = a; b > 1 && sorted[b - 1] > sorted[b]; --b) {
                t = sorted[b]; sorted[b] = sorted[b - 1]; sorted[b - 1] = t
            }
            printf "%-30s %6.2fx (%.2f-%.2f)\n", name, sorted[int((n + 1) / 2)], sorted[1], sorted[n]
        }
    }' "$out"
