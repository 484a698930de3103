#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang with ASan + UBSan), runs
# each once over its committed seeds, then fuzzes each for a bounded time.
# Any finding (crash, sanitizer report, violated check, leak, timeout) fails
# the script and leaves the input in build/fuzz/findings/.
#
#   scripts/test-fuzz.sh [TARGET ...]     targets: index extract wildcard (default: all)
#
# KVT_FUZZ_SECONDS  time per target (default 60)
# KVT_FUZZ_LOG_DIR  where each target's log goes (default build/fuzz/logs)
# The corpus grows in build/fuzz/corpus/TARGET, outside the sources; the
# seeds in tests/fuzz/corpus are only read (tests/fuzz/make_seeds.py makes them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang libclang-rt-14-dev

seconds=${KVT_FUZZ_SECONDS:-60}
targets=("$@")
((${#targets[@]})) || targets=(index extract wildcard)
build=build/fuzz
logs=${KVT_FUZZ_LOG_DIR:-$build/logs}

echo "=== fuzz: build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
echo "=== fuzz: seeds"
ctest --preset fuzz

mkdir -p "$logs" "$build/findings"
failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  log=$logs/$target.log
  echo "=== fuzz: $target for ${seconds} s (log: $log)"
  # New inputs go to the first folder; the seeds are read as well.
  if "$build/tests/fuzz/${target}_fuzzer" "$corpus" "tests/fuzz/corpus/$target" \
       -dict=tests/fuzz/kvt.dict -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$target-" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true
  else
    echo "FAILED: $target (see $log and $build/findings/)"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} target(s), ${seconds} s each, no finding"
