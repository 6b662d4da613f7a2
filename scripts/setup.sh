#!/bin/sh
# Sets up a fresh Debian 12 machine, builds, and then runs kamex32 ("run")
# or the whole test suite under ASan and UBSan and each fuzz target briefly
# ("test").
set -eu
mode=${1:-run}
root=$(cd "$(dirname "$0")/.." && pwd)

packages="build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  fonts-dejavu-core xvfb xauth poppler-utils"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing:$missing" >&2
      echo "Installing them needs root, and sudo is not installed. Either run this script as root," >&2
      echo "or install sudo (as root: apt-get install sudo; adduser $(id -un) sudo) and run it again." >&2
      exit 1
    fi
    sudo=sudo
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

# Paths relative to the checkout, so that a fresh clone reuses what ccache holds.
export CCACHE_BASEDIR="$root"
# Debug information names the build folder; leaving it out of the cache key
# lets a clone in another folder reuse what an earlier build compiled.
export CCACHE_NOHASHDIR=1
# JOBS=n limits the parallel compilers (each takes up to 1 GB with the sanitizers).
jobs=${JOBS:-$(nproc)}
case "$mode" in
  test)
    cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKMX_SANITIZE=ON
    cmake --build "$root/build-test" -j "$jobs"
    cd "$root/build-test"
    export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1
    # Each test program also runs whole, as one process, so that state one
    # test leaves behind for the next is caught; ctest runs every test alone.
    failed=""
    for program in tests/*_tests; do
      [ -f "$program" ] && [ -x "$program" ] || continue
      echo "Running $program whole"
      "$program" --gtest_brief=1 || failed="$failed $program"
    done
    status=0
    ctest --output-on-failure -j "$jobs" --timeout 300 || status=$?
    if [ -n "$failed" ]; then
      echo "Failed when run whole:$failed" >&2
      [ "$status" -ne 0 ] || status=1
    fi
    # Every fuzz target briefly, so that a parser change that crashes fails
    # here; a fixed seed keeps the run repeatable, so only a change fails it.
    FUZZ_SEED=1 "$root/scripts/fuzz.sh" 10 || status=1
    exit "$status"
    ;;
  run)
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$root/build" -j "$jobs" --target kamex32_sample
    cd "$root/build/bin"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "Starting kamex32 on the sample control system"
      exec ./kamex32 "/S:SAMPLE"
    fi
    echo "No display: DISPLAY is not set. kamex32 starts now on a virtual X display (xvfb-run),"
    echo "where nobody sees it; Ctrl+C ends it. To see it, run this script in a graphical session,"
    echo "or with ssh -X, or set DISPLAY to your X server."
    exec xvfb-run -a -s "-screen 0 1024x768x24" ./kamex32 "/S:SAMPLE"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
