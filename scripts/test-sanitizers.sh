#!/usr/bin/env bash
# Runs the test suite under the sanitizers, each build in its own folder:
#   asan  every test, built with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan  the tests where the audio device's callback thread meets the machine, built with
#         ThreadSanitizer and run with SDL's dummy audio driver
# Usage: scripts/test-sanitizers.sh [asan] [tsan]     (no argument: both)
# Any sanitizer report fails the test that caused it, and so the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
modes=("$@")
[ ${#modes[@]} -eq 0 ] && modes=(asan tsan)

# Reports stop the process at once, with a stack, so that ctest sees a failure.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

configure() {
    local dir=$1 sanitizers=$2
    # The short fuzz runs belong to the plain build's test command; they bring their own
    # sanitizers, so they are not repeated here.
    # GCC's sanitizer instrumentation makes -Wmaybe-uninitialized see uninitialised values
    # inside the standard library (std::regex, std::function) that are not there; that one
    # warning is left out of these builds, every other one still fails them.
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_SANITIZE="$sanitizers" \
        -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized -DKVT_FUZZ_SMOKE=OFF >/dev/null
}

# The test targets whose tests run the audio device: its callback runs on SDL's own thread.
tsan_targets() {
    local t known
    known=$(cmake --build "$1" --target help)
    for t in audio_tests virtualpc_tests songtool_tests robustness_tests; do
        if grep -qx "\.\.\. $t" <<<"$known"; then echo "$t"; fi
    done
}

for mode in "${modes[@]}"; do
    case $mode in
    asan)
        dir=${KVT_ASAN_BUILD_DIR:-build-asan}
        echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test ($dir)" >&2
        configure "$dir" address,undefined
        cmake --build "$dir" -j"$jobs"
        # The DOSBox checks run DOSBox and the DOS build, neither of which the sanitizers see;
        # the plain build's test command runs them.
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE dosbox
        ;;
    tsan)
        dir=${KVT_TSAN_BUILD_DIR:-build-tsan}
        echo "== ThreadSanitizer: the tests with an audio device thread ($dir)" >&2
        configure "$dir" thread
        mapfile -t targets < <(tsan_targets "$dir")
        if [ ${#targets[@]} -eq 0 ]; then
            # The device tests live in these targets; finding none means the build changed
            # under this script, and the threads would go unchecked without anyone noticing.
            echo "no test target that runs the audio device was found in $dir" >&2
            exit 1
        fi
        cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
        # Only the tests that open a device (their names say so) meet a second thread.
        SDL_AUDIODRIVER=dummy ctest --test-dir "$dir" --output-on-failure -j"$jobs" \
            -R "${KVT_TSAN_TESTS:-[Aa]udio|[Dd]evice|[Ss]ink}"
        ;;
    *)
        echo "usage: scripts/test-sanitizers.sh [asan] [tsan]" >&2
        exit 2
        ;;
    esac
done
