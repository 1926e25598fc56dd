#!/bin/sh
# Sets up everything, builds, and runs the demo store host on its sample store.
#   sh scripts/run.sh           headless (under xvfb-run when there is no display): writes a
#                               screenshot, prints where it is and the page's self-check
#   sh scripts/run.sh --window  the store in a window on the current display
#   sh scripts/run.sh --qt6     the same on Qt 6 (built in build-qt6/); KZEMBA_QT_MAJOR=6 in
#                               the environment does the same
# Further options go to the host, e.g. --api safe for the restricted JS API.
set -eu
cd "$(dirname "$0")/.."

qt="${KZEMBA_QT_MAJOR:-5}"
window=""
while [ $# -gt 0 ]; do
    case "$1" in
        --qt6) qt=6 ;;
        --qt5) qt=5 ;;
        --window) window=yes ;;
        *) break ;;
    esac
    shift
done
case "$qt" in
    5) build=build; host=zemba-storehost ;;
    6) build=build-qt6; host=zemba-storehost-qt6 ;;
    *) echo "KZEMBA_QT_MAJOR is '$qt': the host builds with Qt 5 or 6" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
cmake -S . -B "$build" -DKZEMBA_QT_MAJOR="$qt" -DKZEMBA_BUILD_TESTS=OFF -DKZEMBA_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

host="$build/bin/$host"
if [ -n "$window" ]; then
    exec "$host" --log "$@"
fi

picture="$PWD/$build/storehost.png"
if [ -n "${DISPLAY:-}" ]; then
    "$host" --screenshot "$picture" "$@"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$host" --screenshot "$picture" "$@"
fi
