#!/usr/bin/env python3
"""The core's module edges are what module.deps says they are.

Every `#include "velquor/<m>/..."` (public header) or `#include "<m>/..."`
(a module's private header) in core/src/<module>/ or
core/include/velquor/<module>/ must name the module itself, `base`, or a
module listed in <module>/module.deps; every listed module must be included
somewhere; and the listed edges form no cycle. The tests build each module
against the closure of its listed edges only, so an unlisted edge is a build
that works by luck, and a cycle is two modules that cannot be built apart.

  module_deps_check.py <core dir>     check the tree
  module_deps_check.py --self-test    check that bad trees are refused
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"(?:velquor/)?([A-Za-z0-9_-]+)/', re.M)


def modules_of(core):
    src = os.path.join(core, "src")
    return sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))


def listed_deps(core, m):
    path = os.path.join(core, "src", m, "module.deps")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().split()


def used_deps(core, m, modules):
    """{module: first file that includes it} for the modules m includes."""
    used = {}
    for top in (os.path.join(core, "src", m), os.path.join(core, "include", "velquor", m)):
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for dep in INCLUDE.findall(f.read()):
                        if dep in modules and dep != m and dep != "base":
                            used.setdefault(dep, os.path.relpath(path, core))
    return used


def find_cycle(graph):
    """One cycle of the graph as a list of modules, or None."""
    state = {}
    stack = []

    def visit(m):
        state[m] = "open"
        stack.append(m)
        for d in graph.get(m, []):
            if state.get(d) == "open":
                return stack[stack.index(d):] + [d]
            if d not in state:
                found = visit(d)
                if found:
                    return found
        stack.pop()
        state[m] = "done"
        return None

    for m in sorted(graph):
        if m not in state:
            found = visit(m)
            if found:
                return found
    return None


def check(core):
    """The faults of the tree at `core`, one text each."""
    faults = []
    modules = set(modules_of(core))
    graph = {}
    for m in sorted(modules):
        listed = listed_deps(core, m)
        graph[m] = [d for d in listed if d != "base"]
        for d in listed:
            if d not in modules:
                faults.append(f"{m}: module.deps lists '{d}', which is no module")
        used = used_deps(core, m, modules)
        for d, where in sorted(used.items()):
            if d not in listed:
                faults.append(f"{m}: {where} includes '{d}', which {m}/module.deps does not list")
        for d in listed:
            if d in modules and d != "base" and d not in used:
                faults.append(f"{m}: module.deps lists '{d}', but nothing of {m} includes it")
    cycle = find_cycle(graph)
    if cycle:
        faults.append("the modules' edges form a cycle: " + " -> ".join(cycle))
    return faults


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def self_test():
    good = {
        "src/base/a.cpp": "",
        "src/low/a.cpp": '#include "velquor/base/x.h"\n',
        "src/high/module.deps": "low\n",
        "src/high/a.cpp": '#include "velquor/low/x.h"\n',
        "include/velquor/high/x.h": '#include "velquor/low/x.h"\n',
    }
    cases = [
        # name, changes to the good tree, the one fault expected (None: none)
        ("clean tree", {}, None),
        ("unlisted public include", {"src/low/b.cpp": '#include "velquor/high/x.h"\n'},
         "low: src/low/b.cpp includes 'high'"),
        ("unlisted private include", {"src/low/b.cpp": '#include "high/detail.h"\n'},
         "low: src/low/b.cpp includes 'high'"),
        ("unlisted include in a public header", {"include/velquor/low/y.h": '#include "velquor/high/x.h"\n'},
         "low: include/velquor/low/y.h includes 'high'"),
        ("listed but unused", {"src/other/a.cpp": "", "src/high/module.deps": "low other\n"},
         "high: module.deps lists 'other', but"),
        ("unknown module listed", {"src/high/module.deps": "low nowhere\n"}, "high: module.deps lists 'nowhere'"),
        ("cycle", {"src/low/module.deps": "high\n", "src/low/b.cpp": '#include "velquor/high/x.h"\n'},
         "the modules' edges form a cycle: high -> low -> high"),
    ]
    failed = 0
    for name, changes, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**good, **changes})
            faults = check(root)
        ok = not faults if expected is None else len(faults) == 1 and faults[0].startswith(expected)
        if not ok:
            failed += 1
            print(f"self-test '{name}': expected {expected!r}, got {faults}")
    if failed:
        return 1
    print(f"self-test: {len(cases)} trees judged as expected")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for f in faults:
        print(f)
    if faults:
        return 1
    print(f"{len(modules_of(argv[1]))} modules, every edge listed, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
