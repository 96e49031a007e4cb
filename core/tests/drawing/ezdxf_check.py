#!/usr/bin/python3
"""DXF files checked with ezdxf, an independent reader.

read <dxf_dump>: every DXF drawing of Debian's librecad-data is read by the
core (through dxf_dump) and by ezdxf (recover mode where the strict reader
refuses it); per file the LINE, ARC and CIRCLE counts of the ENTITIES section
and the layer names must agree. The core lists layer "0" and the layers its
entities use even where no table declares them, so those join ezdxf's table
names before the comparison.

audit <file.dxf>: the file reads without errors and its audit finds nothing.
"""
import json
import subprocess
import sys
from pathlib import Path

import ezdxf
from ezdxf import recover

KINDS = ("LINE", "ARC", "CIRCLE")


def corpus():
    out = subprocess.run(["dpkg", "-L", "librecad-data"], capture_output=True, text=True, check=True).stdout
    return sorted(p for p in out.splitlines() if p.lower().endswith(".dxf") and Path(p).is_file())


def load(path):
    try:
        return ezdxf.readfile(path)
    except Exception:
        doc, _auditor = recover.readfile(path)
        return doc


def entities_section(doc):
    # The ENTITIES section holds model space and the active paper space.
    yield from doc.modelspace()
    yield from doc.layouts.active_layout()


def expected(path):
    doc = load(path)
    counts = dict.fromkeys(KINDS, 0)
    layers = {layer.dxf.name for layer in doc.layers} | {"0"}
    # ezdxf creates the layer Defpoints when a drawing lacks it.
    if b"defpoints" not in Path(path).read_bytes().lower():
        layers.discard("Defpoints")
    for e in entities_section(doc):
        kind = e.dxftype()
        if kind in counts:
            counts[kind] += 1
            layers.add(e.dxf.layer)
    return counts, layers


def read(dump):
    files = corpus()
    if not files:
        print("no librecad-data drawings installed")
        return 1
    got = {}
    for i in range(0, len(files), 200):
        out = subprocess.run([dump, *files[i:i + 200]], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            j = json.loads(line)
            got[j["file"]] = j
    failed = 0
    for path in files:
        counts, layers = expected(path)
        j = got.get(path)
        mine = ({k: j[k] for k in KINDS}, set(j["layers"])) if j else None
        if mine != (counts, layers):
            failed += 1
            print(f"FAIL {path}: ezdxf {counts} {sorted(layers)}; core {mine}")
    print(f"{len(files)} files, {failed} failed")
    return 1 if failed else 0


def audit(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for e in auditor.errors:
        print("error:", e.message)
    for f in auditor.fixes:
        print("fix:", f.message)
    count = sum(1 for _ in doc.modelspace())
    print(f"{path}: {count} entities, {len(auditor.errors)} errors, {len(auditor.fixes)} fixes")
    return 1 if auditor.has_errors or auditor.has_fixes or count == 0 else 0


if __name__ == "__main__":
    mode, target = sys.argv[1], sys.argv[2]
    sys.exit(read(target) if mode == "read" else audit(target))
