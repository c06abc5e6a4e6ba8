#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
#   scripts/test.sh             the normal build, in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --threads   ThreadSanitizer over the key library and emulated keys
#                               (no Qt parts), in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_dir=build
options=(-DLX730_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  options+=(-DLX730_SANITIZE=ON -DLX730_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
else
  options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

if [ "${1:-}" = "--threads" ]; then
  # Only the tests that drive the library from threads of their own.
  tests=(tests/device/concurrency_tests tests/device/operations_tests
         tests/device/transport_tests tests/keysim/keysim_daemon_tests)
  cmake -S . -B build-tsan -G Ninja -DLX730_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLX730_TSAN=ON -DLX730_BUILD_GUI=OFF -DLX730_BUILD_BENCH=OFF
  cmake --build build-tsan -j"$(nproc)" --target lx730-keysim "${tests[@]##*/}"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  for test in "${tests[@]}"; do
    # Without address-space randomisation: the sanitizer's fixed memory layout
    # does not fit the wide randomisation of recent kernels.
    setarch "$(uname -m)" -R "build-tsan/$test"
  done
  exit 0
fi

cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
