#!/usr/bin/env bash
# Builds the Debian packages from debian/ with dpkg-buildpackage in a clean copy
# of the tree (build-package/lx730), checks them with lintian and the desktop
# validators, installs them with apt and tries the installed programs against an
# emulated key: manuals, completion, the udev rule, the library from C. Purging
# them must leave nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
scripts/install-deps.sh
scripts/install-deps.sh dpkg-dev debhelper lintian desktop-file-utils appstream man-db \
  bash-completion udev

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
build_dir=$source_dir/build-package
packages=(liblx730-0 liblx730-common liblx730-dev lx730 lx730-console lx730-keysim python3-lx730)
work=$(mktemp -d)
daemon=""
console=""

purge() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" \
    >/dev/null 2>&1
}

cleanup() {
  [ -z "$console" ] || kill "$console" 2>/dev/null || true
  [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
  wait 2>/dev/null || true
  purge || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

# The tests ran before in CI: the package build leaves them out (nocheck).
# ccache serves the compilers through CMake's launcher variables.
step "build the packages"
rm -rf "$build_dir"
mkdir -p "$build_dir/lx730"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$build_dir/lx730"
(
  cd "$build_dir/lx730"
  export DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" DEB_BUILD_PROFILES=nocheck
  if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  dpkg-buildpackage -us -uc -b >"$build_dir/build.log" 2>&1 ||
    { tail -40 "$build_dir/build.log"; exit 1; }
)
changes=("$build_dir"/lx730_*.changes)
debs=("$build_dir"/*.deb)
for deb in "${debs[@]}"; do
  echo "${deb#"$build_dir"/}"
  dpkg-deb --field "$deb" Package Depends Recommends | sed 's/^/  /'
done

step "lintian"
lintian --pedantic --fail-on error,warning --display-info "${changes[@]}"

step "install"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${debs[@]}" >/dev/null
version=$(dpkg-query -W -f='${Version}' lx730)
udev_rules=$(pkg-config --variable=udevdir udev)/rules.d

step "installed files"
desktop-file-validate /usr/share/applications/org.lx730.Console.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.lx730.Console.metainfo.xml
for file in "$udev_rules/69-lx730.rules" /usr/share/bash-completion/completions/lx730 \
  /usr/share/icons/hicolor/scalable/apps/org.lx730.Console.svg \
  /usr/share/icons/hicolor/48x48/apps/org.lx730.Console.png; do
  test -s "$file" || { echo "missing: $file"; exit 1; }
done
objdump -p "$(readlink -f /usr/lib/x86_64-linux-gnu/liblx730.so)" | grep -q 'SONAME *liblx730.so.0'

step "manual pages render without warnings"
for page in lx730 lx730-keysim lx730-console; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
    "$(man -w "$page")" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page(1):"; echo "$warnings"; exit 1; }
  echo "$page(1) renders"
done

step "the udev rule parses"
# udev 252 has no `udevadm verify`: `udevadm test` reads every rule file and
# names each line it cannot parse.
rule_check=$(udevadm test /sys/class/mem/null 2>&1 || true)
grep -q "69-lx730.rules" <<<"$rule_check" || { echo "$rule_check"; exit 1; }
! grep -E "69-lx730.rules:[0-9]+" <<<"$rule_check" || exit 1
echo "69-lx730.rules read without complaint"

step "bash completion completes"
completions=$(bash -c '
  source /usr/share/bash-completion/bash_completion
  complete_words() {
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _completion_loader lx730
    "$(complete -p lx730 | sed "s/.*-F \([^ ]*\) .*/\1/")" lx730 "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    echo "${COMPREPLY[*]}"
  }
  complete_words lx730 jou
  complete_words lx730 journal --s
  complete_words lx730 read-zone ""
')
echo "$completions"
mapfile -t answers <<<"$completions"
[ "${answers[0]}" = journal ] && [[ " ${answers[1]} " == *" --since "* ]] &&
  [ "${answers[2]}" = "0 1 2" ] || { echo "unexpected completions"; exit 1; }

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

step "the examples of liblx730-dev, built and run against the installed library"
bash /usr/share/doc/liblx730-dev/examples/run-examples.sh
test -s /usr/share/doc/liblx730-dev/html/index.html

step "the Python package"
# No byte code written beside the package: purging must leave nothing behind.
[ "$(PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c 'import lx730; print(*(key.serial for key in lx730.find_keys()))')" = "$serial" ]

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

step "purge leaves nothing"
installed_files=$(dpkg -L "${packages[@]}" | sort -u)
purge
for file in $installed_files; do
  # Folders the system or other packages share stay.
  [ -d "$file" ] && continue
  [ ! -e "$file" ] || { echo "left after purge: $file"; exit 1; }
done
for package in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qv "not-installed" ||
    { echo "not purged: $package"; exit 1; }
done
echo "nothing left"

step "done: packages work"
