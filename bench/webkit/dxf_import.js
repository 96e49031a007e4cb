// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL): a generated drawing of about 20 MB (LINE, ARC and
// CIRCLE entities with the handles and subclass markers AutoCAD 2000 writes)
// is handed to the overlay panel's hidden chooser and imported. Measured in
// this WebKitGTK view: choice to import dialog (reading and parsing), Import
// to the first frame painted with the overlay, and an idle frame for scale.
// With `viaChooser` (set by dxf_import.sh) the Import button opens WebKit's
// own file chooser, where the benchmark picks the same drawing written to
// disk, so the file is read as a chosen one is.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frame = () => new Promise((r) => requestAnimationFrame(r));
const until = async (test, ms = 60000) => {
  const end = performance.now() + ms;
  while (!test()) {
    if (performance.now() > end) throw new Error('timed out');
    await sleep(5);
  }
};
try {
  await until(() => document.querySelector('button[data-action="misc"]'));
  const layers = ['0', 'CONTOUR', 'AXIS', 'HATCH', 'DIMENSIONS'];
  const parts = ['0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n5\n'];
  layers.forEach((l, i) => parts.push(`0\nLAYER\n5\n${16 + i}\n100\nAcDbSymbolTableRecord\n2\n${l}\n70\n0\n62\n${i + 1}\n6\nCONTINUOUS\n`));
  parts.push('0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n');
  let bytes = parts.reduce((a, p) => a + p.length, 0);
  let n = 0;
  while (bytes < 20 * 1024 * 1024 - 200) {
    const x = ((n % 1000) * 0.5).toFixed(6), y = (Math.floor(n / 1000) * 0.25).toFixed(6);
    const head = `5\n${(100 + n).toString(16)}\n330\n1F\n100\nAcDbEntity\n8\n${layers[n % 5]}\n`;
    const kind = n % 3;
    const e = kind === 0
      ? `0\nLINE\n${head}100\nAcDbLine\n10\n${x}\n20\n${y}\n30\n0.0\n11\n${(+x + 3.25).toFixed(6)}\n21\n${(+y + 1.5).toFixed(6)}\n31\n0.0\n`
      : `0\n${kind === 1 ? 'ARC' : 'CIRCLE'}\n${head}100\nAcDbCircle\n10\n${x}\n20\n${y}\n30\n0.0\n40\n${(1.5 + (n % 7) * 0.125).toFixed(6)}\n` +
        (kind === 1 ? `100\nAcDbArc\n50\n${(n % 360).toFixed(6)}\n51\n${((n * 7) % 360).toFixed(6)}\n` : '');
    parts.push(e);
    bytes += e.length;
    n++;
  }
  parts.push('0\nENDSEC\n0\nEOF');
  const file = viaChooser ? null : new File(parts, 'generated.dxf');

  const t0idle = performance.now();
  await frame();
  await frame();
  const idleFrame = (performance.now() - t0idle) / 2;

  document.querySelector('button[data-action="misc"]').click();
  await until(() => document.querySelector('[data-menu="misc"] [data-entry="dxf-overlay"]'));
  document.querySelector('[data-menu="misc"] [data-entry="dxf-overlay"]').click();
  await until(() => document.querySelector('[data-panel="dxf-overlay"] [data-action="import"]'));
  const input = document.querySelector('input[data-input="dxf-file"]');
  let tChoose = 0;
  let chosen = file;
  if (viaChooser) {
    // Before the panel's own listener, which empties the chooser.
    input.addEventListener('change', () => {
      tChoose = performance.now();
      chosen = input.files[0];
    }, { capture: true, once: true });
    document.querySelector('[data-panel="dxf-overlay"] [data-action="import"]').click();
    await until(() => tChoose > 0, 300000);
  } else {
    const dt = new DataTransfer();
    dt.items.add(file);
    input.files = dt.files;
    tChoose = performance.now();
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }
  await until(() => document.querySelector('[data-dialog="dxf-import"] [data-action="confirm"]'));
  const tDialog = performance.now();
  document.querySelector('[data-dialog="dxf-import"] [data-action="confirm"]').click();
  await until(() => !document.querySelector('[data-dialog="dxf-import"]'));
  // The view fits 50 ms after Import; the frame after the one that painted it is the first on screen.
  await sleep(50);
  await frame();
  await frame();
  const tPaint = performance.now();
  return ({
    bytes: chosen.size, generatedBytes: parts.reduce((a, p) => a + p.length, 0), entities: n, idleFrameMs: idleFrame, chooseToDialogMs: tDialog - tChoose,
    importToPaintMs: tPaint - tDialog, totalMs: tPaint - tChoose,
    count: document.querySelector('[data-panel="dxf-overlay"] [data-info="count"]')?.textContent,
  });
} catch (e) {
  return { error: String(e) };
}
