#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them one at a time on one core:
#
#     sh scripts/fuzz.sh [TARGET|all] [SECONDS]
#
# TARGET is one of the targets in fuzz/targets (json, eventstream, refeventstream, inflate,
# customprops, kvantaprocessor, httpresponse, httpbody) or "all" (the default); SECONDS is the time each target runs
# (default 60). Each target starts from its seeds (fuzz/corpus/TARGET) and the corpus it grew
# before, which is kept outside the tree in build-fuzz/corpus/TARGET. A line per target gives
# its executions and coverage. A finding ends that target; the others still run, and the
# script exits with status 1. The finding's input is saved in build-fuzz/findings/TARGET/ and
# named in the target's line (once the bug is fixed, copy it into fuzz/reproducers/TARGET/,
# where the normal tests replay it); the target's whole output is in build-fuzz/logs/.
set -eu
cd "$(dirname "$0")/.."

targets="json eventstream refeventstream inflate customprops kvantaprocessor httpresponse httpbody"
which="${1:-all}"
seconds="${2:-60}"
case "$which" in
    all) ;;
    *)
        case " $targets " in
            *" $which "*) targets="$which" ;;
            *) echo "unknown fuzz target '$which' (one of: $targets, all)" >&2; exit 2 ;;
        esac
        ;;
esac

./scripts/install-deps.sh
build=build-fuzz
mkdir -p "$build"
# Only the fuzz programs and the parsers' sources they compile are built.
CC=clang CXX=clang++ cmake -S . -B "$build" -DKZEMBA_FUZZ=ON -DKZEMBA_BUILD_TESTS=OFF -DKZEMBA_BUILD_BENCH=OFF \
    -DKZEMBA_BROWSER=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }
program_list=""
for target in $targets; do program_list="$program_list fuzz_$target"; done
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $program_list

status=0
passed=0
failed=0
summary=""
for target in $targets; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    echo "fuzzing $target for $seconds s"
    # New inputs go to the first folder only: the seeds in the tree stay as they are.
    set +e
    # A smaller quarantine than ASan's 256 MiB keeps a long run's memory well below the limit.
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=64" UBSAN_OPTIONS="print_stacktrace=1" \
        QT_QPA_PLATFORM=offscreen \
        "$build/bin/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
        -dict="fuzz/dict/$target.dict" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1
    code=$?
    set -e
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 edges, \2 features, \3 inputs/p')
    line="$target: ${executions:-?} executions, coverage ${coverage:-?}"
    if [ "$code" -ne 0 ]; then
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        line="$line: FINDING (exit $code), input ${artifact:-not saved}, log $log"
        grep -E 'FUZZ FINDING|ERROR:|runtime error|SUMMARY' "$log" | head -n 5 >&2 || true
        status=1
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
    echo "$line"
    summary="$summary$line
"
done
printf '\nfuzzing summary (%s s per target):\n%s' "$seconds" "$summary"
echo "fuzz: $passed passed, $failed failed"
exit "$status"
