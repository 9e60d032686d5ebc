#!/usr/bin/env bash
# Installs what is missing, checks formatting and shell scripts, builds Tolvane
# with warnings as errors, runs every test, makes the Debian package and tries
# it on this machine, then builds again with AddressSanitizer +
# UndefinedBehaviorSanitizer + LeakSanitizer and runs every test once more.
# Last, the Windows build: cross-built with MinGW (Qt for Windows built from
# Debian's source once, then cached), its tests and its installer under Wine;
# TOLVANE_WINDOWS=0 leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh --tests
jobs=$(nproc)

# Tracked files when this is a git checkout; otherwise everything outside the
# build folders.
sources()
{
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files "$@"
    else
        local patterns=() p
        for p in "$@"; do
            [ ${#patterns[@]} -eq 0 ] || patterns+=(-o)
            patterns+=(-path "./$p")
        done
        find . -path './build*' -prune -o -type f \( "${patterns[@]}" \) -print | sed 's|^\./||'
    fi
}

echo "== format (clang-format --dry-run -Werror)"
sources '*.cpp' '*.h' | xargs -d '\n' clang-format --dry-run -Werror
echo "== shell scripts (shellcheck)"
sources '*.sh' '.ci/run' | xargs -d '\n' shellcheck -x

echo "== build (warnings are errors)"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=ON >/dev/null
cmake --build build-ci -j "$jobs"
echo "== tests"
ctest --test-dir build-ci --output-on-failure -j "$jobs"

echo "== package (cpack -G DEB; installed, started under Xvfb, removed)"
rc=0
bash tests/package/check_package.sh build-ci || rc=$?
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc

echo "== bench (figures only; a short run with a 64 MiB file)"
bench_dir=$(mktemp -d -p "$PWD/build-ci")
QT_QPA_PLATFORM=offscreen TOLVANE_BENCH_MIB=64 ./build-ci/bench/tolvane_bench "$bench_dir"
rm -rf "$bench_dir"
# Start-up next to a minimal Qt Widgets program, on an Xvfb of its own.
[ ! -x build-ci/bench/tolvane_startup_bench ] || ./build-ci/bench/tolvane_startup_bench 4

echo "== build with ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_WERROR=ON \
    -DTOLVANE_SANITIZE=ON -DTOLVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# The Windows leg; its first run on a machine builds Qt for Windows (see README).
windows=${TOLVANE_WINDOWS:-1}
if [ "$windows" != 0 ]; then
    echo "== Windows build (MinGW; Qt for Windows from its cache or built now) and installer"
    bash tools/windows/build.sh
    # The Wine tests mostly wait on Windows programs starting and closing:
    # they run beside the ASan tests, each with an Xvfb and a Wine prefix of
    # its own, and report once those are done.
    windows_log=$(mktemp)
    ctest --test-dir build-windows --output-on-failure -j "$jobs" >"$windows_log" 2>&1 &
    windows_pid=$!
fi
echo "== tests under ASan + UBSan + LSan"
# Leaks that system libraries keep until exit are listed in tools/lsan.supp.
asan_status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" || asan_status=$?

if [ "$windows" = 0 ]; then
    echo "== Windows leg left out (TOLVANE_WINDOWS=0)"
    exit "$asan_status"
fi
windows_status=0
wait "$windows_pid" || windows_status=$?
echo "== Windows tests under Wine (run beside the ASan tests)"
cat "$windows_log"
rm -f "$windows_log"
[ "$asan_status" = 0 ] || exit "$asan_status"
exit "$windows_status"
