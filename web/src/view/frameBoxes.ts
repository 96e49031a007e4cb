// The boxes a partial frame repaints: what changed, merged into a few boxes
// of whole pixels, each grown until every overlay reaching into it lies
// wholly inside it.
import { type Box, unionBox } from './render';

// Partial repaints: at most this many boxes, together at most this share of the canvas.
const MAX_BOXES = 6;
const MAX_PARTIAL_SHARE = 0.5;

const area = (r: Box) => (r.x1 - r.x0) * (r.y1 - r.y0);

// A box clipped to the canvas and snapped out to whole pixels; null when nothing of it is on the canvas.
const onCanvas = (b: Box, w: number, h: number): Box | null => {
  const c = {
    x0: Math.max(0, Math.floor(b.x0)), y0: Math.max(0, Math.floor(b.y0)),
    x1: Math.min(w, Math.ceil(b.x1)), y1: Math.min(h, Math.ceil(b.y1)),
  };
  return c.x1 <= c.x0 || c.y1 <= c.y0 ? null : c;
};

/**
 * The dirty boxes clipped to the canvas and snapped to whole pixels, boxes
 * that overlap or nearly touch merged; null when a whole repaint is cheaper.
 */
export function mergeBoxes(boxes: (Box | null)[], w: number, h: number): Box[] | null {
  const out: Box[] = [];
  for (const b of boxes) {
    if (!b) continue;
    const snapped = onCanvas(b, w, h);
    if (!snapped) continue;
    let c: Box = snapped;
    // Fold into any box whose union is not much larger than the two apart.
    for (let i = 0; i < out.length; ) {
      const u = unionBox(out[i], c)!;
      if (area(u) <= (area(out[i]) + area(c)) * 1.3 + 400) {
        out.splice(i, 1);
        c = u;
        i = 0;
      } else i++;
    }
    out.push(c);
  }
  let total = 0;
  for (const b of out) total += area(b);
  if (total > MAX_PARTIAL_SHARE * w * h) return null;
  if (out.length > MAX_BOXES) {
    const all = out.reduce((a, b) => unionBox(a, b)!);
    return area(all) > MAX_PARTIAL_SHARE * w * h ? null : [all];
  }
  return out;
}

/** Whether an overlay's box reaches into a repainted box (as the frame decides what to draw there). */
export const reachesInto = (over: Box | null, box: Box) =>
  !!over && over.x0 < box.x1 && over.x1 > box.x0 && over.y0 < box.y1 && over.y1 > box.y0;

/**
 * mergeBoxes of `dirty`, each box grown to hold whole every overlay (`over`:
 * the boxes of what the frame draws over the base) that reaches into it. The
 * browser smooths a curve or a dashed line cut by a clip differently also
 * inside the clip, so an overlay drawn through the edge of a box would not
 * look as a whole frame draws it.
 */
export function frameBoxes(dirty: (Box | null)[], over: (Box | null)[], w: number, h: number): Box[] | null {
  let boxes = mergeBoxes(dirty, w, h);
  const whole = over.map((b) => (b ? onCanvas(b, w, h) : null));
  for (;;) {
    if (!boxes) return null;
    let grown = false;
    for (let i = 0; i < boxes.length; i++) {
      for (const [k, s] of over.entries()) {
        const b = boxes[i];
        const c = whole[k];
        if (!c || !reachesInto(s, b) || (c.x0 >= b.x0 && c.y0 >= b.y0 && c.x1 <= b.x1 && c.y1 <= b.y1)) continue;
        boxes[i] = unionBox(b, c)!;
        grown = true;
      }
    }
    if (!grown) return boxes;
    // A grown box may now overlap another one, or reach into other overlays.
    boxes = mergeBoxes(boxes, w, h);
  }
}
