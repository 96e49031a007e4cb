// The fit and measure bar above the editors: fitting the view to the whole
// drawing, one channel or the workpiece, measuring, the coordinates display
// and the last measurement.
import { Fragment } from 'preact';
import type { Measurement } from '../../core/view';
import { useLang } from '../../i18n';
import type { ToolpathCanvasHandle } from '../ToolpathCanvas';
import { K1_COLOR, K2_COLOR, toggleStyle } from './styles';

export interface FitBarProps {
  /** The lathe view, when shown. */
  canvas(): ToolpathCanvasHandle | null;
  twoChannel: boolean;
  names: readonly [string, string];
  measuring: boolean;
  measurement: Measurement | null;
  onToggleMeasuring(): void;
  showCoords: boolean;
  onToggleCoords(): void;
}

// Exported for its tests, which check it alone; in the page only `FitBar` calls it.
/** "ΔZ 10.000 · ΔX -2.500 · 10.308 mm · ∠-14.0°", the X figure named by `xLabel`. */
export const measurementText = (m: Pick<Measurement, 'dz' | 'dx' | 'dist' | 'angleDeg'>, xLabel = 'ΔX'): string =>
  `ΔZ ${m.dz.toFixed(3)} · ${xLabel} ${m.dx.toFixed(3)} · ${m.dist.toFixed(3)} mm · ∠${m.angleDeg.toFixed(1)}°`;

export function FitBar({ canvas, twoChannel, names, measuring, measurement, onToggleMeasuring, showCoords, onToggleCoords }: FitBarProps) {
  const { t } = useLang();
  // The buttons keep one row; the read-out goes under them when the column
  // is too narrow for both, and breaks only between its figures.
  return (
    <div
      class="vq-fit-bar"
      style={{ display: 'flex', alignItems: 'center', flexWrap: 'wrap', columnGap: '8px', rowGap: '2px', padding: '3px 6px', background: 'var(--bg-secondary)', borderBottom: '1px solid var(--border)' }}
    >
      <div class="vq-bar" style={{ display: 'flex', alignItems: 'center', gap: '4px', minWidth: 0, maxWidth: '100%' }}>
        <button type="button" data-fit="screen" style={toggleStyle(true)} onClick={() => canvas()?.fitToScreen()}>
          {t('fit')}
        </button>
        {twoChannel && (
          <>
            <button type="button" data-fit="k1" style={toggleStyle(true, K1_COLOR)} onClick={() => canvas()?.fitToK1()}>
              {names[0]}
            </button>
            <button type="button" data-fit="k2" style={toggleStyle(true, K2_COLOR)} onClick={() => canvas()?.fitToK2()}>
              {names[1]}
            </button>
            <button type="button" data-fit="workpiece" style={toggleStyle(true)} onClick={() => canvas()?.fitToWorkpiece()}>
              {`Fit ${names[0]}&${names[1]}`}
            </button>
          </>
        )}
        <button type="button" data-fit="measure" data-on={measuring ? 'true' : 'false'} style={toggleStyle(measuring, '#22d3ee')} onClick={onToggleMeasuring}>
          📐
        </button>
        <button type="button" data-fit="coords" data-on={showCoords ? 'true' : 'false'} style={toggleStyle(showCoords)} onClick={onToggleCoords}>
          📍 Coords
        </button>
      </div>
      {measurement && (
        <span data-fit="measurement" style={{ fontFamily: 'monospace', fontSize: '11px', color: '#22d3ee', minWidth: 0 }}>
          {measurementText(measurement, t('measureDxRadius'))
            .split(' · ')
            .map((part, i) => (
              <Fragment key={i}>
                {i > 0 && ' · '}
                <span style={{ whiteSpace: 'nowrap' }}>{part}</span>
              </Fragment>
            ))}
        </span>
      )}
    </div>
  );
}
