// The filter bar above the lathe view: the machine button, the channels,
// the path mode, the move types, the grid, the overlays and the diff colours.
import { useLang } from '../../i18n';
import type { ViewControlActions, ViewControls } from './viewControls';
import { K1_COLOR, K2_COLOR, dotStyle, separatorStyle, toggleStyle } from './styles';

const RAPID_DOT = '#ef4444';
const REF_DOT = '#f59e0b';
const FEED_DOT = '#22c55e';

export interface FilterBarProps {
  controls: ViewControls;
  actions: ViewControlActions;
  twoChannel: boolean;
  optimizeMode: boolean;
  dialect: string;
  /** The workspace's channel names. */
  names: readonly [string, string];
  /** Some channel has a drawing overlay. */
  hasOverlay: boolean;
  /** Opens the machine configuration dialog (the button is disabled without one). */
  onMachineConfig?(): void;
}

export function FilterBar({ controls: c, actions: a, twoChannel, optimizeMode, dialect, names, hasOverlay, onMachineConfig }: FilterBarProps) {
  const { t } = useLang();
  const machine = optimizeMode ? 'Optimize Mode' : t(twoChannel ? 'twoChannel' : 'oneChannel');
  return (
    <div
      class="vq-filter-bar vq-bar"
      style={{
        display: 'flex', alignItems: 'center', gap: '4px', padding: '4px 8px', flexWrap: 'wrap',
        background: 'var(--bg-secondary)', borderBottom: '1px solid var(--border)',
      }}
    >
      <button type="button" data-filter="machine" style={toggleStyle(true)} disabled={!onMachineConfig} onClick={() => onMachineConfig?.()}>
        {`⚙ ${machine}`}
      </button>
      {twoChannel && (
        <>
          {([1, 2] as const).map((ch) => {
            const shown = !c.hiddenChannels.has(ch);
            return (
              <button
                type="button"
                key={ch}
                data-filter={`channel-${ch}`}
                data-on={shown ? 'true' : 'false'}
                style={toggleStyle(shown, ch === 1 ? K1_COLOR : K2_COLOR)}
                onClick={() => a.toggleChannel(ch)}
              >
                {names[ch - 1]}
              </button>
            );
          })}
          <span style={separatorStyle} />
        </>
      )}
      <button type="button" data-filter="path-all" data-on={c.pathMode === 'all' ? 'true' : 'false'} style={toggleStyle(c.pathMode === 'all')} onClick={() => a.setPathMode('all')}>
        {t('allPaths')}
      </button>
      <button type="button" data-filter="path-step" data-on={c.pathMode === 'step' ? 'true' : 'false'} style={toggleStyle(c.pathMode === 'step')} onClick={() => a.setPathMode('step')}>
        {t('stepMode')}
      </button>
      <span style={separatorStyle} />
      <button type="button" data-filter="G0" data-on={c.hiddenTypes.has('G0') ? 'false' : 'true'} style={toggleStyle(!c.hiddenTypes.has('G0'))} onClick={() => a.toggleType('G0')}>
        <span style={dotStyle(RAPID_DOT)} />
        G0
      </button>
      {dialect === 'fanuc' && (
        <button type="button" data-filter="G28" data-on={c.hiddenTypes.has('G28') ? 'false' : 'true'} style={toggleStyle(!c.hiddenTypes.has('G28'))} onClick={() => a.toggleType('G28')}>
          <span style={dotStyle(REF_DOT)} />
          Ref
        </button>
      )}
      <button type="button" data-filter="feed" data-on={c.hiddenTypes.has('G1') ? 'false' : 'true'} style={toggleStyle(!c.hiddenTypes.has('G1'))} onClick={() => a.toggleFeed()}>
        <span style={dotStyle(FEED_DOT)} />
        Feed
      </button>
      <button type="button" data-filter="grid" data-on={c.showGrid ? 'true' : 'false'} style={toggleStyle(c.showGrid)} onClick={() => a.toggleGrid()}>
        Grid
      </button>
      {hasOverlay && (
        <button type="button" data-filter="dxf" data-on={c.dxfVisible ? 'true' : 'false'} style={toggleStyle(c.dxfVisible)} onClick={() => a.toggleDxf()}>
          📐 DXF
        </button>
      )}
      {optimizeMode && (
        <>
          <span style={separatorStyle} />
          <button type="button" data-filter="diff" data-on={c.showDiffHighlight ? 'true' : 'false'} style={toggleStyle(c.showDiffHighlight)} onClick={() => a.toggleDiffHighlight()}>
            {t('showDiffHighlight')}
          </button>
        </>
      )}
    </div>
  );
}
