// Painting of the lathe view's layers: pure functions of a 2-D context and
// the state they draw, called by the view's layers in the frame's order.
import {
  centreLineRow, flattenMove, gridLabels, gridLines, gridSteps, minimapOrigin, MINIMAP_H, MINIMAP_W, toScreen, toWorld,
  type StrokeList, type ViewMove, type ViewTransform,
} from '../core/view';
import { batchColor, REF_LEG_COLOR } from './palettes';

type Ctx = CanvasRenderingContext2D;

/** A pixel box, x0 ≤ x1 and y0 ≤ y1. */
export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

// The box of pixel points [px, py, …], widened by `margin` on each side.
function pointsBox(pts: ArrayLike<number>, margin: number, into: Box | null = null): Box | null {
  let box = into;
  for (let i = 0; i + 1 < pts.length; i += 2) {
    const x = pts[i];
    const y = pts[i + 1];
    if (!box) box = { x0: x, y0: y, x1: x, y1: y };
    else {
      if (x < box.x0) box.x0 = x;
      if (x > box.x1) box.x1 = x;
      if (y < box.y0) box.y0 = y;
      if (y > box.y1) box.y1 = y;
    }
  }
  if (box && box !== into) {
    box.x0 -= margin;
    box.y0 -= margin;
    box.x1 += margin;
    box.y1 += margin;
  }
  return box;
}

export function unionBox(a: Box | null, b: Box | null): Box | null {
  if (!a) return b;
  if (!b) return a;
  return { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) };
}

/**
 * Something drawn over the layers in a frame: the box it covers, a text that
 * changes whenever its pixels do, and the drawing itself.
 */
export interface Sprite {
  box: Box | null;
  sig: string;
  draw(ctx: Ctx): void;
}

export interface StrokeOverride {
  color: string;
  width: number;
}

// Points per path handed to the canvas. One path of a whole long program
// (thousands of segments crossing one another) costs the rasteriser far more
// than the same segments in short paths: Chromium took 18 s for one
// 100,000-move batch.
const PATH_POINTS = 16;

// The batch's polylines as paths of at most PATH_POINTS points; a longer
// polyline goes on in the next path from its last point. Pauses after each
// path, where a long painting may hand the thread back.
function* strokeInPaths(ctx: Ctx, pts: ArrayLike<number>, starts: ArrayLike<number>): Generator<void, void> {
  const totalPoints = pts.length / 2;
  let inPath = 0;
  ctx.beginPath();
  for (let k = 0; k < starts.length; k++) {
    const first = starts[k];
    const end = k + 1 < starts.length ? starts[k + 1] : totalPoints;
    if (inPath > 0 && inPath + (end - first) > PATH_POINTS) {
      ctx.stroke();
      yield;
      ctx.beginPath();
      inPath = 0;
    }
    ctx.moveTo(pts[first * 2], pts[first * 2 + 1]);
    inPath++;
    for (let i = first + 1; i < end; i++) {
      if (inPath >= PATH_POINTS) {
        ctx.stroke();
        yield;
        ctx.beginPath();
        ctx.moveTo(pts[(i - 1) * 2], pts[(i - 1) * 2 + 1]);
        inPath = 1;
      }
      ctx.lineTo(pts[i * 2], pts[i * 2 + 1]);
      inPath++;
    }
  }
  ctx.stroke();
  yield;
}

/** Runs a painting's steps to the end at once; returns what it returns. */
export function paintAtOnce<R>(steps: Generator<unknown, R>): R {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
    // Only a painting in slices waits for work done elsewhere.
    if (r.value) throw new Error('a painting at once cannot wait');
  }
}

/**
 * The scratch canvas of translucent batches. A painting spread over several
 * tasks brings its own, so a painting done at once in between cannot clear it.
 */
export interface ScratchHolder {
  scratch: HTMLCanvasElement | null;
}
const sharedScratch: ScratchHolder = { scratch: null };

const RGBA = /^rgba\((\d+),(\d+),(\d+),([\d.]+)\)$/;

// A translucent colour over many paths would darken wherever the paths cross:
// the batch is stroked opaque on a scratch canvas and laid on with the alpha,
// as one path would look.
function* strokeTranslucent(
  ctx: Ctx, pts: ArrayLike<number>, starts: ArrayLike<number>, colour: string, holder: ScratchHolder,
): Generator<void, boolean> {
  const m = RGBA.exec(colour);
  const target = (ctx as Partial<Ctx>).canvas;
  if (!m || !target || typeof document === 'undefined') return false;
  const scratch = (holder.scratch ??= document.createElement('canvas'));
  if (scratch.width !== target.width || scratch.height !== target.height) {
    scratch.width = target.width;
    scratch.height = target.height;
  }
  const s = scratch.getContext('2d');
  if (!s) return false;
  s.setTransform(1, 0, 0, 1, 0, 0);
  s.clearRect(0, 0, scratch.width, scratch.height);
  s.setTransform(ctx.getTransform());
  s.strokeStyle = `rgb(${m[1]},${m[2]},${m[3]})`;
  s.lineWidth = ctx.lineWidth;
  s.lineCap = ctx.lineCap;
  s.lineJoin = ctx.lineJoin;
  s.setLineDash(ctx.getLineDash());
  yield* strokeInPaths(s, pts, starts);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha *= Number(m[4]);
  ctx.drawImage(scratch, 0, 0);
  ctx.restore();
  return true;
}

/**
 * Strokes the core's batches; `override` paints every batch but reference legs
 * in one colour and width, solid. Returns the box of what was painted.
 */
export function paintStrokes(ctx: Ctx, list: StrokeList, isLight: boolean, override?: StrokeOverride): Box | null {
  return paintAtOnce(paintStrokeSteps(ctx, list, isLight, override));
}

/** `paintStrokes` in steps: it pauses after each path handed to the canvas. */
export function* paintStrokeSteps(
  ctx: Ctx, list: StrokeList, isLight: boolean, override?: StrokeOverride, holder: ScratchHolder = sharedScratch,
): Generator<void, Box | null> {
  let box: Box | null = null;
  let widest = 0;
  for (const b of list.batches) {
    const keepOwn = b.role === 'refLeg' || !override;
    const colour = keepOwn ? batchColor(b, isLight) : override!.color;
    ctx.strokeStyle = colour;
    ctx.lineWidth = keepOwn ? b.width : override!.width;
    ctx.setLineDash(keepOwn ? (b.dash as number[]) : []);
    const pts = b.points;
    widest = Math.max(widest, ctx.lineWidth);
    box = pointsBox(pts, 0, box);
    const starts = b.polyStarts;
    if (pts.length / 2 <= PATH_POINTS || !(yield* strokeTranslucent(ctx, pts, starts, colour, holder))) {
      yield* strokeInPaths(ctx, pts, starts);
    }
  }
  ctx.setLineDash([]);
  paintArrowHeads(ctx, list.arrowTips);
  // Arrow heads reach 5 px round their tips; line caps and smoothing half a width and a pixel.
  box = pointsBox(list.arrowTips, 0, box);
  if (box) {
    const m = Math.max(widest / 2 + 2, list.arrowTips.length ? 7 : 0);
    box = { x0: box.x0 - m, y0: box.y0 - m, x1: box.x1 + m, y1: box.y1 + m };
  }
  return box;
}

// The upward arrow at the end of a reference leg, its tip 5 px above the end.
export function paintArrowHeads(ctx: Ctx, tips: ArrayLike<number>): void {
  if (tips.length === 0) return;
  ctx.fillStyle = REF_LEG_COLOR;
  ctx.beginPath();
  for (let i = 0; i + 1 < tips.length; i += 2) {
    const x = tips[i];
    const y = tips[i + 1];
    ctx.moveTo(x, y - 5);
    ctx.lineTo(x + 5, y);
    ctx.lineTo(x + 3, y);
    ctx.lineTo(x + 3, y + 4);
    ctx.lineTo(x - 3, y + 4);
    ctx.lineTo(x - 3, y);
    ctx.lineTo(x - 5, y);
    ctx.closePath();
  }
  ctx.fill();
}

/** A pixel polyline [px, py, …] in one style. */
export function paintPolyline(ctx: Ctx, pts: ArrayLike<number>, color: string, width: number, dash: number[] = []): void {
  if (pts.length < 4) return;
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.beginPath();
  ctx.moveTo(pts[0], pts[1]);
  for (let i = 2; i + 1 < pts.length; i += 2) ctx.lineTo(pts[i], pts[i + 1]);
  ctx.stroke();
  ctx.setLineDash([]);
}

type Signs = { xSign: number; zSign: number; zAdd?: number };

/**
 * One move in drawn coordinates, for the few moves painted per frame (the
 * tool paths themselves go through the core's batches). A reference leg is
 * always amber and dashed with its arrow head, whatever was asked for.
 */
export function moveSprite(move: ViewMove, transform: ViewTransform, colour: string, width: number, dashed: boolean, signs: Signs): Sprite {
  const pts = flattenMove(move, { xSign: signs.xSign, zSign: signs.zSign, zAdd: signs.zAdd ?? 0 }, transform);
  if (move.type === 'G28') {
    return {
      box: pointsBox(pts, 8),
      sig: `G28 ${pts.join(' ')}`,
      draw: (ctx) => {
        paintPolyline(ctx, pts, REF_LEG_COLOR, 1.5, [5, 4]);
        if (pts.length >= 2) paintArrowHeads(ctx, pts.slice(-2));
      },
    };
  }
  return {
    box: pointsBox(pts, width / 2 + 2),
    sig: `${colour} ${width} ${dashed} ${pts.join(' ')}`,
    draw: (ctx) => paintPolyline(ctx, pts, colour, width, dashed ? [6, 5] : []),
  };
}

export function drawMove(
  ctx: Ctx, move: ViewMove, transform: ViewTransform, colour: string, width: number, dashed: boolean,
  xSign: number, zSign: number, zAdd: number,
): void {
  moveSprite(move, transform, colour, width, dashed, { xSign, zSign, zAdd }).draw(ctx);
}

/** The first `fraction` of a move in the full colour, the rest faded (the arc by angle, a line by length). */
export function partialMoveSprite(
  move: ViewMove, transform: ViewTransform, fullColour: string, fadedColour: string, width: number,
  dashed: boolean, signs: Signs, fraction: number,
): Sprite {
  if (move.type === 'G28') return moveSprite(move, transform, fullColour, width, dashed, signs);
  const f = Math.min(1, Math.max(0, fraction));
  const dash = dashed ? [6, 5] : [];
  const done = flattenMove(move, signs, transform, 0, f);
  const rest = flattenMove(move, signs, transform, f, 1);
  return {
    box: unionBox(pointsBox(done, width / 2 + 2), pointsBox(rest, width / 2 + 2)),
    sig: `${fullColour} ${fadedColour} ${width} ${dashed} ${done.join(' ')} / ${rest.join(' ')}`,
    draw: (ctx) => {
      paintPolyline(ctx, done, fullColour, width, dash);
      paintPolyline(ctx, rest, fadedColour, width, dash);
    },
  };
}

export function drawMovePartial(
  ctx: Ctx, move: ViewMove, transform: ViewTransform, fullColour: string, fadedColour: string, width: number,
  dashed: boolean, signs: Signs, fraction: number,
): void {
  partialMoveSprite(move, transform, fullColour, fadedColour, width, dashed, signs, fraction).draw(ctx);
}

export function paintBackground(ctx: Ctx, w: number, h: number, colour = canvasBackground()): void {
  ctx.fillStyle = colour;
  ctx.fillRect(0, 0, w, h);
}

export function paintEmptyHint(ctx: Ctx, w: number, h: number): void {
  ctx.font = '13px monospace';
  ctx.fillStyle = '#2a2a4a';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText('Načítajte G-kód súbor', w / 2, h / 2);
  ctx.textBaseline = 'alphabetic';
}

/** Why the view shows nothing, in the middle of an empty view. */
export function paintFailureText(ctx: Ctx, w: number, h: number, text: string): void {
  ctx.font = '13px monospace';
  ctx.fillStyle = '#f87171';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, w / 2, h / 2, w - 24);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
}

/** The canvas background colour of the current theme. */
export function canvasBackground(): string {
  let bg = '';
  if (typeof document !== 'undefined') bg = getComputedStyle(document.documentElement).getPropertyValue('--bg-canvas').trim();
  return bg || '#0b0b12';
}

/** One level of grid lines, in one stroke. */
export function strokeGridLevel(ctx: Ctx, view: ViewTransform, w: number, h: number, step: number, color: string): void {
  const lines = gridLines(view, w, h, step);
  ctx.strokeStyle = color;
  ctx.lineWidth = 0.5;
  ctx.beginPath();
  for (const z of lines.zs) {
    const px = toScreen(z, 0, view).px;
    ctx.moveTo(px, 0);
    ctx.lineTo(px, h);
  }
  for (const x of lines.xs) {
    const py = toScreen(0, x, view).py;
    ctx.moveTo(0, py);
    ctx.lineTo(w, py);
  }
  ctx.stroke();
}

/** The fine and the coarse grid lines (world-anchored, so they can live on a layer). */
export function paintGridLines(ctx: Ctx, view: ViewTransform, w: number, h: number, light: boolean): void {
  for (const [step, colour] of gridLevels(view.scale, light)) strokeGridLevel(ctx, view, w, h, step, colour);
}

/** The levels of grid lines at `scale`, fine first: their step and colour. */
export function gridLevels(scale: number, light: boolean): [number, string][] {
  const steps = gridSteps(scale);
  return [
    [steps.fine, light ? 'rgba(80,80,120,0.18)' : 'rgba(35,35,60,0.25)'],
    [steps.coarse, light ? 'rgba(80,80,120,0.30)' : 'rgba(50,50,80,0.35)'],
  ];
}

export type GridLabelSet = ReturnType<typeof gridLabels>;

/** The labels along the bottom and left edges, from `gridLabels` of the visible canvas. */
export function paintGridLabels(ctx: Ctx, labels: GridLabelSet, h: number, light: boolean): void {
  const box = light ? 'rgba(200,205,220,0.75)' : 'rgba(0,0,0,0.55)';
  const text = light ? '#2a2a50' : '#cccccc';
  ctx.font = '11px monospace';
  ctx.textBaseline = 'alphabetic';
  // The spans of the Z labels' boxes along the bottom edge.
  const zSpans: [number, number][] = [];
  for (const l of labels.z) {
    const tw = ctx.measureText(l.text).width;
    zSpans.push([l.pixel - (tw + 4) / 2, l.pixel + (tw + 4) / 2]);
    ctx.fillStyle = box;
    ctx.fillRect(l.pixel - (tw + 4) / 2, h - 15, tw + 4, 13);
    ctx.fillStyle = text;
    ctx.textAlign = 'center';
    ctx.fillText(l.text, l.pixel, h - 4);
  }
  for (const l of labels.x) {
    const tw = ctx.measureText(l.text).width;
    // An X label down in the bottom corner would cover a Z label and mix
    // the two figures into one; the labels above it give the scale.
    const low = l.pixel + 2 > h - 15 && l.pixel - 11 < h - 2;
    if (low && zSpans.some(([a, b]) => a < tw + 6 && b > 2)) continue;
    ctx.fillStyle = box;
    ctx.fillRect(2, l.pixel - 11, tw + 4, 13);
    ctx.fillStyle = text;
    ctx.textAlign = 'right';
    ctx.fillText(l.text, tw + 4, l.pixel + 1);
  }
}

export function paintCentreLine(ctx: Ctx, view: ViewTransform, w: number, h: number, light: boolean, row = centreLineRow(view, h)): void {
  if (row === null) return;
  ctx.fillStyle = light ? 'rgba(60,80,180,0.05)' : 'rgba(60,80,120,0.07)';
  ctx.fillRect(0, row, w, h - row);
  ctx.strokeStyle = light ? 'rgba(60,80,160,0.7)' : 'rgba(100,100,160,0.9)';
  ctx.lineWidth = 1;
  ctx.setLineDash([8, 5]);
  ctx.beginPath();
  ctx.moveTo(0, row);
  ctx.lineTo(w, row);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.font = 'bold 9px monospace';
  ctx.fillStyle = light ? '#5060a0' : '#404070';
  ctx.textAlign = 'left';
  ctx.fillText('X0 / Ø0', 4, row - 5);
  ctx.textAlign = 'right';
  ctx.fillText('Z →', w - 4, row - 5);
}

/** The "W0" work-zero mark at a pixel. */
export function paintZeroMark(ctx: Ctx, px: number, py: number, color: string): void {
  ctx.strokeStyle = color;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(px - 10, py);
  ctx.lineTo(px + 10, py);
  ctx.moveTo(px, py - 10);
  ctx.lineTo(px, py + 10);
  ctx.stroke();
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.arc(px, py, 5, 0, Math.PI * 2);
  ctx.stroke();
  ctx.fillStyle = 'rgba(0,0,0,0.7)';
  ctx.fillRect(px + 7, py - 14, 24, 12);
  ctx.font = 'bold 9px monospace';
  ctx.textAlign = 'left';
  ctx.fillStyle = color;
  ctx.fillText('W0', px + 10, py - 5);
}

export interface ToolMarker {
  px: number;
  py: number;
  color: string;
  label: string;
  waitCode: number | null;
  blink: boolean;
}

// Everything the marker draws: the wait text and ring above and round it, the label box to its right.
export function toolMarkerBox(m: ToolMarker): Box {
  return { x0: m.px - 30, y0: m.py - 38, x1: m.px + Math.max(30, 24 + 7 * m.label.length), y1: m.py + 24 };
}

export function toolMarkerSprite(m: ToolMarker): Sprite {
  return { box: toolMarkerBox(m), sig: `${m.px} ${m.py} ${m.color} ${m.label} ${m.waitCode} ${m.blink}`, draw: (ctx) => paintToolMarker(ctx, m) };
}

export function paintToolMarker(ctx: Ctx, m: ToolMarker): void {
  const { px, py, color } = m;
  if (m.waitCode !== null) {
    ctx.font = "bold 9px monospace, 'Noto Color Emoji'";
    ctx.textAlign = 'center';
    ctx.fillStyle = 'rgba(250,204,21,0.85)';
    ctx.fillText(`⏸M${m.waitCode}`, px, py - 24);
    if (m.blink) {
      ctx.strokeStyle = 'rgba(250,204,21,0.7)';
      ctx.lineWidth = 2;
      ctx.setLineDash([5, 3]);
      ctx.beginPath();
      ctx.arc(px, py, 18, 0, Math.PI * 2);
      ctx.stroke();
      ctx.setLineDash([]);
    }
  }
  ctx.globalAlpha = 0.15;
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.arc(px, py, 9, 0, Math.PI * 2);
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.strokeStyle = color;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(px, py, 5, 0, Math.PI * 2);
  ctx.stroke();
  ctx.fillStyle = '#ffffff';
  ctx.beginPath();
  ctx.arc(px, py, 2.5, 0, Math.PI * 2);
  ctx.fill();
  ctx.strokeStyle = 'rgba(255,255,255,0.3)';
  ctx.lineWidth = 0.8;
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  ctx.moveTo(px - 16, py);
  ctx.lineTo(px + 16, py);
  ctx.moveTo(px, py - 16);
  ctx.lineTo(px, py + 16);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillStyle = 'rgba(9,9,18,0.8)';
  ctx.fillRect(px + 10, py - 22, 6 * m.label.length + 8, 15);
  ctx.font = '9px monospace';
  ctx.textAlign = 'left';
  ctx.fillStyle = color;
  ctx.fillText(m.label, px + 14, py - 11);
}

export function drawSnapMarker(ctx: Ctx, px: number, py: number, type: string | undefined, color: string): void {
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  ctx.lineWidth = 1.5;
  ctx.setLineDash([]);
  ctx.beginPath();
  switch (type) {
    case 'endpoint':
      ctx.rect(px - 5, py - 5, 10, 10);
      break;
    case 'midpoint':
      ctx.moveTo(px, py - 5);
      ctx.lineTo(px + 5, py + 5);
      ctx.lineTo(px - 5, py + 5);
      ctx.closePath();
      break;
    case 'center':
      ctx.arc(px, py, 5, 0, Math.PI * 2);
      break;
    case 'quadrant':
      ctx.moveTo(px, py - 5);
      ctx.lineTo(px + 5, py);
      ctx.lineTo(px, py + 5);
      ctx.lineTo(px - 5, py);
      ctx.closePath();
      break;
    case 'intersection':
      ctx.moveTo(px - 5, py - 5);
      ctx.lineTo(px + 5, py + 5);
      ctx.moveTo(px + 5, py - 5);
      ctx.lineTo(px - 5, py + 5);
      break;
    case 'nearest':
      ctx.moveTo(px - 5, py);
      ctx.lineTo(px + 5, py);
      ctx.moveTo(px, py - 5);
      ctx.lineTo(px, py + 5);
      break;
    default:
      ctx.arc(px, py, 4, 0, Math.PI * 2);
      ctx.fill();
      return;
  }
  ctx.stroke();
}

/** The minimap's box, its K1 moves (painted box-local into `content`), the main view's area and its border. */
export function paintMinimap(
  ctx: Ctx, w: number, h: number, content: CanvasImageSource | null, main: ViewTransform, mini: ViewTransform,
): void {
  const o = minimapOrigin(w, h);
  ctx.save();
  ctx.fillStyle = 'rgba(9,9,18,0.85)';
  ctx.fillRect(o.px, o.py, MINIMAP_W, MINIMAP_H);
  ctx.beginPath();
  ctx.rect(o.px, o.py, MINIMAP_W, MINIMAP_H);
  ctx.clip();
  if (content) ctx.drawImage(content, o.px, o.py);
  const a = toWorld(0, 0, main);
  const b = toWorld(w, h, main);
  const p = toScreen(a.z, a.x, mini);
  const q = toScreen(b.z, b.x, mini);
  ctx.fillStyle = 'rgba(250,204,21,0.04)';
  ctx.strokeStyle = 'rgba(250,204,21,0.7)';
  ctx.lineWidth = 1;
  ctx.fillRect(p.px, p.py, q.px - p.px, q.py - p.py);
  ctx.strokeRect(p.px, p.py, q.px - p.px, q.py - p.py);
  ctx.restore();
  ctx.strokeStyle = '#2a2a4a';
  ctx.lineWidth = 1;
  ctx.strokeRect(o.px, o.py, MINIMAP_W, MINIMAP_H);
}

export function paintZoomLabel(ctx: Ctx, w: number, text: string): void {
  ctx.fillStyle = 'rgba(13,13,20,0.75)';
  ctx.fillRect(w - 64, 8, 56, 20);
  ctx.font = '11px monospace';
  ctx.textAlign = 'center';
  ctx.fillStyle = '#6060a0';
  ctx.fillText(text, w - 36, 22);
}

export interface Banner {
  text: string;
  top: number;
  fill: string;
  border: string;
  color: string;
  baseline: number;
}

export function paintBanner(ctx: Ctx, w: number, b: Banner): void {
  ctx.font = '11px monospace';
  const tw = ctx.measureText(b.text).width;
  const bw = tw + 20;
  const x = (w - bw) / 2;
  ctx.fillStyle = b.fill;
  ctx.fillRect(x, b.top, bw, 20);
  ctx.strokeStyle = b.border;
  ctx.lineWidth = 1;
  ctx.strokeRect(x, b.top, bw, 20);
  ctx.fillStyle = b.color;
  ctx.textAlign = 'center';
  ctx.fillText(b.text, w / 2, b.baseline);
}

export function paintDiffLegend(ctx: Ctx, w: number): void {
  const rows: [string, string][] = [['changed', '#FFD700'], ['removed', '#ff3333'], ['added', '#22ff88']];
  const x = w - 160;
  ctx.font = '10px monospace';
  ctx.textAlign = 'left';
  rows.forEach(([word, color], i) => {
    const y = 12 + i * 16;
    ctx.strokeStyle = color;
    ctx.lineWidth = 2.5;
    ctx.beginPath();
    ctx.moveTo(x, y + 5);
    ctx.lineTo(x + 16, y + 5);
    ctx.stroke();
    ctx.fillStyle = color;
    ctx.fillText(word, x + 22, y + 9);
  });
}
