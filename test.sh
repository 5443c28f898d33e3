#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-dependencies.sh

jobs=$(nproc 2>/dev/null || echo 2)
build_start=$(date +%s)
# In CI a compiler warning in our own files fails the build; elsewhere it is only shown.
warnings_as_errors=OFF
if [ "${CI:-}" = true ]; then
    warnings_as_errors=ON
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWMERE_WARNINGS_AS_ERRORS=$warnings_as_errors
cmake --build build -j "$jobs"
build_end=$(date +%s)

# Editor tests need an X display; give them a virtual one when there is none.
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    runner=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

status=0
"${runner[@]}" ctest --test-dir build --output-on-failure -j "$jobs" || status=$?
tests_end=$(date +%s)

echo "build: $((build_end - build_start)) s, tests: $((tests_end - build_end)) s"
exit $status
