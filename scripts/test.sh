#!/bin/sh
# Sets up everything, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs the
# tests; then builds the fuzz targets with clang and runs each from its seeds for a short time
# (KZEMBA_FUZZ_SECONDS, default 20), where a finding fails the run.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build-test -DKZEMBA_SANITIZE=ON -DKZEMBA_WERROR=ON
cmake --build build-test -j"$(nproc)"
(cd build-test && ctest --output-on-failure -j"$(nproc)" -LE bench)
sh scripts/fuzz.sh all "${KZEMBA_FUZZ_SECONDS:-20}"
