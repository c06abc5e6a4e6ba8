#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with mingw-w64, without the Qt parts, and
# runs the tests under Wine, all in build-mingw/ (the Wine prefix too).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build googletest g++-mingw-w64-x86-64 wine wine64 \
  pkg-config qt6-base-dev qt6-charts-dev libqt6opengl6-dev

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

# There is no Qt for Windows here, so the Qt parts are not cross-built. Every Qt
# source a Windows build compiles is still checked with the Windows compiler,
# against this machine's Qt headers, so that a Windows-only break shows here.
# LX730_VERSION stands in for the version the build gives every program.
qt_flags=$(pkg-config --cflags Qt6Widgets Qt6Network Qt6Charts | sed 's/-I/-isystem /g')
# Each library's own include folder, as its CMake target exports it.
include_flags=$(printf -- '-I%s ' include src/*/include)
find src/app src/console src/language src/monitor src/cli/translation_qt.cpp -name '*.cpp' \
  ! -name '*_linux.cpp' ! -name '*_posix.cpp' ! -name 'run_once_paths.cpp' -print0 |
  sort -z |
  xargs -0 -P"$(nproc)" -I{} sh -c \
    'x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow \
       -Wconversion -Wno-sign-conversion -Werror \
       '"$include_flags"' -DLX730_VERSION=\"0\" '"$qt_flags"' "$1" || { echo "Windows syntax check failed: $1" >&2; exit 255; }' \
    sh {}
echo "Qt sources compile for Windows."
