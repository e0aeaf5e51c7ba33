#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan and UBSan) and runs each fuzz target for a bounded
# time on its seed corpus (fuzz/corpus/<target>). New inputs go to a scratch folder, never into the
# repository; a crash stops with the failing input saved beside them and the script fails. The
# scratch folder is removed when every target passed, unless PELLINOR_FUZZ_KEEP=1.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (60 seconds; every target by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(scheme_file image rules follower records pgn_reader notation capture x11_pixels
  command_line scheme_name engine_protocol)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pellinor-fuzz.XXXXXX")
echo "fuzzing ${seconds}s per target; new inputs and logs in $scratch"
failed=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  if build/fuzz/bin/"${target}"_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$scratch/$target-" \
    "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "$target: $runs executions, $cov edges"
  else
    echo "$target: FAILED (input and log in $scratch)"
    grep -E 'ERROR|runtime error|SUMMARY' "$log" | head -5
    failed=1
  fi
done
if ((failed == 0)) && [[ ${PELLINOR_FUZZ_KEEP:-0} != 1 ]]; then
  rm -rf -- "$scratch"
fi
exit $failed
