#!/usr/bin/env bash
# Time from the program's start to the first paint of its main window, under Xvfb: the median of
# several runs, each measured from the launch to the exit that follows the first paint (so the
# figure also holds the program's teardown). Also keeps a picture of that first paint.
#
# usage: tests/app/first-paint.sh <build dir> [runs] [screenshot.png]
set -euo pipefail
build=${1:?usage: $0 <build dir> [runs] [screenshot.png]}
runs=${2:-11}
shot=${3:-first-paint.png}
exe=$(realpath "$build/bin/corvane-upgrade")
shot=$(realpath -m "$shot")

xvfb-run -a -s '-screen 0 1024x768x24' bash -s "$exe" "$runs" "$shot" <<'INNER'
set -euo pipefail
exe=$1 runs=$2 shot=$3
CORVANE_QUIT_AFTER_FIRST_PAINT=$shot "$exe" # warm-up run, keeps the picture
times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  CORVANE_QUIT_AFTER_FIRST_PAINT= "$exe"
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to first paint: median ${sorted[$((runs / 2))]} ms (min ${sorted[0]}, max ${sorted[$((runs - 1))]}, $runs runs)"
echo "screenshot: $shot"
INNER
