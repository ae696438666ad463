#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. A compiler warning fails
# the builds of GCC: the sanitizer build's, and a Release build's, since
# some warnings (-Wrestrict) come only with optimisation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVIK_SANITIZE=ON -DNORVIK_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

# The Release build, for its warnings only.
RELEASE=${RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVIK_WERROR=ON >/dev/null
cmake --build "$RELEASE" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" -LE fuzz

# The lighting worker against the UI thread's edits under ThreadSanitizer:
# a build of just that test and the folders it links.
TSAN=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$TSAN" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVIK_TSAN=ON \
  -DNORVIK_FOLDERS="common;codecs;os;sim;iodriver;driver;interpreter;smbus;platform;lighting" >/dev/null
cmake --build "$TSAN" --target lighting_concurrency_tests -j"$(nproc)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$TSAN" -R '^LedControlConcurrencyTest\.' --no-tests=error --output-on-failure

# The parsers of outside input under libFuzzer (clang), each for a short run.
FUZZ=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DNORVIK_FUZZ=ON >/dev/null
cmake --build "$FUZZ" --target fuzzers -j"$(nproc)"
ctest --test-dir "$FUZZ" -L fuzz --output-on-failure -j"$(nproc)"
