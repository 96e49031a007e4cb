// Programs the picture tests draw, how they take the view's picture and
// how they compare two pictures.
import type { Page } from 'playwright-core';
import { callCore } from './browser';

// Roughing passes of short feeds with arcs in 20 columns along z, each pass
// a little below the one before it in its column, so that neighbouring passes
// overlap and translucent strokes cross; 40 moves a pass.
export function overlappingPasses(passes: number): string {
  const out = ['T0101', 'G0 X80 Z5', 'G97 S1200'];
  for (let p = 0; p < passes; p++) {
    const x = 40 - Math.floor(p / 20) * 0.05;
    const z0 = 2 - (p % 20) * 30;
    out.push(`G0 X${x.toFixed(3)} Z${z0}`);
    for (let k = 1; k < 40; k++) {
      const z = (z0 - k * 0.7).toFixed(2);
      const xk = (x + (k % 3 === 0 ? 0.4 : 0) - (k % 5 === 0 ? 0.3 : 0)).toFixed(3);
      out.push(k % 9 === 4 ? `G2 X${xk} Z${z} R2` : `G1 X${xk} Z${z} F0.2`);
    }
  }
  return out.join('\n');
}

/** Pixels of two pictures (data URLs) that differ in any colour, and by how much at most. */
export const pictureDifference = (page: Page, a: string, b: string) =>
  page.evaluate(
    async ([a, b]) => {
      const load = async (url: string) => {
        const img = new Image();
        img.src = url;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const ctx = c.getContext('2d')!;
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(0, 0, c.width, c.height).data;
      };
      const [p, q] = await Promise.all([load(a as string), load(b as string)]);
      let pixels = 0;
      let most = 0;
      for (let i = 0; i < p.length; i += 4) {
        const d = Math.max(Math.abs(p[i] - q[i]), Math.abs(p[i + 1] - q[i + 1]), Math.abs(p[i + 2] - q[i + 2]));
        if (d > 0) pixels++;
        most = Math.max(most, d);
      }
      return { pixels, most };
    },
    [a, b] as const,
  );

/** The view's picture as a data URL. */
export const canvasPixels = (page: Page) =>
  page.$eval('.vq-view-area canvas', (c) => (c as HTMLCanvasElement).toDataURL());

/** The picture once the pipeline is done and it stays the same. */
export async function settledPicture(page: Page): Promise<string> {
  let last = '';
  for (let same = 0; same < 3;) {
    await page.waitForTimeout(300);
    const { running } = (await callCore(page, 'pipelineSummary', [])) as { running: boolean };
    const pixels = await canvasPixels(page);
    same = !running && pixels === last ? same + 1 : 0;
    last = pixels;
  }
  return last;
}
