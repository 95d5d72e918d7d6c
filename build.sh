#!/usr/bin/env bash
# The project's one entry point.
#   ./build.sh run     install what is missing, build and start kvrd-vovezero
#   ./build.sh test    install what is missing, build with ASan+UBSan and run every test,
#                      then the ThreadSanitizer run of the tests labelled "tsan"
#   ./build.sh tsan    the ThreadSanitizer run alone
#   ./build.sh bench   optimised build of the benchmark programs (not run)
#   ./build.sh format  check the formatting of changed sources with clang-format
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root="$(pwd)"
jobs="$(nproc)"
cmd="${1:-test}"
shift || true

"$root/tools/install-deps.sh"

# The compilers' temporary files go to the build tree: on a machine whose /tmp is
# a small file system, eight or more compilers writing their assembler files
# there at once filled it and stopped the build.
build() { # dir, extra build args...
  local dir="$1"; shift
  mkdir -p "$dir/tmp"
  TMPDIR="$dir/tmp" cmake --build "$dir" -j "$jobs" "$@"
}

configure() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# ThreadSanitizer build of the tests labelled "tsan" (the data-path tests) and
# only what they link.
run_tsan() {
  local dir="$root/build/tsan"
  configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DKVR_TSAN=ON -DKVR_BUILD_BENCH=OFF
  local targets
  targets=$(ctest --test-dir "$dir" -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *//p')
  [ -n "$targets" ] || return 0
  # shellcheck disable=SC2086
  build "$dir" --target $targets
  # Qt is not instrumented. ignore_noninstrumented_modules: the allocations,
  # frees and copies that Qt's own code makes are not counted as accesses (Qt
  # hands them between its threads under locks the sanitizer cannot see, in
  # internal functions that Debian's Qt has no names for); every access of our
  # code is still checked. die_after_fork=0: QProcess starts a child with a
  # vfork-like clone that the sanitizer takes for a fork of the parent, which
  # goes on making threads; the child itself only execs. The sanitizer splits
  # its options at spaces, commas and colons, so the suppressions file's path
  # goes in double quotes.
  QT_QPA_PLATFORM=offscreen \
  TSAN_OPTIONS="suppressions=\"$root/tools/tsan.supp\":halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:${TSAN_OPTIONS:-}" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L tsan --timeout 300 "$@"
}

case "$cmd" in
  run)
    configure "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_BUILD_BENCH=OFF -DBUILD_TESTING=OFF
    build "$root/build/release"
    exec "$root/build/release/bin/kvrd-vovezero" "$@"
    ;;
  test)
    configure "$root/build/ci" -DCMAKE_BUILD_TYPE=Debug -DKVR_SANITIZE=ON -DKVR_WERROR=ON -DKVR_BUILD_BENCH=ON
    build "$root/build/ci"
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
    ctest --test-dir "$root/build/ci" --output-on-failure -j "$jobs" --timeout 300 "$@"
    run_tsan "$@"
    "$root/tools/format-check.sh"
    "$root/tools/check-build-lists.py"
    "$root/tools/check-data-functions.py" --self-test
    ;;
  tsan)
    run_tsan "$@"
    ;;
  bench)
    configure "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_BENCH=ON -DBUILD_TESTING=OFF
    build "$root/build/bench"
    echo "benchmarks are in $root/build/bench/bin (bench_*)"
    ;;
  format)
    "$root/tools/format-check.sh"
    ;;
  *)
    echo "usage: $0 run|test|tsan|bench|format" >&2
    exit 2
    ;;
esac
