#!/usr/bin/env bash
# Builds the console and runs it against two emulated keys served on the
# user's virtual key bus; the key daemon stops when the console closes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, and the console is a window" >&2
  exit 1
fi

scripts/install-deps.sh
build_dir=build
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)" --target lx730-keysim lx730-console

"$build_dir/src/keysim/lx730-keysim" serve --keys 2 &
keysim_pid=$!
trap 'kill "$keysim_pid" 2>/dev/null || true; wait "$keysim_pid" 2>/dev/null || true' EXIT
"$build_dir/src/app/lx730-console"
