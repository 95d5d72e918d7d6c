#!/usr/bin/env python3
"""Fails when a test's data function has no test of its name.

Qt Quick Test takes every function `test_x_data` of a TestCase for the data
function of `test_x`, and QtTest takes every slot `x_data()` for the data
function of the slot `x()`: neither runs such a function as a test, so a test
whose own name ends in "_data" is skipped without a word. This check names
every Quick Test function `test_x_data` with no `test_x` in the same file and
every QtTest slot `x_data()` with no slot `x()` in the same class
(`initTestCase_data`, the global data function, needs none).

Usage: check-data-functions.py [--self-test] [path...] (default: the
repository's files); --self-test first checks the checker on samples of its
own."""
import os
import re
import subprocess
import sys

root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))


def blank(segment):
    return re.sub(r'[^\n]', ' ', segment)


cpp_start = re.compile(r'//|/\*|(?<![\w])R"([^()\\ "]{0,16})\(|["\']')
script_start = re.compile(r'//|/\*|["\'`]')


def code_only(text, cpp):
    """The text with comments and the contents of string literals blanked
    (line breaks kept, so that line numbers hold)."""
    out = []
    i, n = 0, len(text)
    starts = cpp_start if cpp else script_start
    while i < n:
        match = starts.search(text, i)
        if not match:
            out.append(text[i:])
            break
        out.append(text[i:match.start()])
        token = match.group(0)
        if token == '//':
            end = text.find('\n', match.start())
            end = n if end < 0 else end
        elif token == '/*':
            end = text.find('*/', match.end())
            end = n if end < 0 else end + 2
        elif token.startswith('R"'):
            close = ')' + match.group(1) + '"'
            end = text.find(close, match.end())
            end = n if end < 0 else end + len(close)
        else:
            j = match.end()
            while j < n and text[j] != token and not (text[j] == '\n' and token != '`'):
                j += 2 if text[j] == '\\' else 1
            end = min(n, j + 1)
            out.append(token + blank(text[match.end():end - 1]) + text[end - 1:end] if end > match.end()
                       else token)
            i = end
            continue
        out.append(blank(text[match.start():end]))
        i = end
    return ''.join(out)


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


def quick_test_faults(path, text):
    code = code_only(text, cpp=False)
    functions = {}
    for match in re.finditer(r'\bfunction\s+(test_\w+)\s*\(', code):
        functions.setdefault(match.group(1), match.start())
    faults = []
    for name, offset in functions.items():
        if name.endswith('_data') and name[:-len('_data')] not in functions:
            faults.append((line_of(code, offset),
                           f'function {name} is taken for the data of {name[:-5]}, which does not exist, '
                           'and never runs'))
    return faults


access = re.compile(r'\b(public|protected|private)\s*(slots|Q_SLOTS)?\s*:(?!:)|\b(signals|Q_SIGNALS)\s*:')


def class_bodies(code):
    """(name, body start, body end) of each class or struct definition."""
    for match in re.finditer(r'\b(class|struct)\s+(\w+)[^;{}()]*\{', code):
        depth, i = 0, match.end() - 1
        while i < len(code):
            if code[i] == '{':
                depth += 1
            elif code[i] == '}':
                depth -= 1
                if depth == 0:
                    break
            i += 1
        yield match.group(2), match.end(), i


def qtest_faults(path, text):
    code = code_only(text, cpp=True)
    faults = []
    for name, start, end in class_bodies(code):
        body = code[start:end]
        # The body at its own depth only: nested classes and function bodies
        # are blanked.
        flat, depth = [], 0
        for c in body:
            if c == '{':
                depth += 1
            if depth == 0 or c == '\n':
                flat.append(c)
            else:
                flat.append(' ')
            if c == '}':
                depth -= 1
        flat = ''.join(flat)
        slots = {}
        labels = list(access.finditer(flat)) + [None]
        for label, following in zip(labels, labels[1:]):
            if label is None or not label.group(2):
                continue
            section = flat[label.end():following.start() if following else len(flat)]
            for match in re.finditer(r'\bvoid\s+(\w+)\s*\(\s*(void\s*)?\)', section):
                slots.setdefault(match.group(1), start + label.end() + match.start())
        for slot, offset in slots.items():
            if slot.endswith('_data') and slot != 'initTestCase_data' and slot[:-5] not in slots:
                faults.append((line_of(code, offset),
                               f'slot {name}::{slot}() is taken for the data of {slot[:-5]}(), which does not '
                               'exist, and never runs'))
    return faults


def candidates(paths):
    if paths:
        for path in paths:
            if os.path.isdir(path):
                for folder, _, names in os.walk(path):
                    for name in sorted(names):
                        yield os.path.join(folder, name)
            else:
                yield path
        return
    files = subprocess.run(['git', 'ls-files'], cwd=root, check=True, capture_output=True,
                           text=True).stdout.split('\n')
    for f in files:
        if f:
            yield os.path.join(root, f)


# Samples of the two readers: each names the functions it must report.
samples = [
    ('qml', """TestCase {
    function test_a_data() { return [] }
    function test_a(row) {}
    function test_loaded_data() { return "not a data function" }
    function test_b_data() { return [] }
    // function test_c_data() {} in a comment
    property string text: "function test_d_data() {"
    property string url: "file://" + `function test_e_data(`
    /* function test_f_data() */
    function test_g_data_data() { return [] }
    function test_g_data(row) {}
}""", ['test_b_data', 'test_g_data', 'test_loaded_data']),
    ('cpp', """class tst_a : public QObject
{
    Q_OBJECT
public:
    void helper_data();
private slots:
    void initTestCase_data();
    void rows_data();
    void rows();
    void lone_data();
    void set_data_data();
    void set_data();
    void inline_data() { const char* t = "void x_data();"; (void)t; }
    // void commented_data();
private:
    void member_data();
    struct Nested { void nested_data(); };
};
class tst_b : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
signals:
    void changed_data();
};""", ['tst_a::inline_data', 'tst_a::lone_data', 'tst_a::set_data', 'tst_b::rows_data']),
]


def self_test():
    failed = False
    for kind, text, expected in samples:
        faults = quick_test_faults('sample', text) if kind == 'qml' else qtest_faults('sample', text)
        found = sorted(re.search(r'(?:function|slot) ([\w:]+)', what).group(1) for _, what in faults)
        if found != sorted(expected):
            print(f'check-data-functions: self-test ({kind}): found {found}, expected {sorted(expected)}',
                  file=sys.stderr)
            failed = True
    return not failed


def main(argv):
    args = argv[1:]
    if args and args[0] == '--self-test':
        if not self_test():
            return 2
        args = args[1:]
    faults = []
    for path in candidates(args):
        if not path.endswith(('.qml', '.cpp', '.h')) or not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        if '_data' not in text:
            continue
        shown = os.path.relpath(path, root) if os.path.abspath(path).startswith(root + os.sep) else path
        if path.endswith('.qml'):
            if re.search(r'\bTestCase\s*\{', text):
                faults += [(shown, line, what) for line, what in quick_test_faults(path, text)]
        elif re.search(r'\bQTEST_\w*MAIN\b|\bQTest\b|<QtTest', text):
            faults += [(shown, line, what) for line, what in qtest_faults(path, text)]
    for path, line, what in faults:
        print(f'check-data-functions: {path}:{line}: {what}', file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
