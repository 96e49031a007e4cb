// The lathe view's input: wheel zoom, drag pan, hover tooltips, clicks that
// select a move or move the view from the minimap, measuring, the DXF zero
// point, the contour pick and the start point pick, the context menu and the
// keys. It moves the view's transform and writes the pointer state the
// frame draws; the tooltip and the measuring readout are its own state.
import type { LangRecord } from '../i18n';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';
import {
  coordsTooltip, describeSnap, hitTestStored, makeMeasurement, minimapClick, moveTooltipTail, toWorld, zoomAt, CONTEXT_TOLERANCE,
  HOVER_TOLERANCE, WHEEL_FACTOR, type Measurement,
} from '../core/view';
import { overlayInverse } from './overlay';
import type { LatheView, PlacedPoint } from './latheView';
import { hiddenFor, minimapBounds, moves2Of, pickMode, signs1, signs2 } from './viewProps';

export interface CanvasTooltip {
  x: number;
  y: number;
  text: string;
}

export function usePointer(
  view: LatheView, canvasRef: RefObject<HTMLCanvasElement>, t: LangRecord['t'], measureActive: boolean,
) {
  const [tooltip, setTooltip] = useState<CanvasTooltip | null>(null);
  const [readout, setReadout] = useState<Measurement | null>(null);
  const tRef = useRef(t);
  tRef.current = t;
  const st = view.input;

  // Measuring turned off clears its state without reporting.
  useEffect(() => {
    if (!measureActive) {
      st.points = [];
      st.moveSnap = null;
      st.raw = null;
      st.measurement = null;
      setReadout(null);
      view.markDirty();
    }
  }, [measureActive]);

  // The latest pointer position of a measuring or pick mode, queried once per frame.
  const runSnapQuery = () => {
    const p = view.props;
    const ptr = st.pointer;
    if (!ptr) return;
    st.pointer = null;
    const world = toWorld(ptr.x, ptr.y, view.view);
    const radius = HOVER_TOLERANCE / view.view.scale;
    if (p.measureActive && !pickMode(p)) {
      st.moveSnap = view.indexes.built?.find(world.z, world.x, radius) ?? null;
      st.raw = world;
      setTooltip(st.moveSnap ? { x: ptr.x + 14, y: ptr.y - 8, text: describeSnap(st.moveSnap) } : null);
      if (st.points.length === 1) {
        const to = st.moveSnap ? { z: st.moveSnap.z, x: st.moveSnap.x } : world;
        st.measurement = makeMeasurement(st.points[0], to, true);
        setReadout(st.measurement);
      }
    } else if (pickMode(p)) {
      st.drawSnap = view.indexes.findPick(world.z, world.x, radius);
      st.raw = world;
      setTooltip(st.drawSnap ? { x: ptr.x + 14, y: ptr.y - 8, text: describeSnap(st.drawSnap) } : null);
    }
    view.markDirty();
  };
  view.beforeFrame = runSnapQuery;

  // Wheel zoom needs a non-passive listener to keep the page from scrolling.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = canvas.getBoundingClientRect();
      view.zoomed(zoomAt(view.view, e.clientX - r.left, e.clientY - r.top, e.deltaY < 0 ? WHEEL_FACTOR : 1 / WHEEL_FACTOR));
    };
    canvas.addEventListener('wheel', onWheel, { passive: false });
    return () => canvas.removeEventListener('wheel', onWheel);
  }, []);

  const local = (e: MouseEvent) => {
    const r = canvasRef.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const setCursor = (c: string) => {
    if (canvasRef.current) canvasRef.current.style.cursor = c;
  };
  const hitAt = (x: number, y: number, tolerance: number) => {
    const p = view.props;
    const { handles } = view;
    return hitTestStored(x, y, handles.of(p.moves), handles.of(moves2Of(p)), view.view, hiddenFor(p), signs1(p), signs2(p), tolerance);
  };

  const onMouseDown = (e: MouseEvent) => {
    const { x, y } = local(e);
    st.downX = x;
    if (e.button === 0 || e.button === 1) {
      st.drag = { x, y, tx: view.view.tx, ty: view.view.ty };
      setCursor('grabbing');
    }
  };

  const onMouseMove = (e: MouseEvent) => {
    const p = view.props;
    const { x, y } = local(e);
    if (st.drag) {
      view.view = { scale: view.view.scale, tx: st.drag.tx + x - st.drag.x, ty: st.drag.ty + y - st.drag.y };
      view.markDirty();
      return;
    }
    if (p.measureActive || pickMode(p)) {
      st.pointer = { x, y };
      if (st.hovered) {
        st.hovered = null;
        view.markDirty();
      }
      if (pickMode(p)) setCursor('crosshair');
      return;
    }
    const hit = hitAt(x, y, HOVER_TOLERANCE);
    const old = st.hovered;
    if ((hit?.index ?? -1) !== (old?.index ?? -1) || hit?.channel !== old?.channel) {
      st.hovered = hit;
      view.markDirty();
    }
    setCursor(hit ? 'pointer' : 'crosshair');
    if (hit) {
      const m = (hit.channel === 2 ? moves2Of(p) : p.moves)[hit.index];
      const name = tRef.current(hit.channel === 2 ? 'k2Name' : 'k1Name');
      setTooltip({ x: x + 14, y: y - 8, text: name + moveTooltipTail(m) });
    } else if (p.showCoords) {
      setTooltip({ x: x + 14, y: y - 8, text: coordsTooltip(toWorld(x, y, view.view)) });
    } else {
      setTooltip(null);
    }
  };

  // The drawing element under the pointer. Snap targets favour ends, so at
  // the full radius a short element loses to its neighbour's end (and a
  // picked neighbour would be dropped): the target found at the smallest
  // radius lies on the element nearest the pointer.
  const entityUnder = (world: { z: number; x: number }): number | null => {
    if (!view.indexes.pick) return null;
    for (let px = 1; px <= HOVER_TOLERANCE; px++) {
      const s = view.indexes.findPick(world.z, world.x, px / view.view.scale);
      if (s) return s.entityId;
    }
    return null;
  };

  const click = (x: number, y: number) => {
    const p = view.props;
    const moved = minimapClick(minimapBounds(p), view.view, view.w, view.h, x, y);
    if (moved) {
      view.view = moved;
      view.markDirty();
      return;
    }
    // A click may come before the frame's snap query has run.
    runSnapQuery();
    const world = toWorld(x, y, view.view);
    if (p.dxfZeroSetMode != null && p.onDxfZeroClick) {
      const n = p.dxfZeroSetMode;
      const overlay = n === 2 ? p.dxfOverlay2 : p.dxfOverlay1;
      if (!overlay) return;
      const pt = st.drawSnap ?? world;
      const d = overlayInverse(overlay, pt.z, pt.x);
      p.onDxfZeroClick(n, d.x, d.y);
      return;
    }
    if (p.camSelectMode != null && p.onCamEntityClick) {
      const id = entityUnder(world);
      if (id != null) p.onCamEntityClick(id);
      return;
    }
    if (p.camStartPickMode && p.onCamStartPick) {
      const pt = st.drawSnap ?? world;
      p.onCamStartPick(pt.z, pt.x);
      return;
    }
    if (p.measureActive) {
      const s = st.moveSnap;
      const pt: PlacedPoint = s ? { z: s.z, x: s.x, snapType: s.type, entityId: s.entityId, channel: s.channel } : world;
      if (st.points.length >= 2) {
        st.points = [pt];
        st.measurement = null;
        setReadout(null);
        p.onMeasure(null);
      } else {
        st.points = [...st.points, pt];
        if (st.points.length === 2) {
          st.measurement = makeMeasurement(st.points[0], st.points[1], false);
          setReadout(st.measurement);
          p.onMeasure(st.measurement);
        }
      }
      view.markDirty();
      return;
    }
    const hit = hitAt(x, y, HOVER_TOLERANCE);
    if (hit) {
      const m = (hit.channel === 2 ? moves2Of(p) : p.moves)[hit.index];
      p.onMoveSelect(hit.index, m.lineNumber, hit.channel);
    } else {
      p.onMoveSelect(null);
    }
  };

  const onMouseUp = (e: MouseEvent) => {
    const { x, y } = local(e);
    const wasDrag = st.drag !== null;
    st.drag = null;
    setCursor('crosshair');
    // Only horizontal travel tells a pan from a click.
    if (wasDrag && Math.abs(x - st.downX) <= 4 && e.button === 0) click(x, y);
  };

  const onMouseLeave = () => {
    st.drag = null;
    st.hovered = null;
    st.moveSnap = null;
    st.drawSnap = null;
    st.raw = null;
    st.pointer = null;
    setTooltip(null);
    setCursor('crosshair');
    view.markDirty();
  };

  const onContextMenu = (e: MouseEvent) => {
    const p = view.props;
    if (!p.onCanvasContextMenu) return;
    e.preventDefault();
    const { x, y } = local(e);
    const hit = hitAt(x, y, CONTEXT_TOLERANCE);
    const m = hit ? (hit.channel === 2 ? moves2Of(p) : p.moves)[hit.index] : null;
    p.onCanvasContextMenu(e.clientX, e.clientY, hit && m ? { lineNumber: m.lineNumber, channel: hit.channel } : null);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const p = view.props;
    if (e.key === 'Escape' && p.measureActive && !pickMode(p)) {
      st.points = [];
      st.moveSnap = null;
      st.raw = null;
      st.measurement = null;
      setReadout(null);
      setTooltip(null);
      p.onMeasure(null);
      view.markDirty();
      return;
    }
    p.onKeyDown?.(e);
  };

  return { tooltip, readout, handlers: { onMouseDown, onMouseMove, onMouseUp, onMouseLeave, onContextMenu, onKeyDown } };
}
