#!/bin/sh
# Builds the libFuzzer targets under fuzz/ with clang (ASan, UBSan) in
# build-fuzz and runs each for a given time:
#   scripts/fuzz.sh [seconds per target] [target ...]   (default 10 s, every target)
# Targets are named without their "fuzz_" prefix (profile, nc_mill, ...).
# Each keeps its corpus in build-fuzz/fuzz/corpus/<target> between runs (and
# uses build-fuzz/fuzz/<target>.dict where the target has a dictionary) and
# writes what fails (crash, hang, leak) to build-fuzz/fuzz/crashes/<target>/;
# the script ends non-zero when any target failed. FUZZ_SEED fixes the
# fuzzer's random seed, so that a short run tries the same inputs each time.
# The packages it needs (clang, libclang-rt-dev) come with scripts/setup.sh.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
[ $# -gt 0 ] && shift
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root"
# Debug information names the build folder; leaving it out of the cache key
# lets a clone in another folder reuse what an earlier build compiled.
export CCACHE_NOHASHDIR=1

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKMX_FUZZ=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target fuzz_targets

dir="$build/fuzz"
cd "$dir"
targets="$*"
if [ -z "$targets" ]; then
  for program in fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && targets="$targets ${program#fuzz_}"
  done
fi
export QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1
failed=""
for t in $targets; do
  mkdir -p "corpus/$t" "crashes/$t"
  echo "Fuzzing $t for $seconds s"
  dict=""
  [ -f "$dir/$t.dict" ] && dict="-dict=$dir/$t.dict"
  if ! "$dir/fuzz_$t" "$dir/corpus/$t" "$dir/seeds/$t" $dict -max_total_time="$seconds" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/crashes/$t/" >"$dir/$t.log" 2>&1; then
    tail -n 60 "$dir/$t.log" >&2
    failed="$failed $t"
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$dir/$t.log" || true
done
if [ -n "$failed" ]; then
  echo "Fuzz targets that failed:$failed (inputs in $build/fuzz/crashes/)" >&2
  exit 1
fi
