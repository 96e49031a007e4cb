// An off-screen layer of the view: a canvas painted `pad` pixels beyond each
// edge for one view transform, so a pan only shifts it.
import type { ViewTransform } from '../core/view';

export interface Layer {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
  key: unknown[];
  view: ViewTransform;
  pad: number;
  steps: [number, number];
}

export const sameKey = (a: unknown[] | null, b: unknown[], skip = -1) =>
  !!a && a.length === b.length && a.every((v, i) => i === skip || v === b[i]);

// The layer's canvas, kept across repaints, and its context (opaque ones let
// the browser copy them without blending).
export type Surface = { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D };
export type NewSurface = (opaque?: boolean) => Surface;
export const newSurface: NewSurface = (opaque = false) => {
  const canvas = document.createElement('canvas');
  return { canvas, ctx: canvas.getContext('2d', { alpha: !opaque })! };
};
export const layerSurface = (old: Layer | null, opaque: boolean, make: NewSurface = newSurface) =>
  (old ? { canvas: old.canvas, ctx: old.ctx } : make(opaque));
// Whether the visible canvas lies within the layer's margin.
export const covers = (layer: Layer, view: ViewTransform, w: number, h: number) => {
  const left = layer.pad - (view.tx - layer.view.tx);
  const top = layer.pad - (view.ty - layer.view.ty);
  return left >= 0 && top >= 0 && left + w <= layer.canvas.width && top + h <= layer.canvas.height;
};
// The layer's pixel offset on the visible canvas at the layer's own scale.
export const layerShift = (layer: Layer, view: ViewTransform) => ({
  x: Math.round(view.tx - layer.view.tx) - layer.pad,
  y: Math.round(view.ty - layer.view.ty) - layer.pad,
});
export const drawLayer = (ctx: CanvasRenderingContext2D, layer: Layer, view: ViewTransform) => {
  if (layer.view.scale === view.scale) {
    const d = layerShift(layer, view);
    ctx.drawImage(layer.canvas, d.x, d.y);
    return;
  }
  // Stretched to the new scale until the wheel settles.
  const k = view.scale / layer.view.scale;
  ctx.drawImage(
    layer.canvas, (-layer.pad - layer.view.tx) * k + view.tx, (-layer.pad - layer.view.ty) * k + view.ty,
    layer.canvas.width * k, layer.canvas.height * k,
  );
};
// The margin a new layer is painted with.
export const layerPad = (w: number, h: number) => Math.ceil(Math.max(w, h) / 2);
