#!/usr/bin/env bash
# Takes the README's picture of the program at work (light theme) under Xvfb
# and writes it to docs/images/main-window.png. Not run by CI: it builds the
# Quick Test runner in build/ci when needed and runs the look check of
# tst_main_window_at_work.qml, which makes a project with the program's own
# code (the editor, WAV recordings of the system's writer, a generated
# diagnostic script run over them) and grabs the main window with a point,
# its records, a record's signal and its spectrum shown.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$(pwd)"
dir="$root/build/ci"
name='main-window-at-work-light.png'
"$root/tools/install-deps.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVR_SANITIZE=ON -DKVR_WERROR=ON \
    -DKVR_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target vovezero_qml_tests
find "$dir" -name "$name" -delete
ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" \
  ctest --test-dir "$dir" --output-on-failure -R '^vovezero_qml_tst_main_window_at_work_look$'
shot="$(find "$dir" -name "$name" -print -quit)"
[ -n "$shot" ] || { echo "readme-screenshot: the look check left no picture" >&2; exit 1; }
mkdir -p "$root/docs/images"
cp "$shot" "$root/docs/images/main-window.png"
echo "wrote docs/images/main-window.png"
