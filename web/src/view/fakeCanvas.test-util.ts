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
