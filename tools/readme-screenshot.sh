#!/usr/bin/env bash
# Takes the README's picture of the main window (light theme) under Xvfb and
# writes it to docs/images/main-window.png. Not run by CI: it builds the Quick
# Test runner in build/ci when needed and runs the main window's look check,
# whose light wide row is the picture.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$(pwd)"
dir="$root/build/ci"
"$root/tools/install-deps.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVR_SANITIZE=ON -DKVR_WERROR=ON \
    -DKVR_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target vovezero_qml_tests
find "$dir" -name 'main-welcome-light-wide.png' -delete
ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" \
  ctest --test-dir "$dir" --output-on-failure -R '^vovezero_qml_tst_main_window_projects_look$'
shot="$(find "$dir" -name 'main-welcome-light-wide.png' -print -quit)"
[ -n "$shot" ] || { echo "readme-screenshot: the look check left no picture" >&2; exit 1; }
mkdir -p "$root/docs/images"
cp "$shot" "$root/docs/images/main-window.png"
echo "wrote docs/images/main-window.png"
