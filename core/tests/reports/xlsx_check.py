#!/usr/bin/python3
"""The optimise report's workbook read by independent readers.

The core writes fixture workbooks (xlsx_dump); each must pass Python's zipfile
test and `unzip -t`, load in openpyxl with the formulas, number formats, fonts,
fills and frozen pane it was written with, and LibreOffice (headless) must turn
every sheet into CSV, raw and as shown, with the figures the model gives.
"""
import csv
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

DUMP = sys.argv[1]
ENTRIES = ["_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/workbook.xml",
           "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml",
           "[Content_Types].xml"]
PCT_FORMAT = '[Green]0.0"%";[Red]\\-0.0"%";0'
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def tool(code, desc="", est=1.5, g97=None):
    t = {"toolCode": code, "description": desc, "estTimeMinutes": est}
    if g97 is not None:
        t["speedG97"] = {"min": g97, "max": g97}
    return t


def diff(code, orig, opt, oc=None, pc=None, inO=True, inP=True, changed=False):
    return {"toolCode": code, "inOriginal": inO, "inOptimized": inP, "hasParamChange": changed,
            "original": {"estTimeMinutes": orig} if inO else None,
            "optimized": {"estTimeMinutes": opt} if inP else None,
            "origCost": {"costPerPart": oc} if inO else None,
            "optCost": {"costPerPart": pc} if inP else None}


def comparison(diffs, orig=2.0, opt=1.5, oc=None, pc=None):
    return {"toolDiffs": diffs, "origTotalTimeMins": orig, "optTotalTimeMins": opt,
            "timeSavedMins": orig - opt, "origTotalCostPerPart": oc, "optTotalCostPerPart": pc}


FULL_TOOLS = [tool("T0101", 'CNMG "&<>" R0.8', 1.5, 1500), tool("T0202", "GROOVE\fFF", 0.5),
              tool("T0303", "THREAD", 0.25)]
FULL_COSTS = {"T0101": {"numEdges": 4, "costPerInsert": 12.5, "toolLifePerEdge": 100},
              "T0202": {"numEdges": 0, "costPerInsert": 3, "toolLifePerEdge": 15, "toolLifeUnit": "minutes"}}
FIXTURES = {
    "empty": ["program", [], [], {}, {}, comparison([], 0, 0), 1, ""],
    "full": ["O1234", FULL_TOOLS, FULL_TOOLS[:2], FULL_COSTS, FULL_COSTS,
             comparison([diff("T0101", 1.5, 1.0, 0.03125, 0.03125), diff("T0202", 0.5, 0.5, None, None),
                         diff("T0303", 0.25, None, None, None, inP=False)], 2.0, 1.5, 0.03125, 0.03125),
             1, "",
             [{"toolCode": "T0101", "lines": ["feed rate (G99) reduced from F0.25 to F0.2 mm/rev (-20%)", "a\fb"]}],
             {"orig": {"cutting": 1.2, "rapid": 0.3, "toolChange": 0.3, "other": 0.2, "total": 2.0},
              "opt": {"cutting": 0.9, "rapid": 0.2, "toolChange": 0.3, "other": 0.1, "total": 1.5}},
             {"powerKw": 5, "origPerPartKwh": 0.1667, "optPerPartKwh": 0.125, "savedPerPartKwh": 0.0417,
              "savedPct": 25, "origBatchKwh": 1.667, "optBatchKwh": 1.25, "savedBatchKwh": 0.417},
             {"case": "cheaper-immediately", "origTotalCostPerPart": 2.1, "optTotalCostPerPart": 1.6,
              "savedPerPart": 0.5, "hourlyRate": 60, "hasToolingData": True,
              "message": "Optimized is cheaper from part 1 — saves 0.5000 €/part (23.8%)."}],
    # The breakdown's rest of a total minus its parts: a float residue is no saving and no loss.
    "zero": ["O7", [], [], {}, {}, comparison([], 2.0, 2.0), 1, "", None,
             {"orig": {"cutting": 1.5, "rapid": 0.5, "toolChange": 0, "other": 0, "total": 2.0},
              "opt": {"cutting": 1.5, "rapid": 0.5, "toolChange": 0, "other": 1.3877787807814457e-17, "total": 2.0}}],
}

ZERO_ROW = "Other / Dwell"


def row_of(rows, label):
    return next((i + 1 for i, r in enumerate(rows) if r and r[0] == label), None)


def check_zip(path, name):
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, f"{name}: zipfile test")
        check(z.namelist() == ENTRIES, f"{name}: entry order {z.namelist()}")
        for i in z.infolist():
            check(i.compress_type == zipfile.ZIP_STORED and i.extra == b"" and i.flag_bits == 0,
                  f"{name}: {i.filename} stored plainly")
    r = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
    check(r.returncode == 0 and "No errors detected" in r.stdout, f"{name}: unzip -t {r.stdout}{r.stderr}")


def check_openpyxl(path, name):
    wb = openpyxl.load_workbook(path)
    check(wb.sheetnames == ["Original", "Optimized", "Comparison"], f"{name}: sheets {wb.sheetnames}")
    orig, cmp_ = wb["Original"], wb["Comparison"]
    check(orig.freeze_panes == "A2", f"{name}: frozen pane {orig.freeze_panes}")
    check(orig["A1"].value == "T-Code" and orig["A1"].font.b and orig["A1"].fill.fgColor.rgb == "FF1E3A5F",
          f"{name}: header cell")
    check(orig["A1"].font.color.rgb == "FFFFFFFF", f"{name}: header font colour")
    check(cmp_["A1"].value == "Quantity to produce" and cmp_["B1"].value == 1, f"{name}: quantity")
    check(cmp_["D4"].value == "=ROUND(B4-C4,4)", f"{name}: D4 {cmp_['D4'].value}")
    check(cmp_["E4"].number_format == PCT_FORMAT, f"{name}: E4 format {cmp_['E4'].number_format!r}")
    check(cmp_["D4"].number_format == "[Green]#,##0.0000;[Red]\\-#,##0.0000;0", f"{name}: D4 format")
    check(cmp_["E4"].value == '=IF(B4>0,(B4-C4)/B4*100,"")', f"{name}: E4 {cmp_['E4'].value}")
    if name == "empty":
        check(orig["K2"].value == 0 and orig["P2"].value == 0, f"{name}: empty sums")
    if name == "full":
        check(orig["B2"].value == 'CNMG "&<>" R0.8', f"{name}: escaped description {orig['B2'].value!r}")
        check(orig["B3"].value == "GROOVEFF", f"{name}: form feed dropped {orig['B3'].value!r}")
        check(orig["C2"].value == 1500 and orig["C3"].value == "—", f"{name}: speed column")
        check(orig["M2"].number_format == "#,##0.0000" and orig["K2"].number_format == "0.00", f"{name}: formats")
        check(orig["P2"].value == "=M2/L2/N2" and orig["R2"].value == "=Q2*M2", f"{name}: P2/R2")
        check(orig["P3"].value == "=M3/L3*K3/N3", f"{name}: minutes formula {orig['P3'].value}")
        check(orig["P4"].value in (None, ""), f"{name}: no formula without inputs")
        check(orig["A5"].value == "TOTAL" and orig["K5"].value == "=SUM(K2:K4)", f"{name}: total row")
        check(orig["A5"].font.b and orig["A5"].font.color.rgb == "FF1E3A5F", f"{name}: total font")
        check(cmp_["A9"].fill.fgColor.rgb == "FF1E3A5F", f"{name}: header fill")
        check(cmp_["A1"].fill.fgColor.rgb == "FFDBEAFE", f"{name}: title fill")
        labels = [c.value for c in cmp_["A"]]
        for want in ["TEXT CHANGELOG", "CYCLE TIME BREAKDOWN (minutes)", "BREAK-EVEN ANALYSIS",
                     "ENERGY SAVINGS ESTIMATE (rough estimate — average power draw assumed)"]:
            check(want in labels, f"{name}: block {want}")
    if name == "zero":
        r = row_of([[c.value] for c in cmp_["A"]], ZERO_ROW)
        check(r is not None and cmp_[f"D{r}"].value == f"=ROUND(B{r}-C{r},4)", f"{name}: saving formula "
              f"{r and cmp_[f'D{r}'].value}")


def libreoffice_csv(paths, outdir, as_shown):
    """Every sheet of every file as CSV: {file stem: {sheet: rows}}."""
    profile = tempfile.mkdtemp(prefix="vq-lo-")
    try:
        flt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,%s,false,false,-1" % (
            "true" if as_shown else "false")
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                        "--convert-to", flt, "--outdir", outdir] + list(paths),
                       check=True, capture_output=True, timeout=300)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    out = {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        sheets = out.setdefault(stem, {})
        prefix = os.path.join(outdir, stem) + "-"
        for f in glob.glob(prefix + "*.csv"):
            with open(f, newline="", encoding="utf-8") as fh:
                sheets[f[len(prefix):-4]] = list(csv.reader(fh))
    return out


def cell(sheet, ref):
    col = ord(ref[0]) - 65
    row = int(ref[1:]) - 1
    return sheet[row][col] if row < len(sheet) and col < len(sheet[row]) else None


def check_libreoffice(paths):
    for as_shown in (False, True):
        out = tempfile.mkdtemp(prefix="vq-csv-")
        try:
            converted = libreoffice_csv(paths.values(), out, as_shown)
        finally:
            shutil.rmtree(out, ignore_errors=True)
        for name in paths:
            s = converted.get(name, {})
            tag = f"{name} {'shown' if as_shown else 'raw'}"
            check(sorted(s) == ["Comparison", "Optimized", "Original"], f"{tag}: sheets {sorted(s)}")
            if sorted(s) != ["Comparison", "Optimized", "Original"]:
                continue
            for sheet, rows in s.items():
                for r in rows:
                    for v in r:
                        check("Err:" not in v and "#NAME?" not in v, f"{tag}: {sheet} holds {v!r}")
            c, o = s["Comparison"], s["Original"]
            if name == "full":
                if as_shown:
                    check(cell(c, "E4") == "25.0%", f"{tag}: E4 {cell(c, 'E4')!r}")
                else:
                    check(float(cell(c, "D4")) == float(cell(c, "B4")) - float(cell(c, "C4")), f"{tag}: D4")
                    check(cell(o, "Q2") == "1" and cell(o, "R2") == "12.5",
                          f"{tag}: Q2 R2 {cell(o, 'Q2')} {cell(o, 'R2')}")
                check(cell(o, "B3") == "GROOVEFF" and cell(o, "A4") == "T0303" and cell(o, "A5") == "TOTAL",
                      f"{tag}: rows after the form feed")
                check(cell(o, "B2") == 'CNMG "&<>" R0.8', f"{tag}: B2 {cell(o, 'B2')!r}")
            elif name == "zero":
                r = row_of(c, ZERO_ROW)
                saved = cell(c, f"D{r}") if r else None
                check(saved == "0", f"{tag}: zero saving {saved!r}")
            if name != "full":
                check(cell(o, "A2") == "TOTAL" and cell(o, "K2") in ("0", "0.00"),
                      f"{tag}: empty total {cell(o, 'K2')!r}")


def main():
    work = tempfile.mkdtemp(prefix="vq-xlsx-")
    try:
        paths = {}
        for name, args in FIXTURES.items():
            path = os.path.join(work, name + ".xlsx")
            r = subprocess.run([DUMP, path], input=json.dumps(args), capture_output=True, text=True, check=True)
            if name == "full":
                check(r.stdout.strip() == "O1234_optimize_report.xlsx", f"file name {r.stdout!r}")
            check_zip(path, name)
            check_openpyxl(path, name)
            paths[name] = path
        if shutil.which("soffice"):
            check_libreoffice(paths)
        else:
            check(False, "soffice missing")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
