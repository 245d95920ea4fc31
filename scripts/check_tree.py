#!/usr/bin/env python3
"""House rules of the tree, run by CTest from the checkout's root.

  names     a class or struct name is defined in one header only (two definitions
            linked into one program break the one definition rule)
  circles   no two units of a source folder include each other, directly or
            through others
  format    every C++ file matches .clang-format
"""
import os
import re
import subprocess
import sys

SOURCE_FOLDERS = ['lib', 'lib/ui', 'core', 'app', 'signin', 'main', 'chat', 'chat/row', 'chat/popup', 'dialogs', 'notes', 'media',
                  'stock', 'updater', 'cast', 'tools/testserver']


def tracked_files():
    out = subprocess.run(['git', 'ls-files', '-z'], capture_output=True, text=True, check=True).stdout
    return [f for f in out.split('\0') if f.endswith(('.h', '.hpp', '.cpp')) and os.path.exists(f)]


def names(files):
    # A definition starts a line with class/struct and a name and is not a forward declaration.
    definition = re.compile(
        r'^\s*(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(?!final\b)([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{]*)?(?:\{|$)',
        re.M)
    defined = {}
    for f in files:
        if not f.endswith(('.h', '.hpp')):
            continue
        text = open(f, errors='replace').read()
        for match in definition.finditer(text):
            line = text[match.start():text.find('\n', match.start())]
            if line.rstrip().endswith(';'):
                continue
            defined.setdefault(match.group(1), set()).add(f)
    clashes = {name: sorted(where) for name, where in defined.items() if len(where) > 1}
    for name, where in sorted(clashes.items()):
        print(f'{name} is defined in {", ".join(where)}')
    print(f'names: {len(clashes)} class names defined in more than one header')
    return 1 if clashes else 0


def circles(files):
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    found = 0
    for folder in SOURCE_FOLDERS:
        units = {}
        for f in files:
            if os.path.dirname(f) == folder:
                units.setdefault(os.path.splitext(os.path.basename(f))[0], []).append(f)
        edges = {unit: set() for unit in units}
        for unit, paths in units.items():
            for path in paths:
                for match in include.finditer(open(path, errors='replace').read()):
                    target = os.path.splitext(os.path.basename(match.group(1)))[0]
                    if target in units and target != unit:
                        edges[unit].add(target)
        for component in strongly_connected(edges):
            print(f'{folder}: ' + ' <-> '.join(sorted(component)))
            found += 1
    print(f'circles: {found} include circles')
    return 1 if found else 0


def strongly_connected(edges):
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(component)

    sys.setrecursionlimit(10000)
    for v in edges:
        if v not in index:
            visit(v)
    return result


def format_check(files):
    # One clang-format run for all files: it names each file that differs in its warnings.
    run = subprocess.run(['clang-format', '--dry-run'] + files, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr)
        return 1
    unformatted = sorted({line.split(':', 1)[0] for line in run.stderr.splitlines()
                          if ': warning: code should be clang-formatted' in line})
    for f in unformatted:
        print(f'{f} does not match .clang-format (clang-format -i {f})')
    print(f'format: {len(unformatted)} files do not match .clang-format')
    return 1 if unformatted else 0


if __name__ == '__main__':
    checks = {'names': names, 'circles': circles, 'format': format_check}
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    sys.exit(checks[sys.argv[1]](tracked_files()))
