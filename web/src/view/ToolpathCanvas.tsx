// The lathe view: K1 and K2 tool paths with their executed parts, tool
// positions, selection, overlays and contour chains, with wheel zoom, drag
// pan, the minimap, hover tooltips, clicks, measuring and pick modes. The
// component holds the canvas, its size and the view object (`LatheView`,
// which paints); the pointer hook turns the input into view changes.
import { forwardRef, memo } from 'preact/compat';
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import { measurementTexts } from '../core/view';
import { useLang } from '../i18n';
import type { ViewDxfOverlay } from './overlay';
import { LatheView, MEASURE } from './latheView';
import { usePointer } from './usePointer';
import { signLeaves, type ToolpathCanvasProps } from './viewProps';

export type {
  CanvasHit, OptimizeDiffEntry, ToolpathCanvasProps, ViewChannels, ViewOptimizeDiff, ViewOverlays, ViewPick, ViewSigns,
} from './viewProps';

export interface ToolpathCanvasHandle {
  fitToScreen(): void;
  fitToK1(): void;
  fitToK2(): void;
  fitToWorkpiece(): void;
  fitToDxf(overlay1: ViewDxfOverlay | null, overlay2: ViewDxfOverlay | null): void;
  markDirty(): void;
}

function Canvas(props: ToolpathCanvasProps, ref: Ref<ToolpathCanvasHandle>) {
  const { t } = useLang();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 900, h: 480 });
  const viewRef = useRef<LatheView | null>(null);
  const view = (viewRef.current ??= new LatheView(props, t));
  const { tooltip, readout, handlers } = usePointer(view, canvasRef, t, props.measureActive);

  useImperativeHandle(ref, () => ({
    fitToScreen: () => view.fitToScreen(),
    fitToK1: () => view.fitToK1(),
    fitToK2: () => view.fitToK2(),
    fitToWorkpiece: () => view.fitToWorkpiece(),
    fitToDxf: (o1, o2) => view.fitToDxf(o1, o2),
    markDirty: () => view.markDirty(),
  }));

  // Container size; measured before the first update, so a program shown at
  // mount fits the real size.
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const r = box.getBoundingClientRect();
      const w = Math.floor(r.width);
      const h = Math.max(300, Math.floor(r.height));
      if (w !== view.w || h !== view.h) {
        view.resize(w, h);
        setSize({ w, h });
      }
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(box);
    return () => ro.disconnect();
  }, []);

  useLayoutEffect(() => view.update(props, t));

  useEffect(() => {
    view.attach(canvasRef.current!);
    return () => view.destroy();
  }, []);

  const texts = readout && props.measureActive ? measurementTexts(readout) : null;
  return (
    <div ref={boxRef} style={{ position: 'relative', width: '100%', height: '100%', minHeight: '300px' }}>
      <canvas
        ref={canvasRef}
        width={size.w}
        height={size.h}
        tabIndex={0}
        style={{ display: 'block', cursor: 'crosshair', outline: 'none' }}
        {...handlers}
      />
      {tooltip && (
        <div
          style={{
            position: 'absolute', left: `${tooltip.x}px`, top: `${tooltip.y}px`,
            background: 'rgba(10,10,20,0.88)', border: '1px solid #2d2d4a', borderRadius: '4px', padding: '2px 6px',
            font: '10px monospace', color: '#9090c0', whiteSpace: 'nowrap', pointerEvents: 'none',
          }}
        >
          {tooltip.text}
        </div>
      )}
      {texts && readout && (
        <div
          style={{
            position: 'absolute', left: '50%', bottom: '48px', transform: 'translateX(-50%)', display: 'flex', gap: '10px',
            alignItems: 'baseline', padding: '6px 12px', font: '14px monospace', background: 'rgba(9,11,20,0.95)',
            border: '2px solid rgba(34,211,238,0.7)', borderRadius: '6px', pointerEvents: 'none', whiteSpace: 'nowrap',
          }}
        >
          <span style={{ color: MEASURE }}>ΔZ <span style={{ color: '#fff', fontSize: '15px' }}>{texts.dz}</span></span>
          <span style={{ color: MEASURE }}>{t('measureDxRadius')} <span style={{ color: '#fff', fontSize: '15px' }}>{texts.dx}</span></span>
          <span style={{ color: '#9090c0' }}>|</span>
          <span style={{ color: '#9090c0' }}>dist <span style={{ color: '#fff', fontSize: '15px' }}>{texts.dist}</span></span>
          <span style={{ color: '#9090c0' }}>∠ <span style={{ color: '#fff', fontSize: '15px' }}>{texts.angle}</span></span>
          {readout.live && <span style={{ color: '#facc15', fontVariant: 'small-caps', opacity: 0.8 }}>live</span>}
        </div>
      )}
    </div>
  );
}

// Equal properties skip the render; the signs by their values, since a
// caller writes their record anew each render.
const sameProps = (a: ToolpathCanvasProps, b: ToolpathCanvasProps) => {
  const pa = a as unknown as Record<string, unknown>;
  const pb = b as unknown as Record<string, unknown>;
  for (const k in pa) if (k !== '__source' && !(k in pb)) return false;
  for (const k in pb) if (k !== '__source' && k !== 'signs' && pa[k] !== pb[k]) return false;
  const lb = signLeaves(b);
  return signLeaves(a).every((v, i) => v === lb[i]);
};

export const ToolpathCanvas = memo(forwardRef<ToolpathCanvasHandle, ToolpathCanvasProps>(Canvas), sameProps);
