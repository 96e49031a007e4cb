// Repaints of the lathe view with a large drawing overlay shown, in headless
// Chromium: a generated drawing of about 20 MB (LINE, ARC and CIRCLE entities
// on five layers, the generator of bench/webkit/dxf_import.js) imported
// through the overlay panel over a short two-tool program. Each repaint is
// timed from the change to the view canvas's last drawing (the page then
// stays still for 400 ms), VQ_ROUNDS times (5 by default) after one round
// not counted, medians printed:
// repaints that leave the overlay's placement alone (a playback step from
// the start, hiding a tool, a K1 edit, a hover) and ones that change it
// (a mirror ticked, a wheel zoom). Baselines of the same run: the same
// repaints before the overlay is imported, and, with VQ_DIST_BEFORE (the
// documents of an earlier build, made by bench/run.sh from
// VQ_BENCH_BEFORE=<rev>), the same page of that build. Needs the built documents.
//   node bench/overlay-repaint.mjs [chromium]
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, serveDocuments } from './served-documents.mjs';

const ROUNDS = Number(process.env.VQ_ROUNDS ?? 5);
const builds = [['now', process.env.VQ_DIST], ...(process.env.VQ_DIST_BEFORE ? [['before', process.env.VQ_DIST_BEFORE]] : [])];

// The drawing: as bench/webkit/dxf_import.js writes it.
function drawing() {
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
  return { text: parts.join(''), n };
}

// A short program of two tools across the drawing's width.
const PROGRAM = ['G18 G21 G40 G98', 'T0101', 'G0 X44 Z2', 'G1 Z-200 F600', 'G1 X40', 'G2 X30 Z-250 R30', 'G0 X60 Z2',
  'T0202', 'G0 X30 Z-300', 'G1 Z-480 F600', 'G1 X20', 'G0 X60 Z2', 'M30'].join('\n');

const { text, n } = drawing();
const file = join(mkdtempSync(join(tmpdir(), 'vq-overlay-bench-')), 'generated.dxf');
writeFileSync(file, text);

const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});

// In the page: the last drawing on the view's canvas, and the time the core spent rasterising overlays.
function instrument() {
  const w = window;
  w.__bench = { lastDraw: null, raster: 0 };
  const mod = w.__velquorCore.module;
  const name = '_vq_view_overlay_draw';
  let real = mod[name];
  if (real) {
    const wrapper = function (...a) {
      const t = performance.now();
      try {
        return real.apply(this, a);
      } finally {
        w.__bench.raster += performance.now() - t;
      }
    };
    // Emscripten's export puts the wasm function in its own place on its first call.
    Object.defineProperty(mod, name, { configurable: true, get: () => wrapper, set: (f) => { real = f; } });
  }
  const f = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...a) {
    try {
      return f.apply(this, a);
    } finally {
      if (this.canvas.isConnected && this.canvas.closest('.vq-view-area')) w.__bench.lastDraw = performance.now();
    }
  };
  w.__editor = () => {
    const content = document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content');
    const tile = content && (content.cmTile || content.cmView);
    return tile ? tile.root?.view ?? tile.rootView?.view ?? tile.view ?? null : null;
  };
}

// Waits until the view has not been drawn on for 400 ms and the pipeline is idle (an edit is
// interpreted 350 ms after the last key: at least a second after the change).
async function still(page, since = 0) {
  for (let t = 0; t < 600; t++) {
    await page.waitForTimeout(100);
    const done = await page.evaluate((since) => performance.now() - (window.__bench.lastDraw ?? 0) > 400 && performance.now() - since > 1000
      && !window.__velquorCore.call('pipelineSummary', []).running, since);
    if (done) return;
  }
  throw new Error('the page did not settle');
}

// ms from the change (started in the page at t0) to the view's last drawing; null when it drew nothing.
async function timed(page, change) {
  await still(page);
  await page.evaluate(() => {
    window.__bench.lastDraw = null;
    window.__bench.raster = 0;
  });
  const t0 = await change();
  await still(page, t0);
  const { lastDraw, raster } = await page.evaluate(() => window.__bench);
  return lastDraw === null ? null : { ms: lastDraw - t0, raster };
}

const click = (page, selector) => page.evaluate((s) => {
  const t0 = performance.now();
  document.querySelector(s).click();
  return t0;
}, selector);

async function openPage(url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => localStorage.setItem('lang', 'en'));
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('.vq-editor-column[data-channel="k1"] .cm-content'));
  await page.evaluate(instrument);
  await page.evaluate((text) => {
    const v = window.__editor();
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text }, userEvent: 'input.paste' });
  }, PROGRAM);
  await page.waitForSelector('.vq-view-area canvas');
  await page.waitForSelector('[data-chips="k1"] button[data-tool="T0101"]');
  await still(page);
  return page;
}

async function importOverlay(page) {
  await page.click('button[data-action="misc"]');
  await page.click('[data-menu="misc"] [data-entry="dxf-overlay"]');
  await page.waitForSelector('[data-panel="dxf-overlay"] [data-action="import"]');
  await page.setInputFiles('input[data-input="dxf-file"]', file);
  await page.waitForSelector('[data-dialog="dxf-import"] [data-action="confirm"]', { timeout: 120000 });
  await page.click('[data-dialog="dxf-import"] [data-action="confirm"]');
  await page.waitForSelector('[data-dialog="dxf-import"]', { state: 'detached', timeout: 120000 });
  await page.waitForTimeout(200);
  await still(page);
  return page.textContent('[data-panel="dxf-overlay"] [data-info="count"]');
}

// The repaints, by name: each returns its t0. Kept in pairs, so every other round undoes the last.
function repaints(page, withOverlay) {
  let edits = 0;
  const canvasBox = () => page.locator('.vq-view-area canvas').first().boundingBox();
  const list = {
    'playback step from the start': async (round) => {
      if (round > 0) {
        await page.evaluate(() => document.querySelector('[data-transport="start"]').click());
        await still(page);
      }
      return click(page, '[data-transport="forward"]');
    },
    'a tool hidden or shown': () => click(page, '[data-chips="k1"] button[data-tool="T0101"]'),
    'a K1 edit': () => page.evaluate((k) => {
      const v = window.__editor();
      const t0 = performance.now();
      const at = v.state.doc.line(4);
      v.dispatch({ changes: { from: at.from, to: at.to, insert: `G1 Z-${200 + (k % 2) * 10} F600` }, userEvent: 'input.type' });
      return t0;
    }, edits++),
    'a pointer move while measuring': async (round) => {
      const b = await canvasBox();
      if (round === 0) {
        await page.click('[data-fit="measure"]');
        await still(page);
      }
      const t0 = await page.evaluate(() => performance.now());
      await page.mouse.move(b.x + b.width * (0.6 + 0.02 * round), b.y + b.height * 0.4);
      if (round === ROUNDS) {
        await still(page, t0);
        // Out of measuring again: its own repaint comes after the last drawing timed.
        const { lastDraw } = await page.evaluate(() => window.__bench);
        await page.click('[data-fit="measure"]');
        await still(page);
        await page.evaluate((d) => (window.__bench.lastDraw = d), lastDraw);
      }
      return t0;
    },
  };
  if (withOverlay) {
    list['a mirror ticked (placement)'] = () => click(page, '[data-panel="dxf-overlay"] [data-field="mirrorZ"]');
    list['a wheel zoom (placement)'] = async (round) => {
      const b = await canvasBox();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      const t0 = await page.evaluate(() => performance.now());
      await page.mouse.wheel(0, round % 2 ? 100 : -100);
      return t0;
    };
  }
  return list;
}

const median = (v) => {
  const s = v.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  if (s.length === 0) return null;
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function measureAll(page, withOverlay) {
  const out = {};
  for (const [name, change] of Object.entries(repaints(page, withOverlay))) {
    const got = [];
    // One round more, first and not counted: the first calls run in the browser's unoptimised tiers.
    for (let r = -1; r < ROUNDS; r++) {
      const g = await timed(page, () => change(r + 1));
      if (r >= 0) got.push(g);
    }
    out[name] = { ms: median(got.map((g) => g?.ms)), raster: median(got.map((g) => g?.raster)) };
  }
  return out;
}

const results = {};
let count = null;
try {
  for (const [build, dist] of builds) {
    const { server, url } = await serveDocuments(dist);
    try {
      const page = await openPage(url);
      const without = await measureAll(page, false);
      count = await importOverlay(page);
      const withOverlay = await measureAll(page, true);
      results[build] = { without, withOverlay };
      await page.close();
    } finally {
      server.close();
    }
  }
} finally {
  await browser.close();
}

const f0 = (x) => (x === null || x === undefined ? '-' : x.toFixed(0));
const ratio = (a, b) => (a == null || b == null || b === 0 ? '-' : (a / b).toFixed(2));
console.log(`\nView repaints with a drawing overlay of ${n} entities (${(text.length / 1048576).toFixed(1)} MB, panel: ${count}), Chromium, median of ${ROUNDS}`);
const before = results.before;
const now = results.now;
const rows = [[
  'repaint', 'no overlay ms', 'overlay ms', 'overlay/none', 'of it rasterising ms',
  ...(before ? ['before: no overlay', 'before: overlay', 'now/before'] : []),
]];
for (const name of Object.keys(now.withOverlay)) {
  const none = now.without[name]?.ms;
  const shown = now.withOverlay[name].ms;
  const was = before?.withOverlay[name]?.ms;
  rows.push([
    name, f0(none), f0(shown), ratio(shown, none), f0(now.withOverlay[name].raster),
    ...(before ? [f0(before.without[name]?.ms), f0(was), ratio(shown, was)] : []),
  ]);
}
const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => r[i].length)));
for (const r of rows) console.log(r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
