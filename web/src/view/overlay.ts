// Drawing overlays and picked contour chains on the lathe view.
import { toScreen, type ViewTransform } from '../core/view';

export interface ViewDxfEntity {
  type: 'LINE' | 'ARC' | 'CIRCLE';
  layer: string;
  x1?: number; y1?: number; x2?: number; y2?: number;
  cx?: number; cy?: number; r?: number; startAngle?: number; endAngle?: number;
}
/** An imported drawing's entities as columns (type 0 LINE, 1 ARC, 2 CIRCLE; five values each). */
export interface ViewDxfColumns {
  count: number;
  type: Uint8Array;
  layer: Int32Array;
  values: Float64Array;
}
/** The fields of a DxfOverlay the view reads. */
export interface ViewDxfOverlay {
  dxf: {
    layers: { name: string; aciColor: number }[];
    entities?: ViewDxfEntity[];
    /** A drawing kept in the core, with its entities as columns. */
    handle?: number;
    columns?: ViewDxfColumns;
  };
  zeroPoint: { x: number; y: number };
  offsetZ: number;
  offsetX: number;
  mirrorZ: boolean;
  mirrorX: boolean;
  scale: number;
  diameterMode: boolean;
  visibleLayers: string[];
}
export interface ViewContourElement {
  entityIndex: number;
  type: 'LINE' | 'ARC';
  start: { z: number; x: number };
  end: { z: number; x: number };
  center?: { z: number; x: number };
  radius?: number;
  acw?: boolean;
}

// The overlay's placement: drawing units to the lathe plane (x a radius).
export function overlayPoint(o: ViewDxfOverlay, x: number, y: number): { z: number; x: number } {
  let dz = x - o.zeroPoint.x;
  let dx = y - o.zeroPoint.y;
  if (o.mirrorZ) dz = -dz;
  if (o.mirrorX) dx = -dx;
  dz *= o.scale;
  dx *= o.scale;
  if (o.diameterMode) dx /= 2;
  return { z: dz + o.offsetZ, x: dx + o.offsetX };
}

// AutoCAD colour index of a layer as a CSS colour.
const ACI: Record<number, string> = {
  1: '#FF4040', 2: '#FFFF00', 3: '#00FF00', 4: '#00FFFF', 5: '#4488FF', 6: '#FF00FF',
  7: '#CCCCCC', 8: '#808080', 9: '#C0C0C0', 30: '#FF7F00', 40: '#BF5F00', 50: '#BFBF00',
};
const layerColor = (o: ViewDxfOverlay, name: string): string => {
  const layer = o.dxf.layers.find((l) => l.name === name);
  return (layer && ACI[layer.aciColor]) || '#888888';
};

/**
 * The colour of each of the drawing's layers (by index) as 0xRRGGBB, the way
 * the columns are drawn: -1 for a layer not shown.
 */
export function layerRgb(o: ViewDxfOverlay): Int32Array {
  const visible = new Set(o.visibleLayers);
  return Int32Array.from(o.dxf.layers, (l) => (visible.has(l.name) ? parseInt(layerColor(o, l.name).slice(1), 16) : -1));
}

/** Undoes the overlay placement: a drawn point back to drawing units (for the zero pick). */
export function overlayInverse(o: ViewDxfOverlay, z: number, x: number): { x: number; y: number } {
  let dz = z - o.offsetZ;
  let dx = x - o.offsetX;
  if (o.diameterMode) dx *= 2;
  if (o.scale !== 0) {
    dz /= o.scale;
    dx /= o.scale;
  }
  if (o.mirrorZ) dz = -dz;
  if (o.mirrorX) dx = -dx;
  return { x: dz + o.zeroPoint.x, y: dx + o.zeroPoint.y };
}

/**
 * The overlay stroked by the canvas. The view's overlay layer has a drawing
 * kept in the core (one with a handle) rasterised there instead, in the
 * same strokes; this draws the others.
 */
export function drawDxfOverlay(ctx: CanvasRenderingContext2D, o: ViewDxfOverlay, view: ViewTransform): void {
  if (o.dxf?.columns) {
    drawColumns(ctx, o, o.dxf.columns, view);
    return;
  }
  const entities = o.dxf?.entities ?? [];
  if (entities.length === 0) return;
  const visible = new Set(o.visibleLayers);
  const oneMirror = o.mirrorZ !== o.mirrorX;
  const m = (a: number) => (o.mirrorZ && o.mirrorX ? a - 180 : o.mirrorZ ? 180 - a : o.mirrorX ? -a : a);
  const rad = Math.PI / 180;
  ctx.save();
  ctx.globalAlpha = 0.45;
  ctx.lineWidth = 1.5;
  ctx.setLineDash([4, 3]);
  for (const e of entities) {
    if (!visible.has(e.layer)) continue;
    ctx.strokeStyle = layerColor(o, e.layer);
    ctx.beginPath();
    if (e.type === 'LINE') {
      const a = overlayPoint(o, e.x1 ?? 0, e.y1 ?? 0);
      const b = overlayPoint(o, e.x2 ?? 0, e.y2 ?? 0);
      const p = toScreen(a.z, a.x, view);
      const q = toScreen(b.z, b.x, view);
      ctx.moveTo(p.px, p.py);
      ctx.lineTo(q.px, q.py);
    } else {
      const c = overlayPoint(o, e.cx ?? 0, e.cy ?? 0);
      const p = toScreen(c.z, c.x, view);
      const r = (e.r ?? 0) * o.scale;
      const rz = Math.abs(r * view.scale);
      const rx = Math.abs(r * (o.diameterMode ? 0.5 : 1) * view.scale);
      if (e.type === 'ARC') {
        ctx.ellipse(p.px, p.py, rz, rx, 0, -m(e.startAngle ?? 0) * rad, -m(e.endAngle ?? 360) * rad, !oneMirror);
      } else {
        ctx.ellipse(p.px, p.py, rz, rx, 0, 0, Math.PI * 2);
      }
    }
    ctx.stroke();
  }
  ctx.restore();
}

// The same picture from an imported drawing's columns: one path per layer
// colour, entities whose values are not numbers left out.
function drawColumns(ctx: CanvasRenderingContext2D, o: ViewDxfOverlay, c: ViewDxfColumns, view: ViewTransform): void {
  if (c.count === 0) return;
  const visible = new Set(o.visibleLayers);
  const colours = o.dxf.layers.map((l) => (visible.has(l.name) ? layerColor(o, l.name) : null));
  const oneMirror = o.mirrorZ !== o.mirrorX;
  const m = (a: number) => (o.mirrorZ && o.mirrorX ? a - 180 : o.mirrorZ ? 180 - a : o.mirrorX ? -a : a);
  const rad = Math.PI / 180;
  const paths = new Map<string, Path2D>();
  const v = c.values;
  for (let i = 0; i < c.count; i++) {
    const colour = colours[c.layer[i]];
    if (!colour) continue;
    const k = i * 5;
    let path = paths.get(colour);
    if (!path) paths.set(colour, (path = new Path2D()));
    if (c.type[i] === 0) {
      const a = overlayPoint(o, v[k], v[k + 1]);
      const b = overlayPoint(o, v[k + 2], v[k + 3]);
      const p = toScreen(a.z, a.x, view);
      const q = toScreen(b.z, b.x, view);
      if (!Number.isFinite(p.px + p.py + q.px + q.py)) continue;
      path.moveTo(p.px, p.py);
      path.lineTo(q.px, q.py);
      continue;
    }
    const ctr = overlayPoint(o, v[k], v[k + 1]);
    const p = toScreen(ctr.z, ctr.x, view);
    const r = v[k + 2] * o.scale;
    const rz = Math.abs(r * view.scale);
    const rx = Math.abs(r * (o.diameterMode ? 0.5 : 1) * view.scale);
    const arc = c.type[i] === 1;
    const a0 = arc ? -m(v[k + 3]) * rad : 0;
    const a1 = arc ? -m(v[k + 4]) * rad : Math.PI * 2;
    if (!Number.isFinite(p.px + p.py + rz + rx + a0 + a1)) continue;
    // Each entity is its own sub-path, so no joining stroke runs between them.
    path.moveTo(p.px + rz * Math.cos(a0), p.py + rx * Math.sin(a0));
    path.ellipse(p.px, p.py, rz, rx, 0, a0, a1, arc ? !oneMirror : false);
  }
  ctx.save();
  ctx.globalAlpha = 0.45;
  ctx.lineWidth = 1.5;
  ctx.setLineDash([4, 3]);
  for (const [colour, path] of paths) {
    ctx.strokeStyle = colour;
    ctx.stroke(path);
  }
  ctx.restore();
}

export function paintChain(ctx: CanvasRenderingContext2D, chain: readonly ViewContourElement[], color: string, view: ViewTransform): void {
  if (chain.length === 0) return;
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  ctx.lineWidth = 2.5;
  ctx.setLineDash([]);
  for (const el of chain) {
    ctx.beginPath();
    if (el.type === 'ARC' && el.center && typeof el.radius === 'number') {
      const c = el.center;
      const r = el.radius;
      const a0 = Math.atan2(c.x - el.start.x, el.start.z - c.z);
      const a1 = Math.atan2(c.x - el.end.x, el.end.z - c.z);
      let sweep = a1 - a0;
      if (el.acw && sweep > 0) sweep -= 2 * Math.PI;
      if (!el.acw && sweep < 0) sweep += 2 * Math.PI;
      const n = Math.max(12, Math.ceil((Math.abs(sweep) * r * view.scale) / 4));
      for (let i = 0; i <= n; i++) {
        const th = a0 + (sweep * i) / n;
        const p = toScreen(c.z + r * Math.cos(th), c.x - r * Math.sin(th), view);
        if (i === 0) ctx.moveTo(p.px, p.py);
        else ctx.lineTo(p.px, p.py);
      }
    } else {
      const p = toScreen(el.start.z, el.start.x, view);
      const q = toScreen(el.end.z, el.end.x, view);
      ctx.moveTo(p.px, p.py);
      ctx.lineTo(q.px, q.py);
    }
    ctx.stroke();
    for (const pt of [el.start, el.end]) {
      const p = toScreen(pt.z, pt.x, view);
      ctx.beginPath();
      ctx.arc(p.px, p.py, 3.5, 0, Math.PI * 2);
      ctx.fill();
    }
  }
}
