// First paint of the checks panel in headless Chromium: a K1 program with
// 50,000 findings (unknown G codes) checked from the check menu, against the
// same menu run on a ten-line program, measured in the same run. The time
// runs from the click on the menu entry to the first display frame after the
// panel is in the document (the check itself included). Needs the built
// documents (web/dist).
//   node bench/checks-panel.mjs [chromium]
import { chromium, serveDocuments } from './served-documents.mjs';


const FINDINGS = 50000;
const ROUNDS = 5;

const { server, url } = await serveDocuments();

// Each "G137" line is one unknown-G finding (G83, used before, is a
// drilling cycle the checks know, so it gave none).
const program = (n) => ['%', 'G0 X0', ...Array.from({ length: n }, () => 'G137'), 'M30', '%'].join('\n');

const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() =>
    localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '1-channel', cncDialect: 'fanuc' })),
  );
  await page.goto(url);
  await page.waitForSelector('.vq-workspace .vq-editor-column .cm-content');

  async function load(text) {
    await page.evaluate((text) => {
      const root = document.querySelector('.vq-workspace');
      const r = root.getBoundingClientRect();
      const dt = new DataTransfer();
      dt.items.add(new File([text], 'k1.nc', { type: 'text/plain' }));
      const clientX = r.left + r.width * 0.25;
      const clientY = r.top + r.height / 2;
      const at = document.elementFromPoint(clientX, clientY) ?? root;
      for (const type of ['dragenter', 'dragover', 'drop'])
        at.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX, clientY, bubbles: true, cancelable: true }));
    }, text);
    await page.waitForTimeout(1500);
  }

  // Milliseconds from the menu entry's click to the first frame with the panel.
  async function firstPaint() {
    await page.evaluate(() => document.querySelector('[data-panel="checks"] [data-action="close"]')?.click());
    await page.click('[data-tool="check"]');
    await page.waitForSelector('[data-menu="check"] [data-scope="K1"]');
    return page.evaluate(
      () =>
        new Promise((done) => {
          const start = performance.now();
          const seen = new MutationObserver(() => {
            if (!document.querySelector('[data-panel="checks"]')) return;
            seen.disconnect();
            requestAnimationFrame(() => done({ ms: performance.now() - start, rows: document.querySelectorAll('[data-panel="checks"] [data-code]').length }));
          });
          seen.observe(document.body, { childList: true, subtree: true });
          document.querySelector('[data-menu="check"] [data-scope="K1"]').click();
        }),
    );
  }
  const best = async () => {
    let b = { ms: Infinity, rows: 0 };
    for (let r = 0; r < ROUNDS; r++) {
      const m = await firstPaint();
      if (m.ms < b.ms) b = m;
    }
    return b;
  };

  await load(program(7));
  const small = await best();
  await load(program(FINDINGS));
  const large = await best();
  const total = await page.evaluate(() => document.querySelector('[data-panel="checks"] [data-role="total"]')?.textContent);
  console.log(`\nChecks panel first paint, click to frame (headless Chromium, best of ${ROUNDS})`);
  console.log(`10-line program (baseline): ${small.ms.toFixed(1)} ms, ${small.rows} rows rendered`);
  console.log(`${FINDINGS} findings (${total}): ${(large.ms / small.ms).toFixed(2)} x baseline  (${large.ms.toFixed(1)} ms, ${large.rows} rows rendered)`);
} finally {
  await browser.close();
  server.close();
}
