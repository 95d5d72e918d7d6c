#!/usr/bin/env python3
"""Fails when a source file of the repository is named in no CMake list.

The build names its files explicitly. A C++ source, a header outside the
tests, benchmarks and fuzz targets, or a Quick Test file (tst_*.qml) that no
CMakeLists.txt or .cmake file of its folder or of a folder above names (by its
path from that folder, with or without the extension) is not built or not run:
most often a file added on a branch that still found its files by searching
for them."""
import os
import re
import subprocess
import sys

root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
files = subprocess.run(['git', 'ls-files'], cwd=root, check=True, capture_output=True,
                       text=True).stdout.split('\n')
cmake_text = {}
for f in files:
    if f.endswith('CMakeLists.txt') or f.endswith('.cmake'):
        with open(os.path.join(root, f), encoding='utf-8') as fh:
            text = fh.read()
        # Comments name files too; only what the code says counts.
        text = '\n'.join(re.sub(r'(^|\s)#.*$', '', line) for line in text.split('\n'))
        cmake_text.setdefault(os.path.dirname(f), []).append(text)


def checked(path):
    if path.startswith('platform/third_party/') or '/corpus/' in path:
        return False
    name = os.path.basename(path)
    if path.endswith('.cpp'):
        return True
    if path.endswith('.h'):
        # Headers of tests, benchmarks and fuzz targets are included, not listed.
        return re.search(r'(^|/)(tests|bench|fuzz)/', path) is None
    return re.match(r'tst_.*\.qml$', name) is not None


def named(path):
    folder = os.path.dirname(path)
    while True:
        rel = os.path.relpath(path, folder) if folder else path
        stem = os.path.splitext(rel)[0]
        pattern = re.compile(r'(^|[\s("/}])(' + re.escape(rel) + '|' + re.escape(stem) + r')($|[\s)"])',
                             re.M)
        for text in cmake_text.get(folder, []):
            if pattern.search(text):
                return True
        if not folder:
            return False
        folder = os.path.dirname(folder)


missing = [f for f in files if f and checked(f) and not named(f)]
for f in missing:
    print(f'check-build-lists: {f} is named in no CMake list', file=sys.stderr)
sys.exit(1 if missing else 0)
