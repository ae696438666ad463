#!/usr/bin/env bash
# Installs what is needed, builds, stages the runtime tree and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
STAGE="$BUILD/stage"
export NORVIK_SYSROOT=${NORVIK_SYSROOT:-$PWD/$STAGE/sysroot}
mkdir -p "$NORVIK_SYSROOT" && chmod 700 "$NORVIK_SYSROOT"
if [ -x "$STAGE/bin/boardsim" ]; then
  "$STAGE/bin/boardsim" create
  "$STAGE/bin/boardsim" show
else
  echo "staged runtime tree: $STAGE"
fi
