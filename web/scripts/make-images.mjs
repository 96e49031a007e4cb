// Draws the two header images into web/public: the application icon (a dark
// rounded square crossed by a cyan and an orange tool path, 128 x 128) and the
// maker's wordmark in orange on transparent ground (300 x 109). Both are RGBA
// PNGs drawn with anti-aliased strokes, so the output is the same on every run.
//   node scripts/make-images.mjs
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { deflateSync } from 'node:zlib';

const publicDir = resolve(import.meta.dirname, '../public');

// ---- PNG writing ----
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0; // no filter
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- drawing: straight-alpha canvas with "over" compositing ----
function canvas(width, height) {
  const px = new Float64Array(width * height * 4);
  const blend = (x, y, [r, g, b], a) => {
    if (a <= 0) return;
    const i = (y * width + x) * 4;
    const da = px[i + 3];
    const oa = a + da * (1 - a);
    for (const [k, c] of [[0, r], [1, g], [2, b]]) px[i + k] = oa > 0 ? (c * a + px[i + k] * da * (1 - a)) / oa : 0;
    px[i + 3] = oa;
  };
  return {
    width,
    height,
    // coverage(x, y) in 0..1 of one shape, sampled at pixel centres with 4 x 4 supersampling
    fill(colour, coverage, alpha = 1) {
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          let sum = 0;
          for (let sy = 0; sy < 4; sy++) for (let sx = 0; sx < 4; sx++) sum += coverage(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          blend(x, y, colour, (sum / 16) * alpha);
        }
      }
    },
    png() {
      const out = Buffer.alloc(width * height * 4);
      for (let i = 0; i < px.length; i++) out[i] = Math.round(Math.min(1, Math.max(0, i % 4 === 3 ? px[i] : px[i] / 255)) * 255);
      return encodePng(width, height, out);
    },
  };
}
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

function segmentDistance(px, py, [ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len2));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}
/** Inside-test of a stroke along the given polylines, round caps and joins. */
function stroke(polylines, halfWidth) {
  return (x, y) => {
    for (const line of polylines) for (let i = 1; i < line.length; i++) if (segmentDistance(x, y, line[i - 1], line[i]) <= halfWidth) return 1;
    return 0;
  };
}
function ellipseArc(cx, cy, rx, ry, fromDeg, toDeg, steps = 24) {
  return Array.from({ length: steps + 1 }, (_, i) => {
    const a = ((fromDeg + ((toDeg - fromDeg) * i) / steps) * Math.PI) / 180;
    return [cx + rx * Math.cos(a), cy + ry * Math.sin(a)];
  });
}
function roundedSquare(x0, y0, size, radius) {
  return (x, y) => {
    const qx = Math.max(Math.abs(x - (x0 + size / 2)) - (size / 2 - radius), 0);
    const qy = Math.max(Math.abs(y - (y0 + size / 2)) - (size / 2 - radius), 0);
    return Math.hypot(qx, qy) <= radius ? 1 : 0;
  };
}

// ---- the application icon ----
function appIcon() {
  const c = canvas(128, 128);
  c.fill(hex('#2d2d4a'), roundedSquare(4, 4, 120, 26));
  c.fill(hex('#13131e'), roundedSquare(6, 6, 116, 24));
  // faint lathe centre line
  c.fill(hex('#3d3d5a'), stroke([[[18, 64], [110, 64]]], 1), 0.8);
  const cyan = [[20, 98], [44, 98], [44, 78], [66, 56], [88, 56], [108, 36]];
  const orange = [[20, 32], [42, 32], [42, 52], [70, 80], [90, 80], [108, 98]];
  c.fill(hex('#FF6D00'), stroke([orange], 4));
  c.fill(hex('#00E5FF'), stroke([cyan], 4));
  return c.png();
}

// ---- the wordmark "DRAVELIN" in a stroke lettering ----
const GLYPHS = {
  D: { w: 34, lines: [[[0, 0], [0, 60]], [[0, 0], [10, 0], ...ellipseArc(10, 30, 24, 30, -90, 90), [0, 60]]] },
  R: { w: 32, lines: [[[0, 60], [0, 0], [14, 0], ...ellipseArc(14, 15, 16, 15, -90, 90), [0, 30]], [[14, 30], [32, 60]]] },
  A: { w: 36, lines: [[[0, 60], [18, 0], [36, 60]], [[7, 38], [29, 38]]] },
  V: { w: 36, lines: [[[0, 0], [18, 60], [36, 0]]] },
  E: { w: 30, lines: [[[30, 0], [0, 0], [0, 60], [30, 60]], [[0, 30], [24, 30]]] },
  L: { w: 28, lines: [[[0, 0], [0, 60], [28, 60]]] },
  I: { w: 0, lines: [[[0, 0], [0, 60]]] },
  N: { w: 32, lines: [[[0, 60], [0, 0], [32, 60], [32, 0]]] },
};
function wordmark() {
  const width = 300;
  const height = 109;
  const word = 'DRAVELIN';
  const gap = 9;
  const squeeze = 0.9;
  const half = 5.5;
  const total = [...word].reduce((sum, ch) => sum + GLYPHS[ch].w * squeeze, 0) + gap * (word.length - 1);
  let x = (width - total) / 2;
  const top = 24;
  const polylines = [];
  for (const ch of word) {
    const glyph = GLYPHS[ch];
    for (const line of glyph.lines) polylines.push(line.map(([gx, gy]) => [x + gx * squeeze, top + gy]));
    x += glyph.w * squeeze + gap;
  }
  const c = canvas(width, height);
  c.fill(hex('#FF6D00'), stroke(polylines, half));
  return c.png();
}

writeFileSync(resolve(publicDir, 'app-icon.png'), appIcon());
writeFileSync(resolve(publicDir, 'dravelin-logo.png'), wordmark());
console.log('images written to', publicDir);
