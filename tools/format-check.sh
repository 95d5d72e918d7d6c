#!/usr/bin/env bash
# Fails when a C++ source of ours differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
fmt="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$fmt" ]; then
  echo "format-check: clang-format not found, skipped" >&2
  exit 0
fi
bad=0
while IFS= read -r -d '' f; do
  if ! "$fmt" --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "format-check: $f is not formatted (run $fmt -i $f)" >&2
    bad=1
  fi
done < <(git ls-files -z -- '*.h' '*.cpp' ':!:platform/third_party/**')
exit $bad
