#!/bin/sh
# Sets up everything, builds with AddressSanitizer and UndefinedBehaviorSanitizer against Qt 5,
# and runs the tests; then builds the same tree against Qt 6 (build-qt6/, without the
# sanitizers) and runs the whole suite again; then builds the fuzz targets with clang and runs
# each from its seeds for a short time (KZEMBA_FUZZ_SECONDS, default 20), where a finding fails
# the run. The builds and test runs each print how long they took.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

started=$(date +%s)
lap() {
    now=$(date +%s)
    echo "== $1: $((now - started)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
    started=$now
}

cmake -S . -B build-test -DKZEMBA_SANITIZE=ON -DKZEMBA_WERROR=ON
cmake --build build-test -j"$(nproc)"
lap "Qt 5 sanitizer build"
(cd build-test && ctest --output-on-failure -j"$(nproc)" -LE bench)
lap "Qt 5 tests"

cmake -S . -B build-qt6 -DKZEMBA_QT_MAJOR=6 -DKZEMBA_WERROR=ON
cmake --build build-qt6 -j"$(nproc)"
lap "Qt 6 build"
(cd build-qt6 && ctest --output-on-failure -j"$(nproc)" -LE bench)
lap "Qt 6 tests"

sh scripts/fuzz.sh all "${KZEMBA_FUZZ_SECONDS:-20}"
