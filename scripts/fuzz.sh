#!/usr/bin/env bash
# Runs a libFuzzer target on its seed corpus for a while.
#   scripts/fuzz.sh TARGET SECONDS   one target (fuzz_cli, fuzz_profile, ...)
#   scripts/fuzz.sh all SECONDS      every target, one after the other
#   scripts/fuzz.sh list             the targets
# Builds with clang, ASan and UBSan in build-fuzz/. New inputs go to
# build-fuzz/corpus/TARGET (the seeds in fuzz/corpus/TARGET stay as they are);
# a crash leaves its input in build-fuzz/crashes/ and fails the script: make it
# a regression case in the normal tests.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_profile fuzz_host_answers fuzz_emulated_key fuzz_vbus_key_side fuzz_vbus_host_side
         fuzz_key_state_file fuzz_control_line fuzz_cli fuzz_hex_edit_model fuzz_journal_csv
         fuzz_journal_text fuzz_settings_file)
if [ "${1:-}" = "list" ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS   (scripts/fuzz.sh list names the targets)" >&2
  exit 2
fi
target=$1
seconds=$2
if [ "$target" = all ]; then
  chosen=("${targets[@]}")
elif printf '%s\n' "${targets[@]}" | grep -qx -- "$target"; then
  chosen=("$target")
else
  echo "scripts/fuzz.sh: no target $target (scripts/fuzz.sh list)" >&2
  exit 2
fi

# libclang-rt-14-dev holds libFuzzer (libclang_rt.fuzzer-x86_64.a) and the sanitizers' runtimes.
scripts/install-deps.sh
scripts/install-deps.sh clang-14 libclang-rt-14-dev

build_dir=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLX730_FUZZ=ON -DLX730_BUILD_TESTS=OFF -DLX730_BUILD_BENCH=OFF -DLX730_BUILD_GUI=OFF
cmake --build "$build_dir" -j"$(nproc)" --target "${chosen[@]}"

mkdir -p "$build_dir/crashes"
for name in "${chosen[@]}"; do
  mkdir -p "$build_dir/corpus/$name"
  echo "== $name, $seconds s"
  log="$build_dir/$name.log"
  # -close_fd_mask=3: the programs under test print; libFuzzer's own report still shows.
  status=0
  "$build_dir/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
    -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$build_dir/crashes/$name-" \
    "$build_dir/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done |SUMMARY|==[0-9]+==ERROR)|deadly signal|Test unit written' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "scripts/fuzz.sh: $name failed (exit $status; $log); the input is in $build_dir/crashes/" >&2
    exit 1
  fi
done
