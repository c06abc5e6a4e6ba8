#!/usr/bin/env bash
# Builds the Debian packages in build-package/, checks them with lintian and the
# desktop validators, installs them with apt and runs the installed programs
# against an emulated key. The packages are removed again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
scripts/install-deps.sh
scripts/install-deps.sh dpkg-dev lintian desktop-file-utils appstream man-db

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
build_dir=build-package
packages=(lx730 liblx730-0 liblx730-dev)
work=$(mktemp -d)
daemon=""
console=""

cleanup() {
  [ -z "$console" ] || kill "$console" 2>/dev/null || true
  [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
  wait 2>/dev/null || true
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

# With Debian's own hardening flags, as a Debian build would use.
step "build and package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLX730_WERROR=ON -DLX730_BUILD_TESTS=OFF -DLX730_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/*.deb)
for deb in "${debs[@]}"; do
  echo "$deb"
  dpkg-deb --field "$deb" Package Depends Recommends | sed 's/^/  /'
done

step "lintian"
lintian --fail-on error --display-info "${debs[@]}"

step "install"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${debs[@]/#/$source_dir/}" >/dev/null
version=$(dpkg-query -W -f='${Version}' lx730)

step "installed files"
desktop-file-validate /usr/share/applications/org.lx730.Console.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.lx730.Console.metainfo.xml
for file in /usr/lib/udev/rules.d/69-lx730.rules /usr/share/bash-completion/completions/lx730 \
  /usr/share/icons/hicolor/scalable/apps/org.lx730.Console.svg \
  /usr/share/icons/hicolor/48x48/apps/org.lx730.Console.png; do
  test -s "$file" || { echo "missing: $file"; exit 1; }
done
for page in lx730 lx730-keysim lx730-console; do
  man -w "$page" >/dev/null
done
objdump -p "$(readlink -f /usr/lib/x86_64-linux-gnu/liblx730.so)" | grep -q 'SONAME *liblx730.so.0'

step "versions"
for program in lx730 lx730-keysim lx730-console; do
  answer=$("/usr/bin/$program" --version)
  echo "$answer"
  [ "$answer" = "$program $version" ] || { echo "expected: $program $version"; exit 1; }
done

step "an installed emulated key"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
export LX730_VBUS_DIR=$work/bus HOME=$work
/usr/bin/lx730-keysim serve --keys 1 &
daemon=$!
for _ in $(seq 50); do
  /usr/bin/lx730 list >"$work/list" 2>/dev/null && break
  sleep 0.1
done
cat "$work/list"
serial=$(/usr/bin/lx730-keysim list | awk '{print $NF}')
grep -q "$serial" "$work/list"

step "a C program built with pkg-config"
# shellcheck disable=SC2046 # pkg-config's answer is a list of flags.
cc -std=c11 -Wall -Wextra -Werror tests/package/find_key.c $(pkg-config --cflags --libs lx730) \
  -o "$work/find_key"
[ "$("$work/find_key")" = "$serial" ]
step "the same with find_package(lx730)"
cmake -S tests/package -B "$work/cmake-build" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
[ "$("$work/cmake-build/find_key")" = "$serial" ]
echo "found $serial"

step "the console starts and quits"
QT_QPA_PLATFORM=offscreen /usr/bin/lx730-console &
console=$!
# A second copy finds the first by its single-instance socket, asks it to come
# forward and quits: both are running the installed program.
for _ in $(seq 100); do
  compgen -G "$XDG_RUNTIME_DIR/*" | grep -qv '\.lock$' && break
  sleep 0.1
done
QT_QPA_PLATFORM=offscreen timeout 10 /usr/bin/lx730-console
kill -0 "$console"
kill -TERM "$console"
status=0
wait "$console" || status=$?
console=""
[ "$status" -eq 0 ] || [ "$status" -eq 143 ]
echo "console ran and quit"

step "done: packages work"
