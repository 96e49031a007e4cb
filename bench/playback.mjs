// Playback frame rate of the main window in headless Chromium: two channels
// of 20,000 moves each played at 4x, against the same page's display frames
// with playback stopped, measured in the same run. Needs the built documents
// (web/dist).
//   node bench/playback.mjs [chromium]
import { chromium, serveDocuments } from './served-documents.mjs';


const MOVES = 20000;
const SECONDS = 4;

const { server, url } = await serveDocuments();

// Short feed moves (about 0.25 mm at 600 mm/min, 25 ms each: ten steps per
// frame at 4x), a zigzag along z, with one wait code in the middle.
function program(tool, n) {
  const lines = ['G98', tool, 'G0 X40 Z0'];
  for (let i = 0; i < n; i++) {
    if (i === n / 2) lines.push('M100');
    lines.push(`G1 Z${(-(i + 1) * 0.05).toFixed(2)} X${(40 - ((i + 1) % 2) * 0.5).toFixed(1)} F600`);
  }
  lines.push('M30');
  return lines.join('\n');
}

const browser = await chromium.launch({
  executablePath: process.argv[2] ?? process.env.VQ_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() =>
    localStorage.setItem('gcode-simulator-last-config-v2', JSON.stringify({ mode: '2-channel', cncDialect: 'fanuc' })),
  );
  await page.goto(url);
  await page.waitForSelector('.vq-workspace');
  for (const [fx, name, text] of [[0.25, 'k1.nc', program('T0101', MOVES)], [0.75, 'k2.nc', program('T0202', MOVES)]]) {
    await page.evaluate(
      ([fx, name, text]) => {
        const root = document.querySelector('.vq-workspace');
        const r = root.getBoundingClientRect();
        const clientX = r.left + r.width * fx;
        const clientY = r.top + r.height / 2;
        const dt = new DataTransfer();
        dt.items.add(new File([text], name, { type: 'text/plain' }));
        const at = document.elementFromPoint(clientX, clientY) ?? root;
        for (const type of ['dragenter', 'dragover', 'drop']) {
          at.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX, clientY, bubbles: true, cancelable: true }));
        }
      },
      [fx, name, text],
    );
  }
  await page.waitForFunction(
    (n) => ['k1', 'k2'].every((c) => document.querySelector(`[data-counter="${c}"]`)?.textContent === `0/${n}`),
    MOVES,
    { timeout: 120000 },
  );
  const loaded = await page.evaluate(() => document.querySelector('[data-counter="k1"]')?.textContent);

  // Frame intervals over `seconds`, taken by a display-frame loop in the page.
  const frames = (seconds) =>
    page.evaluate(
      (ms) =>
        new Promise((done) => {
          const times = [];
          const start = performance.now();
          const tick = (t) => {
            times.push(t);
            if (t - start < ms) requestAnimationFrame(tick);
            else done(times);
          };
          requestAnimationFrame(tick);
        }),
      seconds * 1000,
    );
  const summary = (times) => {
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    const span = times.at(-1) - times[0];
    return { fps: (gaps.length * 1000) / span, p95: gaps[Math.floor(gaps.length * 0.95)] };
  };

  const idle = summary(await frames(SECONDS));
  await page.click('[data-speed="4"]');
  const run = async () => {
    const from = await page.evaluate(() => document.querySelector('[data-counter="k1"]')?.textContent);
    await page.click('[data-transport="play"]');
    const r = summary(await frames(SECONDS));
    await page.click('[data-transport="play"]'); // pause
    const to = await page.evaluate(() => document.querySelector('[data-counter="k1"]')?.textContent);
    return { ...r, steps: `${from} -> ${to}` };
  };
  const shown = await run();
  // The same with both channels hidden in the view: the read-outs and editors alone.
  await page.click('[data-filter="channel-1"]');
  await page.click('[data-filter="channel-2"]');
  const hidden = await run();

  console.log(`\nPlayback at 4x, two channels of ${MOVES} moves (headless Chromium, software canvas, ${SECONDS} s each)`);
  console.log('case                     fps   p95 frame ms  fps/stopped  K1 steps');
  const row = (name, r) =>
    console.log(`${name.padEnd(22)} ${r.fps.toFixed(1).padStart(5)}  ${r.p95.toFixed(1).padStart(12)}  ${(r.fps / idle.fps).toFixed(2).padStart(11)}  ${r.steps ?? ''}`);
  row('stopped (baseline)', idle);
  row('playing', shown);
  row('playing, paths hidden', hidden);
} finally {
  await browser.close();
  server.close();
}
