#!/usr/bin/env bash
# Builds the examples with pkg-config and with CMake, as a program using the
# library would be built, and runs each build against emulated keys.
# The library is the one pkg-config and find_package(lx730) find: the installed
# one, or a build tree's when PKG_CONFIG_PATH and CMAKE_PREFIX_PATH say so (the
# tests). LX730_TOOL and LX730_KEYSIM name the programs (default: on PATH).
set -euo pipefail
examples=$(cd "$(dirname "$0")" && pwd)
tool=${LX730_TOOL:-lx730}
keysim=${LX730_KEYSIM:-lx730-keysim}
work=$(mktemp -d)
daemon=""
cleanup() {
  [ -z "$daemon" ] || { kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "run-examples: $*" >&2; exit 1; }

id_code=ACME-LICENCE-0001
tdes_key=00112233445566778899aabbccddeeff0011223344556677
other_key=77665544332211000011223344556677aabbccddeeff0011

# Each build in its own folder; the C standards the header promises.
cc=${CC:-cc}
mkdir "$work/pkg-config"
# shellcheck disable=SC2046 # pkg-config's answers are lists of flags.
for example in license_check key_inventory; do
  "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$examples/$example.c" \
    $(pkg-config --cflags --libs lx730) $(pkg-config --libs libcrypto) \
    -Wl,-rpath,"$(pkg-config --variable=libdir lx730)" -o "$work/pkg-config/$example"
done
cmake -S "$examples" -B "$work/cmake" >/dev/null
cmake --build "$work/cmake" >/dev/null

mkdir -m 700 "$work/bus" "$work/state"
export LX730_VBUS_DIR=$work/bus
"$keysim" serve --keys 2 --state-dir "$work/state" >"$work/daemon.log" 2>&1 &
daemon=$!
for _ in $(seq 200); do
  [ -S "$work/bus/.keysim-control" ] && break
  sleep 0.05
done
[ -S "$work/bus/.keysim-control" ] || fail "lx730-keysim did not start: $(cat "$work/daemon.log")"
serial0=$("$keysim" list | awk '$1 == "key0" {print $3}')
serial1=$("$keysim" list | awk '$1 == "key1" {print $3}')

for build in pkg-config cmake; do
  bin=$work/$build
  inventory=$("$bin/key_inventory")
  grep -q "^0 $serial0 20[0-9-]* FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF$" <<<"$inventory" ||
    fail "$build: key_inventory did not list key0: $inventory"
  grep -q "^1 $serial1 " <<<"$inventory" || fail "$build: key_inventory did not list key1"
  grep -q "^2 listed, 2 attached$" <<<"$inventory" || fail "$build: key_inventory: $inventory"

  status=0
  "$bin/license_check" "$id_code" "$tdes_key" >"$work/out" || status=$?
  [ "$status" -eq 1 ] || fail "$build: factory-fresh keys passed the license check"
done

# key1 becomes ours: our identification code and our 3DES key.
printf 'kavol\n' | "$tool" --key 1 set-id "$id_code" >/dev/null
printf '%s\n' "$tdes_key" | "$tool" --key 1 set-3des-key >/dev/null
for build in pkg-config cmake; do
  bin=$work/$build
  [ "$("$bin/license_check" "$id_code" "$tdes_key")" = "licensed: key $serial1" ] ||
    fail "$build: key1 is not licensed"
  status=0
  "$bin/license_check" "$id_code" "$other_key" >/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$build: another 3DES key passed the license check"
  status=0
  "$bin/license_check" ACME-LICENCE-0002 "$tdes_key" >/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$build: another identification code passed the license check"
  grep -q "^1 $serial1 20[0-9-]* $id_code$" <<<"$("$bin/key_inventory")" ||
    fail "$build: key_inventory does not show the new identification code"
done
echo "examples built with pkg-config and CMake ran against emulated keys"
