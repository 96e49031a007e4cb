// The compare view: a program file against the current K1 or K2 program, as
// text or as two tool paths with the changed lines highlighted. It only reads.
import { useMemo, useState } from 'preact/hooks';
import { interpretColumns, movesOfColumns, type Bounds, type InterpretedColumns, type Move } from '../core/interpreter';
import { buildPathCompareRows } from '../core/tools';
import { useLang } from '../i18n';
import { ToolpathCanvas } from '../view';
import { loadCompareFile } from './compareFile';
import { DiffView } from './DiffView';

export interface CompareDialogProps {
  k1Code: string;
  k2Code?: string;
  onClose(): void;
}

const NO_SET: ReadonlySet<number> = new Set();
const NO_STRINGS: ReadonlySet<string> = new Set();
const EMPTY_BOUNDS: Bounds = { minX: 0, maxX: 0, minZ: 0, maxZ: 0 };
const noop = () => {};

// The bounds come with the columns: sending a long program's moves back to
// the core as JSON for them took the module past its memory.
function pathOf(text: string): { moves: Move[]; bounds: Bounds } {
  let cols: InterpretedColumns | null = null;
  try {
    cols = interpretColumns(text);
    const moves = movesOfColumns(cols);
    return { moves, bounds: moves.length > 0 ? cols.bounds : EMPTY_BOUNDS };
  } catch (e) {
    console.error(e);
    return { moves: [], bounds: EMPTY_BOUNDS };
  } finally {
    cols?.free();
  }
}

function PathPane(props: { label: string; text: string; lines: ReadonlySet<number> }) {
  const path = useMemo(() => pathOf(props.text), [props.text]);
  return (
    <div data-role="path-pane" style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', border: '1px solid var(--border)' }}>
      <div style={{ padding: '3px 6px', fontSize: '11px', fontWeight: 700, background: 'var(--bg-secondary)', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
        {props.label}
      </div>
      <div style={{ flex: 1, minHeight: 0, position: 'relative' }}>
        <ToolpathCanvas
          moves={path.moves}
          bounds={path.bounds}
          currentStep={0}
          selectedMoveIndex={null}
          onMoveSelect={noop}
          showGrid
          hiddenTools={NO_SET}
          hiddenTypes={NO_STRINGS}
          viewMode="all"
          measureActive={false}
          onMeasure={noop}
          highlightedLines={props.lines}
        />
      </div>
    </div>
  );
}

export function CompareDialog(props: CompareDialogProps) {
  const { t } = useLang();
  const is2ch = props.k2Code !== undefined;
  const [file, setFile] = useState<{ text: string; name: string } | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [ignoreN, setIgnoreN] = useState(true);
  const [channel, setChannel] = useState<'K1' | 'K2'>('K1');
  const [mode, setMode] = useState<'text' | 'path'>('text');
  const compared = channel === 'K1' ? props.k1Code : props.k2Code ?? '';
  const currentLabel = `Current ${channel}`;

  const load = async () => {
    const got = await loadCompareFile();
    if (!got) return;
    if ('error' in got) {
      setMessage(got.error);
      return;
    }
    setMessage(null);
    setFile(got);
  };

  const highlighted = useMemo(() => {
    if (!file || mode !== 'path') return null;
    try {
      const r = buildPathCompareRows(file.text, compared, ignoreN);
      return { left: new Set(r.left), right: new Set(r.right) };
    } catch (e) {
      console.error(e);
      return { left: new Set<number>(), right: new Set<number>() };
    }
  }, [file, compared, ignoreN, mode]);

  const headerButton = (name: string, label: string, on: boolean, run: () => void, disabled = false) => (
    <button
      type="button"
      data-action={name}
      aria-pressed={on}
      disabled={disabled}
      onClick={run}
      style={{
        padding: '3px 10px', fontSize: '12px', borderRadius: '4px', cursor: disabled ? 'default' : 'pointer', opacity: disabled ? 0.5 : 1,
        border: `1px solid ${on ? 'var(--accent)' : 'var(--border)'}`, background: on ? 'var(--accent)' : 'transparent',
        color: on ? '#fff' : 'var(--text-secondary)',
      }}
    >
      {label}
    </button>
  );

  const diff = file && (
    <DiffView leftCode={file.text} rightCode={compared} leftLabel={file.name} rightLabel={currentLabel} ignoreLineNumbers={ignoreN} />
  );

  return (
    <div
      class="vq-compare-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) props.onClose();
      }}
      style={{ position: 'fixed', inset: 0, zIndex: 80, background: 'rgba(0,0,0,0.6)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
    >
      <div
        class="vq-compare-dialog"
        role="dialog"
        style={{
          width: '90vw', height: '80vh', maxWidth: '1400px', maxHeight: '900px', display: 'flex', flexDirection: 'column',
          background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '8px', color: 'var(--text-primary)', fontSize: '12px',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: '8px', padding: '8px 12px', borderBottom: '1px solid var(--border)', flexWrap: 'wrap' }}>
          <span style={{ fontWeight: 700, fontSize: '14px' }}>G-code Compare</span>
          {is2ch && (
            <span style={{ display: 'flex', gap: '4px' }}>
              {headerButton('channel-k1', t('k1Name'), channel === 'K1', () => setChannel('K1'))}
              {headerButton('channel-k2', t('k2Name'), channel === 'K2', () => setChannel('K2'))}
            </span>
          )}
          <span style={{ display: 'flex', gap: '4px' }}>
            {headerButton('mode-text', 'Text', mode === 'text', () => setMode('text'), !file)}
            {headerButton('mode-path', 'Path', mode === 'path', () => setMode('path'), !file)}
          </span>
          <label style={{ display: 'flex', alignItems: 'center', gap: '4px', cursor: 'pointer' }}>
            <input type="checkbox" data-option="ignore-n" checked={ignoreN} onChange={(e) => setIgnoreN((e.target as HTMLInputElement).checked)} />
            Ignore N-numbers
          </label>
          {headerButton('load', file ? '↻ Change file' : '📂 Load file to compare', false, () => void load())}
          <span style={{ flex: 1 }} />
          <button type="button" data-action="close" onClick={() => props.onClose()} style={{ background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '18px' }}>
            ×
          </button>
        </div>
        {message && (
          <div data-role="compare-message" role="status" style={{ padding: '6px 12px', background: 'rgba(220,38,38,0.15)', color: '#fca5a5' }}>
            {message}
          </div>
        )}
        <div style={{ flex: 1, minHeight: 0, padding: '8px 12px', display: 'flex', flexDirection: 'column', gap: '6px' }}>
          {!file ? (
            <div data-role="load-prompt" style={{ margin: 'auto', color: 'var(--text-muted)', fontSize: '13px' }}>
              {`Load a file to compare against the current ${channel} program`}
            </div>
          ) : mode === 'text' ? (
            diff
          ) : (
            <>
              <div style={{ height: '45%', display: 'flex', gap: '6px' }}>
                <PathPane label={file.name} text={file.text} lines={highlighted?.left ?? NO_SET} />
                <PathPane label={currentLabel} text={compared} lines={highlighted?.right ?? NO_SET} />
              </div>
              <div style={{ flex: 1, minHeight: 0 }}>{diff}</div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
