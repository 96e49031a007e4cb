import { chromium, serveDocuments } from './served-documents.mjs';
import { program } from './large-program.mjs';
const { server, url } = await serveDocuments(process.env.VQ_DIST);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
await page.addInitScript(() => localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '2-channel' })));
await page.goto(url);
await page.waitForFunction(() => window.__velquorCore?.module && document.querySelectorAll('.vq-editor-column .cm-content').length === 2);
await page.evaluate((texts) => {
  for (const c of [1, 2]) {
    const content = document.querySelector(`.vq-editor-column[data-channel="k${c}"] .cm-content`);
    const tile = content.cmTile || content.cmView; const v = tile.root?.view ?? tile.rootView?.view ?? tile.view;
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: texts[c - 1] } });
  }
}, [program(100000, 1), program(100000, 2)]);
await page.waitForTimeout(15000);
const r = await page.evaluate(() => {
  const out = [];
  for (let i = 0; i < 5; i++) { const t = performance.now(); const s = window.__velquorCore.call('pipelineSummary', []); out.push([performance.now() - t, JSON.stringify(s).length]); }
  return out;
});
console.log(JSON.stringify(r));
await browser.close(); server.close();
