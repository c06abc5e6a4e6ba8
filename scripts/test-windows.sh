#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with mingw-w64, without the Qt parts, and
# runs the tests under Wine, all in build-mingw/ (the Wine prefix too).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build googletest g++-mingw-w64-x86-64 wine wine64

build_dir=build-mingw
export WINEPREFIX="$PWD/$build_dir/wineprefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # No display here: windows go to Wine's null graphics driver.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
fi

# Debug: the quickest to build, and GCC 12's -O2 warnings in libstdc++ code
# (false out-of-bounds and maybe-uninitialized reports) stay out of the way.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DLX730_WERROR=ON -DLX730_BUILD_GUI=OFF -DLX730_BUILD_BENCH=OFF
cmake --build "$build_dir" -j"$(nproc)"
# Wine 8 has no code page 54936 (GB18030), which these two convert from.
export GTEST_FILTER=-Gbk.ConvertsFromAndToANamedEncoding:KeyText.ConvertsFromTheTerminalsEncoding
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j"$(nproc)"
