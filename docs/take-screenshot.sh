#!/usr/bin/env bash
# Takes docs/about-box.png, the About box, and docs/upgrade-run.png, the window program during a run
# against the pager simulator, on a virtual display. Needs xvfb-run, xdotool and imagemagick (not among the project's own packages:
# apt-get install xdotool imagemagick). Run from anywhere: docs/take-screenshot.sh [BUILD_DIR]
set -euo pipefail
SELF=$(realpath "$0")
cd "$(dirname "$SELF")/.."
BUILD_DIR=${1:-build}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$SELF" "$BUILD_DIR"
fi
cmake --build "$BUILD_DIR" --target corvane-upgrade corvane-pager-sim corvane-demo-kit >/dev/null
BIN=$BUILD_DIR/bin
WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"' EXIT

"$BIN/corvane-demo-kit" "$WORK/Samples"
"$BIN/corvane-pager-sim" --sysroot "$WORK/sysroot" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$WORK/sysroot/dev/ttyUSB0" ] && break; sleep 0.05; done

CORVANE_SYSROOT=$WORK/sysroot CORVANE_SAMPLES_DIR=$WORK/Samples "$BIN/corvane-upgrade" &
PIDS+=($!)
WINDOW=$(xdotool search --sync --onlyvisible --name "Corvane" | head -n1)
sleep 1
xdotool windowfocus --sync "$WINDOW" key alt+h a
ABOUT=$(xdotool search --sync --onlyvisible --name "About Varevad Uvi" | head -n1)
sleep 1
import -window "$ABOUT" +dither -colors 64 "png8:docs/about-box.png"
echo "docs/about-box.png: $(stat -c %s docs/about-box.png) bytes"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$WINDOW" key F7
# The question whether to keep the pager's codeplug: Yes.
sleep 2
xdotool key Return
# Into the firmware pass, with the progress bar moving.
sleep 12
import -window root -crop "$(xdotool getwindowgeometry --shell "$WINDOW" | awk -F= '/WIDTH|HEIGHT|^X|^Y/{v[$1]=$2} END{printf "%sx%s+%s+%s", v["WIDTH"], v["HEIGHT"], v["X"], v["Y"]}')" \
  +repage +dither -colors 64 "png8:docs/upgrade-run.png"
echo "docs/upgrade-run.png: $(stat -c %s docs/upgrade-run.png) bytes"
