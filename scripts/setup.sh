#!/bin/sh
# Sets up a fresh Debian 12 machine, builds, and then runs kamex32 ("run")
# or the whole test suite under ASan and UBSan ("test").
set -eu
mode=${1:-run}
root=$(cd "$(dirname "$0")/.." && pwd)

packages="build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

jobs=$(nproc)
case "$mode" in
  test)
    cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKMX_SANITIZE=ON
    cmake --build "$root/build-test" -j "$jobs"
    cd "$root/build-test"
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
      ctest --output-on-failure -j "$jobs" --timeout 300
    ;;
  run)
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$root/build" -j "$jobs"
    if [ -x "$root/build/bin/kamex32" ]; then
      echo "Starting kamex32 on the sample control system"
      exec "$root/build/bin/kamex32" "/S:SAMPLE"
    fi
    echo "Built everything in $root/build/bin; kamex32 itself is not built yet."
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
