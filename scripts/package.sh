#!/bin/sh
# Builds the library for the prefix /usr without sanitizers and makes its Debian packages
# (runtime, development, tools) with CPack in build-package/.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DKZEMBA_BUILD_TESTS=OFF -DKZEMBA_BUILD_BENCH=OFF
cmake --build build-package -j"$(nproc)"
cd build-package
cpack -G DEB
ls -1 "$PWD"/*.deb
