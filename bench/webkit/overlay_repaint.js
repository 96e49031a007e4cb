// Body of the async function the shell runs in its main window after each
// load (VELQUOR_TEST_EVAL): a short two-tool program in K1, then repaints of
// the lathe view timed from the change to the view canvas's last drawing
// (the page then stays still for 400 ms), before and after a generated
// drawing of about 20 MB (the generator of dxf_import.js) is imported as an
// overlay; then changes of the overlay's placement. Medians of five, after
// a round not counted.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 120000) => {
  const end = performance.now() + ms;
  while (!test()) {
    if (performance.now() > end) throw new Error('timed out');
    await sleep(5);
  }
};
const ROUNDS = 5;
try {
  await until(() => document.querySelector('button[data-action="misc"]') && document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content'));
  let lastDraw = null;
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...a) {
    try {
      return drawImage.apply(this, a);
    } finally {
      if (this.canvas.isConnected && this.canvas.closest('.vq-view-area')) lastDraw = performance.now();
    }
  };
  const busy = () => window.__velquorCore?.call('pipelineSummary', []).running;
  // At least a second from the call: a change made just before draws in a later frame.
  const still = async (since = performance.now()) => {
    await until(() => performance.now() - (lastDraw ?? 0) > 400 && performance.now() - since > 1000 && !busy(), 600000);
  };
  const editor = () => {
    const content = document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content');
    const tile = content && (content.cmTile || content.cmView);
    return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
  };
  const program = ['G18 G21 G40 G98', 'T0101', 'G0 X44 Z2', 'G1 Z-200 F600', 'G1 X40', 'G2 X30 Z-250 R30', 'G0 X60 Z2',
    'T0202', 'G0 X30 Z-300', 'G1 Z-480 F600', 'G1 X20', 'G0 X60 Z2', 'M30'].join('\n');
  const v = editor();
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: program }, userEvent: 'input.paste' });
  await until(() => document.querySelector('[data-chips="k1"] button[data-tool="T0101"]'));
  await still();

  const click = (sel) => document.querySelector(sel).click();
  const canvas = () => document.querySelector('.vq-view-area canvas');
  const move = (fx) => {
    const r = canvas().getBoundingClientRect();
    canvas().dispatchEvent(new MouseEvent('mousemove', { clientX: r.left + r.width * fx, clientY: r.top + r.height * 0.4, bubbles: true }));
  };
  let edits = 0;
  const repaints = {
    'playback step from the start': async (round) => {
      if (round > 0) {
        click('[data-transport="start"]');
        await still();
      }
      click('[data-transport="forward"]');
    },
    'a tool hidden or shown': () => click('[data-chips="k1"] button[data-tool="T0101"]'),
    'a K1 edit': () => {
      const e = editor();
      const at = e.state.doc.line(4);
      e.dispatch({ changes: { from: at.from, to: at.to, insert: `G1 Z-${200 + (edits++ % 2) * 10} F600` }, userEvent: 'input.type' });
    },
    'a pointer move while measuring': async (round) => {
      if (round === 0) {
        click('[data-fit="measure"]');
        await still();
      }
      move(0.6 + 0.02 * round);
    },
  };
  const median = (a) => {
    const s = a.filter((x) => x !== null).sort((x, y) => x - y);
    return s.length ? s[s.length >> 1] : null;
  };
  const measure = async (list) => {
    const out = {};
    for (const [name, change] of Object.entries(list)) {
      const ms = [];
      // One round more, first and not counted: the first calls run in WebKit's unoptimised tiers.
      for (let r = -1; r < ROUNDS; r++) {
        await still();
        // A change's own preparation (leaving the start) is not timed.
        if (name.startsWith('playback') && r > -1) {
          click('[data-transport="start"]');
          await still();
        }
        lastDraw = null;
        const t0 = performance.now();
        await (name.startsWith('playback') ? (click('[data-transport="forward"]'), null) : change(r + 1));
        await still(t0);
        if (r >= 0) ms.push(lastDraw === null ? null : lastDraw - t0);
      }
      if (name.includes('measuring')) {
        click('[data-fit="measure"]');
        await still();
      }
      out[name] = median(ms);
    }
    return out;
  };
  const without = await measure(repaints);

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
  const file = new File(parts, 'generated.dxf');
  click('button[data-action="misc"]');
  await until(() => document.querySelector('[data-menu="misc"] [data-entry="dxf-overlay"]'));
  click('[data-menu="misc"] [data-entry="dxf-overlay"]');
  await until(() => document.querySelector('[data-panel="dxf-overlay"] [data-action="import"]'));
  const input = document.querySelector('input[data-input="dxf-file"]');
  const dt = new DataTransfer();
  dt.items.add(file);
  input.files = dt.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => document.querySelector('[data-dialog="dxf-import"] [data-action="confirm"]'));
  click('[data-dialog="dxf-import"] [data-action="confirm"]');
  await until(() => !document.querySelector('[data-dialog="dxf-import"]'));
  await sleep(200);
  await still();
  const withOverlay = await measure({
    ...repaints,
    'a mirror ticked (placement)': () => click('[data-panel="dxf-overlay"] [data-field="mirrorZ"]'),
  });
  return {
    entities: n, bytes: file.size, without, withOverlay,
    count: document.querySelector('[data-panel="dxf-overlay"] [data-info="count"]')?.textContent,
  };
} catch (e) {
  return { error: String(e) };
}
