#!/usr/bin/env bash
# Reliability gates, run by .ci/run after the normal build and tests:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer build of the engine and every test; ctest.
#   2. ThreadSanitizer build of the concurrency stress test; one run.
#   3. Plain clang build of the bundle and the module lifetime test; one run.
#   4. Each libFuzzer target from a freshly generated seed corpus, one fuzzer a core, in rounds
#      that share FUZZ_BUDGET seconds (at least 30 s a target; FUZZ_SECONDS sets it instead).
# Any sanitizer report, failed test, fuzzer crash, leak or hang fails the script. Its time-outs
# only catch hangs: nothing here fails because the machine is slow or loaded.
# Crash inputs are kept under build-gates-asan/fuzz/artifacts; a fixed one goes into
# tests/fuzz/regressions/<target input>/, where the fuzz_FuzzRegressions_test replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${GATES_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_parallel=${FUZZ_PARALLEL:-$jobs}
fuzz_inputs=(state-bytes state-document preset
             reference-wav reference-aiff reference-flac reference-ogg reference-mp3 reference-m4a)
fuzz_rounds=$(( (${#fuzz_inputs[@]} + fuzz_parallel - 1) / fuzz_parallel ))
fuzz_seconds=${FUZZ_SECONDS:-$(( ${FUZZ_BUDGET:-180} / fuzz_rounds ))}
[ "$fuzz_seconds" -ge 30 ] || fuzz_seconds=30
export CCACHE_BASEDIR="$root"

supp="$root/tools/sanitizers"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0:suppressions=$supp/tsan.supp"

# The compiler cache stays where it was; only the tests get a HOME of their own.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Object files carry paths relative to the clone, so a clone in another folder can reuse them.
export CCACHE_NOHASHDIR=1

# Tests and fuzzers write presets and reference copies under HOME; never the real one.
gate_home=$(mktemp -d)
trap 'rm -rf "$gate_home"' EXIT
export HOME="$gate_home"

# configure <folder> <debug information> <cmake options>: line tables are all that AddressSanitizer's
# reports need, and far cheaper to compile and link than full debug information; the
# ThreadSanitizer suppressions name inlined library functions, which only full information names.
# Under CI, as in test.sh, a warning in our own files fails the build.
configure() {
    local dir=$1 debug=$2; shift 2
    local flags="-O1 $debug -fdebug-prefix-map=$root=. -DNDEBUG" warnings_as_errors=OFF
    [ "${CI:-}" = true ] && warnings_as_errors=ON
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        -DTALLOWMERE_WARNINGS_AS_ERRORS=$warnings_as_errors \
        -DTALLOWMERE_BUILD_HOST=OFF -DTALLOWMERE_BUILD_BENCHMARKS=OFF "$@" > "$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
}

status=0
fail() { echo "GATE FAILED: $*"; status=1; }

#===============================================================================
start=$(date +%s)
asan="$root/build-gates-asan"
configure "$asan" -gline-tables-only -DTALLOWMERE_SANITIZE=address -DTALLOWMERE_FUZZ=ON
cmake --build "$asan" -j "$jobs"
built=$(date +%s)

# Editor tests need an X display; give them a virtual one when there is none.
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    runner=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

# The real-time safety test replaces malloc and free, which the sanitizer's allocator owns.
"${runner[@]}" ctest --test-dir "$asan" --output-on-failure -j "$jobs" -E '^(engine\.RealtimeSafety|ui\.SpectrumViewAllocation)' \
    || fail "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
asan_done=$(date +%s)
echo "gate asan+ubsan: build $((built - start)) s, tests $((asan_done - built)) s"

#===============================================================================
tsan="$root/build-gates-tsan"
configure "$tsan" -g -DTALLOWMERE_SANITIZE=thread
cmake --build "$tsan" -j "$jobs" --target stress_ConcurrencyStress_test
tsan_built=$(date +%s)
"$tsan/tests/stress/stress_ConcurrencyStress_test" || fail "concurrency stress test under ThreadSanitizer"
tsan_done=$(date +%s)
echo "gate tsan: build $((tsan_built - asan_done)) s, stress test $((tsan_done - tsan_built)) s"

#===============================================================================
# A GCC build's module holds GNU-unique symbols, so the dynamic loader never unloads it and the
# module test skips there; clang emits none, and there the test must run.
modules="$root/build-gates-clang"
configure "$modules" -gline-tables-only -DTALLOWMERE_BUILD_HOST=ON
cmake --build "$modules" -j "$jobs" --target host_ModuleLifetime_test
modules_built=$(date +%s)
if ! "$modules/tests/host/host_ModuleLifetime_test" > "$modules.test.log" 2>&1; then
    cat "$modules.test.log"
    fail "module lifetime test"
elif grep -q '^\[  SKIPPED \]' "$modules.test.log"; then
    cat "$modules.test.log"
    fail "module lifetime test skipped, though a clang build's module leaves the process on dlclose"
fi
modules_done=$(date +%s)
echo "gate module lifetime: build $((modules_built - tsan_done)) s, test $((modules_done - modules_built)) s"

#===============================================================================
fuzz="$asan/fuzz"
rm -rf "$fuzz"
mkdir -p "$fuzz/artifacts"
"$asan/tests/fuzz/fuzz_seeds" "$fuzz/seeds"

# The framework writes no MP3 or MPEG-4 audio; ffmpeg makes those seeds from the WAV ones.
for format in mp3 m4a; do
    mkdir -p "$fuzz/seeds/reference-$format"
    for wav in "$fuzz/seeds/reference-wav"/seed*.wav; do
        ffmpeg -v error -nostdin -y -i "$wav" "$fuzz/seeds/reference-$format/$(basename "$wav" .wav).$format" \
            || fail "ffmpeg could not make a $format seed"
    done
done

run_fuzzer() {
    local input=$1 dictionary=() timeout=60
    mkdir -p "$fuzz/corpus/$input"
    case $input in state-document|preset) dictionary=("-dict=$root/tests/fuzz/state.dict") ;; esac

    # An input's time-out is a hang guard, many times what the input may rightly take on a loaded
    # machine; how fast inputs are handled is measured in bench/. State takes milliseconds; a file
    # may rightly claim 12 minutes that must be decoded, resampled and scanned: about 20 s under
    # the sanitizers on an idle core.
    case $input in reference-*) timeout=300 ;; esac

    # A crash, leak, time-out or memory blow-up makes libFuzzer exit non-zero.
    if "$asan/tests/fuzz/fuzz_$input" -max_total_time="$fuzz_seconds" -timeout="$timeout" -rss_limit_mb=2048 \
            -print_final_stats=1 "${dictionary[@]}" -artifact_prefix="$fuzz/artifacts/$input-" \
            "$fuzz/corpus/$input" "$fuzz/seeds/$input" > "$fuzz/$input.log" 2>&1; then
        echo "fuzz $input: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$fuzz/$input.log" | grep -o '[0-9]*$') runs"
    else
        tail -n 80 "$fuzz/$input.log"
        echo "fuzz $input: FAILED, input kept in $fuzz/artifacts"
        return 1
    fi
}

declare -A running=()
reap() {
    local finished
    wait -n -p finished "${!running[@]}" || fail "fuzzing ${running[$finished]}"
    unset "running[$finished]"
}
for input in "${fuzz_inputs[@]}"; do
    run_fuzzer "$input" &
    running[$!]=$input
    while [ ${#running[@]} -ge "$fuzz_parallel" ]; do reap; done
done
while [ ${#running[@]} -gt 0 ]; do reap; done
fuzz_done=$(date +%s)
echo "gate fuzz: $((fuzz_done - modules_done)) s for ${#fuzz_inputs[@]} targets, ${fuzz_seconds} s each, $fuzz_parallel at a time"

echo "gates: $((fuzz_done - start)) s in total"
exit $status
