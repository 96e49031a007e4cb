#!/usr/bin/python3
"""The setup sheet's XLS workbook read by an independent reader.

The core writes fixture workbooks (xls_dump) for one and two channels, with
texts that must not turn into markup or numbers; LibreOffice (headless, a
profile of its own per run) turns each into CSV, which must hold the cells the
model gives: texts as written, the offset "01" and a manual "1/2" as text,
times as written, no "Err:".
"""
import csv
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

DUMP = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


T1 = {"xSign": 1, "zSign": 1, "zAdd": 0}
T2 = {"xSign": 1, "zSign": -1, "zAdd": 300}
K1 = "\n".join([
    "O0042",
    'T0101 (CNMG "&<>" R0.8)',
    "G50 S3000",
    "G96 S180 M3",
    "G0 X50 Z2",
    "G1 Z-20 F0.25 M8",
    "T0202 (0123)",
    "G97 S1500",
    "G1 X40 Z-25 F0.15",
    "M9",
    "G1 X45 Z-28",
])
K2 = "\n".join(["T0303 (1/2 GROOVE)", "G97 S800 M4", "G0 X30 Z2", "G1 Z-10 F0.1"])


def state(k1, k2, dual, **more):
    s = {
        "input": {"rawK1": k1, "rawK2": k2, "isDual": dual, "k1t": T1, "k2t": T2, "syncPoints": [],
                  "isOptimizeMode": False, "isCostAnalysisMode": more.pop("cost", False)},
        "header": {"program": "O0042", "date": "2026-12-14", "operator": "007", "stock": 'A&B <C> "D"',
                   "notes": "1/2"},
        "columns": {"feed": True, "estTime": True, "note": True, "numEdges": True, "costPerPart": True},
        "overrides": {}, "costOverrides": {}, "hidden": [], "manualRows": [],
        "channelTitles": ["CH1 — Left Turret", "CH2 — Right Turret"],
    }
    s.update(more)
    return s


FIXTURES = {
    "one": state(K1, "", False, cost=True,
                 overrides={"ch1:T0101": {"note": "=1+1"}},
                 costOverrides={"ch1:T0101": {"numEdges": 4, "costPerInsert": 12, "toolLifePerEdge": 100}},
                 manualRows=[{"id": "m-1", "channelKey": "ch1", "toolCode": "0404", "offsetNum": "04",
                              "description": "1/2", "coolant": True}]),
    "two": state(K1, K2, True),
}


def libreoffice_csv(paths, outdir):
    """Each file's one sheet as CSV rows: {file stem: rows}."""
    profile = tempfile.mkdtemp(prefix="vq-lo-")
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", outdir]
                       + list(paths), check=True, capture_output=True, timeout=300)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    out = {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        found = glob.glob(os.path.join(outdir, stem + "*.csv"))
        if found:
            with open(found[0], newline="", encoding="utf-8") as fh:
                out[stem] = [[v.strip() for v in r] for r in csv.reader(fh)]
    return out


def row_of(rows, first):
    return next((r for r in rows if r and r[0] == first), None)


def table(rows):
    """The tool table as {code: {heading: cell}} (codes of the channel title rows left out)."""
    head = row_of(rows, "T-code")
    check(head is not None, "header row T-code")
    if head is None:
        return {}, []
    out = {}
    for r in rows[rows.index(head) + 1:]:
        if r and r[0] and not r[0].startswith("CH"):
            out[r[0]] = dict(zip(head, r))
    return out, head


def main():
    work = tempfile.mkdtemp(prefix="vq-xls-")
    try:
        paths = {}
        for name, st in FIXTURES.items():
            path = os.path.join(work, name + ".xls")
            r = subprocess.run([DUMP, path], input=json.dumps(st), capture_output=True, text=True, check=True)
            check(r.stdout.strip() == "setup-sheet-O0042.xls", f"file name {r.stdout!r}")
            paths[name] = path
        out = tempfile.mkdtemp(prefix="vq-csv-", dir=work)
        sheets = libreoffice_csv(paths.values(), out)
        for name in paths:
            rows = sheets.get(name)
            check(rows is not None, f"{name}: converted")
            if rows is None:
                continue
            for r in rows:
                for v in r:
                    check("Err:" not in v and "#NAME?" not in v and "#VALUE" not in v, f"{name}: cell {v!r}")
            flat = [v for r in rows for v in r]
            check("Setup Sheet — O0042" in flat, f"{name}: heading")
            check("Operator007" in flat and 'Stock / MaterialA&B <C> "D"' in flat and "Notes / Revision1/2" in flat
                  and "Date14. 12. 2026" in flat, f"{name}: header cells {rows[1] if len(rows) > 1 else rows}")
            tools, head = table(rows)
            t1, t2 = tools.get("T0101", {}), tools.get("T0202", {})
            check(t1.get("Offset") == "01" and t2.get("Offset") == "02", f"{name}: offsets {t1} {t2}")
            check(t1.get("Description") == 'CNMG "&<>" R0.8' and t2.get("Description") == "0123",
                  f"{name}: descriptions {t1.get('Description')!r} {t2.get('Description')!r}")
            check(t1.get("Speed") == "180 m/min" and t2.get("Speed") == "1500 RPM", f"{name}: speeds")
            check(t1.get("Max RPM") == "3000" and t1.get("Feed") == "0.25 mm/rev", f"{name}: max rpm, feed")
            check(t1.get("X Range (Ø)") == "Ø50" and t1.get("Z Range") == "-20 – 2", f"{name}: extents {t1}")
            # T0101's coolant comes on with its first feed move (the rapid approach before it does not
            # count); T0202 has it off for its last feed move.
            check(t1.get("Coolant") == "✓" and t2.get("Coolant") == "✓~", f"{name}: coolant {t1} {t2}")
            est = t1.get("Est. time", "")
            check(len(est) >= 6 and est[-2] == "." and ":" in est, f"{name}: time as written {est!r}")
            if name == "one":
                check("Edges/Insert" in head and "Cost/Part" in head, f"{name}: cost columns {head}")
                check(t1.get("Edges/Insert") == "4" and t1.get("Cost/Part") == "0.0300" and t1.get("Note") == "=1+1",
                      f"{name}: cost cells and a note that looks like a formula {t1}")
                m = tools.get("0404", {})
                check(m.get("Offset") == "04" and m.get("Description") == "1/2" and m.get("Cost/Part") == "—",
                      f"{name}: manual row {m}")
                check(row_of(rows, "CH1 — Left Turret (3 tools)") is not None, f"{name}: title row")
                check(any(v.startswith("Cycle time0:") for v in flat), f"{name}: time box")
            else:
                check("Edges/Insert" not in head, f"{name}: no cost columns outside the modes")
                t3 = tools.get("T0303", {})
                check(t3.get("Offset") == "03" and t3.get("Description") == "1/2 GROOVE" and t3.get("Dir.") == "CCW",
                      f"{name}: K2 row {t3}")
                check(row_of(rows, "CH2 — Right Turret (1 tools)") is not None, f"{name}: K2 title row")
                check(any("Total (sync)0:" in v for v in flat), f"{name}: total box")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
