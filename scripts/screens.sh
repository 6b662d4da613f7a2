#!/bin/sh
# Pictures of every page of both sample control systems, taken from the
# running program on a virtual X display while the test of the sample
# screens drives it: the machine page while the sample program runs its
# first G1 block, then the program, alarm, offsets and graphics pages, and
# the program editor with a word just changed and with a block marked for a
# cut (its command line below the program), the PLC monitor page
# with operands typed on it, the data input/output page with a program
# typed, sending and receiving over a pty, the MDI list with two blocks typed
# and its first block on the BLOCK page, the graphics page plotting a
# simulated program in each plane, and the graphic simulation of the
# selected program by its soft keys.
#   scripts/screens.sh [build folder]     (default build-test, built)
# Writes docs/screens/<system>_<page>.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
out="$root/docs/screens"
mkdir -p "$out"
cmake --build "$build" --target operator_tests kamex32_sample
cd "$build/bin"
env -u QT_QPA_PLATFORM KMX_XVFB_CHILD=1 KMX_SCREENS_DIR="$out" \
  xvfb-run -a -s '-screen 0 1024x768x24' "$build/tests/operator_tests" --gtest_filter='SampleScreens.*:LineGraphicsRoad.*:EditorRoad.*:EditorBlockRoad.*:MonitorRoad.*:DataIoRoad.*:MdiRoadTest.Picture:GraphicsRoad.*'
ls "$out"
