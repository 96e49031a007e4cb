// A canvas and 2-D context for tests: the context takes every call and
// records the painting ones, in order, as `name(args)`.
export interface FakeCanvas {
  width: number;
  height: number;
  log: string[];
  getContext(): CanvasRenderingContext2D;
}

export function fakeCanvas(name = 'canvas'): FakeCanvas {
  const log: string[] = [];
  const canvas = { width: 300, height: 150, log, name } as FakeCanvas & { name: string };
  const state: Record<string, unknown> = { canvas, lineWidth: 1 };
  const ctx = new Proxy(state, {
    get: (t, key: string) =>
      key in t ? t[key] : (...args: unknown[]) => {
        log.push(`${key}(${args.map((a) => (a && typeof a === 'object' && 'name' in a ? (a as { name: string }).name : JSON.stringify(a))).join(',')})`);
        return key === 'getImageData' ? { data: new Uint8ClampedArray(4) } : key === 'measureText' ? { width: 10 } : undefined;
      },
    set: (t, key: string, v) => {
      t[key] = v;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  canvas.getContext = () => ctx;
  return canvas;
}

// A canvas holding its pixels: putImageData and clearRect write them, and
// drawImage lays another one's pixels over them (a pixel with any alpha
// replaces the one below: enough to tell two layers apart).
export interface PixelCanvas {
  width: number;
  height: number;
  data: Uint8ClampedArray;
  getContext(): CanvasRenderingContext2D;
}
export function pixelCanvas(): PixelCanvas {
  let w = 0, h = 0;
  const c = {
    data: new Uint8ClampedArray(0),
    get width() { return w; },
    set width(v: number) { w = v; c.data = new Uint8ClampedArray(w * h * 4); },
    get height() { return h; },
    set height(v: number) { h = v; c.data = new Uint8ClampedArray(w * h * 4); },
    getContext: () => ctx,
  } as PixelCanvas;
  const at = (x: number, y: number) => (y * w + x) * 4;
  const ctx = {
    save() {}, restore() {}, setTransform() {},
    clearRect(x: number, y: number, cw: number, ch: number) {
      for (let j = y; j < y + ch; j++) c.data.fill(0, at(x, j), at(x + cw, j));
    },
    putImageData(img: ImageData, x: number, y: number) {
      for (let j = 0; j < img.height; j++) c.data.set(img.data.subarray(j * img.width * 4, (j + 1) * img.width * 4), at(x, y + j));
    },
    drawImage(src: PixelCanvas, sx: number, sy: number, sw: number, sh: number, dx: number, dy: number) {
      for (let j = 0; j < sh; j++) {
        for (let i = 0; i < sw; i++) {
          const s = (src.width * (sy + j) + sx + i) * 4;
          if (src.data[s + 3]) c.data.set(src.data.subarray(s, s + 4), at(dx + i, dy + j));
        }
      }
    },
    fillRect(x: number, y: number, fw: number, fh: number) {
      for (let j = y; j < y + fh; j++) for (let i = x; i < x + fw; i++) c.data.set([9, 9, 9, 255], at(i, j));
    },
  } as unknown as CanvasRenderingContext2D;
  return c;
}

// ImageData as the tests' pixel canvases take it (node has none).
export class PlainImageData {
  constructor(public data: Uint8ClampedArray, public width: number, public height: number) {}
}
