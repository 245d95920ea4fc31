#!/usr/bin/env python3
"""House rules of the tree, run by CTest from the checkout's root.

  names     a class or struct name is defined in one header only (two definitions
            linked into one program break the one definition rule)
  circles   no two units of a source folder include each other, directly or
            through others
  format    every C++ file matches .clang-format
  layers    a file includes only headers of its own folder, of folders on a lower
            floor (FLOORS) or external ones: window folders never include one
            another and core is reached only through core/include
"""
import os
import re
import subprocess
import sys

# The source folders from the bottom floor up. A folder includes headers of its own
# and of lower floors only, so the folders of one floor never include one another.
# The programs beside Qirra sit one floor above what they stand on.
FLOORS = [
    ('foundation', ['lib', 'cast']),
    ('foundation widgets', ['lib/ui', 'media']),
    ('core interface', ['core/include', 'updater', 'tools/casttestserver']),
    ('core', ['core', 'tools/testserver']),
    ('application', ['app']),
    ('shared window pieces', ['widgets', 'tools/testplugin']),
    ('windows', ['signin', 'main', 'chat', 'dialogs']),
    ('program', ['']),  # main.cpp
]
# Subfolders that count as part of their parent folder.
PARTS = {'chat/row': 'chat', 'tools/testserver/avatars': 'tools/testserver'}
# Folders only their own files include: core is reached only through core/include.
SEALED = {'core'}
# Folders outside the floors: they include any header, and no source folder includes theirs.
OUTSIDE = ('tests', 'bench', 'fuzz')

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

SOURCE_FOLDERS = [folder for _, folders in FLOORS for folder in folders] + list(PARTS)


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
    found = 0
    for folder in SOURCE_FOLDERS:
        units = {}
        for f in files:
            if os.path.dirname(f) == folder:
                units.setdefault(os.path.splitext(os.path.basename(f))[0], []).append(f)
        edges = {unit: set() for unit in units}
        for unit, paths in units.items():
            for path in paths:
                for match in INCLUDE.finditer(open(path, errors='replace').read()):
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


def layers(files):
    floor_of = {folder: floor for floor, (_, folders) in enumerate(FLOORS) for folder in folders}
    tracked = set(files)
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)

    def owner(path):
        folder = os.path.dirname(path)
        return PARTS.get(folder, folder)

    def outside(folder):
        return folder.split('/')[0] in OUTSIDE

    def shown(folder):
        return folder or '.'

    broken = 0
    for f in files:
        source = owner(f)
        if outside(source):
            continue
        if source not in floor_of:
            print(f'{f}: folder {shown(source)} has no floor (place it in FLOORS of scripts/check_tree.py)')
            broken += 1
            continue
        for match in INCLUDE.finditer(open(f, errors='replace').read()):
            header = match.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(f), header))
            # A header is found beside the file, else by its name, which is unique in the tree.
            candidates = [beside] if beside in tracked else by_name.get(os.path.basename(header), [])
            if not candidates:
                continue  # external
            target = next((c for c in candidates if owner(c) == source), candidates[0])
            folder = owner(target)
            if folder == source:
                continue
            if outside(folder) or folder in SEALED or folder not in floor_of or floor_of[folder] >= floor_of[source]:
                print(f'{f}: includes {header} (from {shown(source)} -> {shown(folder)})')
                broken += 1
    print(f'layers: {broken} includes or files break the floors')
    return 1 if broken else 0


if __name__ == '__main__':
    checks = {'names': names, 'circles': circles, 'format': format_check, 'layers': layers}
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    sys.exit(checks[sys.argv[1]](tracked_files()))
