#!/bin/sh
# Builds the library for the prefix /usr without sanitizers and makes its Debian packages
# (runtime, development, tools) with CPack in build-package/. With KZEMBA_QT_MAJOR=6 in the
# environment the Qt 6 packages are made, in build-package-qt6/.
set -eu
cd "$(dirname "$0")/.."

qt="${KZEMBA_QT_MAJOR:-5}"
build=build-package
if [ "$qt" != 5 ]; then
    build="build-package-qt$qt"
fi

./scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DKZEMBA_QT_MAJOR="$qt" -DKZEMBA_BUILD_TESTS=OFF -DKZEMBA_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
cd "$build"
cpack -G DEB
ls -1 "$PWD"/*.deb
