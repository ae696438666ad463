#!/usr/bin/env bash
# Installs what is needed, builds, stages the runtime tree and starts Velarin
# on the default simulated board ("Bracken Velo").
#
# With a display Velarin's window stays until you close it. Without one
# (no DISPLAY, or one that cannot be opened) the window runs on a virtual
# display (Xvfb): a screenshot is saved into the build folder, its path is
# printed, and the window is closed again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
STAGE="$BUILD/stage"
export NORVIK_SYSROOT=${NORVIK_SYSROOT:-$PWD/$STAGE/sysroot}
mkdir -p "$NORVIK_SYSROOT" && chmod 700 "$NORVIK_SYSROOT"
"$STAGE/bin/boardsim" create
"$STAGE/bin/boardsim" show

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  exec "$STAGE/bin/Velarin" "$@"
fi

# No display: Xvfb picks a free one and writes its number into a file.
work=$(mktemp -d)
xvfb_pid=""
velarin_pid=""
cleanup() {
  [ -n "$velarin_pid" ] && kill "$velarin_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -br 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
echo "No display: Velarin runs on the virtual display $DISPLAY."

# A message box stops Velarin until it is answered (a failed start-up check,
# a failed firmware update): it is saved as a screenshot and answered.
answer_boxes() {
  local w name
  for w in $(xdotool search --classname '.*' 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    case "$name" in
      "Firmware update"|"Error 0x"*)
        sleep 0.3
        "$BUILD/tools/screenshot/norvik_screenshot" "$PWD/$BUILD/velarin-message.png"
        echo "Velarin shows the box \"$name\" (screenshot: $PWD/$BUILD/velarin-message.png); answering it."
        xdotool key --window "$w" Return 2>/dev/null || true ;;
    esac
  done
}

"$STAGE/bin/Velarin" "$@" &
velarin_pid=$!
shown=""
for _ in $(seq 600); do
  kill -0 "$velarin_pid" 2>/dev/null || break
  if xdotool search --onlyvisible --name '^NorvikRUZOro$' >/dev/null 2>&1; then shown=yes; break; fi
  answer_boxes
  sleep 0.2
done
sleep 0.5  # the first frame reaches the screen
shot="$PWD/$BUILD/velarin-screenshot.png"
"$BUILD/tools/screenshot/norvik_screenshot" "$shot"
echo "Screenshot of the window: $shot"
if [ -z "$shown" ]; then
  echo "Velarin's window did not appear (the screenshot shows what did)." >&2
  exit 1
fi
# Close the window as the system asks a program to: its close runs as from
# the title bar's close button.
kill -TERM "$velarin_pid"
status=0
wait "$velarin_pid" || status=$?
velarin_pid=""
echo "Velarin closed (exit code $status)."
exit "$status"
