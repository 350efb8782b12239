#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time on a copy of its seed corpus.
#   scripts/fuzz.sh            every target for 20 s (what CI runs)
#   scripts/fuzz.sh 600        every target for 10 minutes
#   scripts/fuzz.sh 300 fuzz_ini fuzz_event_log    chosen targets
# The mutations start from a fixed seed ($FUZZ_SEED, default 1), so that a CI run's findings can be
# repeated; FUZZ_SEED=0 lets libFuzzer pick one (long runs by hand).
# Prints one line per target with the executions reached; fails when a target finds a crash,
# leak or hang (its reproducer is left in build-fuzz/artifacts/). docs/fuzzing.md has the table.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true

scripts/setup-deps.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for exe in build-fuzz/fuzz/fuzz_*; do
        targets+=("$(basename "$exe")")
    done
fi

mkdir -p build-fuzz/artifacts build-fuzz/logs
failed=0
for target in "${targets[@]}"; do
    # The seeds are copied, so that what a run adds never lands in the repository.
    work=build-fuzz/corpus/$target
    mkdir -p "$work"
    if [ -d "tests/fuzz/corpus/$target" ]; then
        cp -n tests/fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
    fi
    args=(-max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1
          -artifact_prefix=build-fuzz/artifacts/"$target"-)
    if [ -f "tests/fuzz/dict/$target.dict" ]; then
        args+=(-dict="tests/fuzz/dict/$target.dict")
    fi
    log=build-fuzz/logs/$target.log
    if build-fuzz/fuzz/"$target" "${args[@]}" "$work" >"$log" 2>&1; then
        status=ok
    else
        status=FAILED
        failed=1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    seeds=$(find "tests/fuzz/corpus/$target" -type f 2>/dev/null | wc -l)
    printf '%-22s %-6s seeds %3s  executions %12s  (%ss)\n' "$target" "$status" "$seeds" "$runs" "$seconds"
    if [ "$status" = FAILED ]; then
        tail -40 "$log"
    fi
done
exit $failed
