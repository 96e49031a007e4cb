// The macro variables panel: a floating box that lists the #n variables of
// the programs with their values, lets the user set or add values, take
// values from subprogram files and choose whether the channels share them,
// and shows the Siemens R parameters. The workspace holds the scope and the
// applied values; the panel only the texts being edited.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useDragPosition } from '../../base/useDragPosition';
import { extractMacroVars, type MacroExtract, type MacroScope } from '../../core/macro';
import { useLang } from '../../i18n';
import {
  addVariable, allNumbers, appliedValues, buildEditTexts, macroSources, rParameterNumbers, shownChannel, shownNumbers,
  sourceLabel, type EditTexts, type MacroChannel, type MacroFiles,
} from './model';

export interface MacroVariablesPanelProps {
  extractK1: MacroExtract;
  extractK2: MacroExtract;
  is2ch: boolean;
  scope: MacroScope;
  onScopeChange(scope: MacroScope): void;
  appliedVals: ReadonlyMap<number, number>;
  appliedValsK2: ReadonlyMap<number, number>;
  onApply(k1Values: Map<number, number>, k2Values: Map<number, number>): void;
  onClose(): void;
  rVarsK1?: Record<number, number> | null;
  rVarsK2?: Record<number, number> | null;
}

const K1_COLOR = '#00E5FF';
const K2_COLOR = '#FF6D00';
const PURPLE = '#c084fc';
const channelColor = (c: MacroChannel) => (c === 'k1' ? K1_COLOR : K2_COLOR);

export function MacroVariablesPanel(props: MacroVariablesPanelProps) {
  const { t } = useLang();
  const text = t;
  const { is2ch, scope, extractK1, extractK2 } = props;

  const { pos, titleProps } = useDragPosition({ x: 120, y: 80 });
  const [tab, setTab] = useState<MacroChannel>('k1');
  const [files, setFiles] = useState<MacroFiles>({ k1: null, k2: null });
  const [newNumber, setNewNumber] = useState('');
  const [newValue, setNewValue] = useState('');

  const sources = useMemo(() => macroSources(extractK1, extractK2, files, scope, is2ch), [extractK1, extractK2, files, scope, is2ch]);
  const numbers = useMemo(() => allNumbers(extractK1, extractK2, files), [extractK1, extractK2, files]);
  const build = (): [Map<number, string>, Map<number, string>] => [
    buildEditTexts(numbers, 'k1', props.appliedVals, sources),
    buildEditTexts(numbers, 'k2', props.appliedValsK2, sources),
  ];
  const [edits, setEdits] = useState<[EditTexts, EditTexts]>(build);

  // A new list of numbers starts the fields afresh (edits not applied are dropped).
  const numbersKey = numbers.join(',');
  const builtFor = useRef(numbersKey);
  useEffect(() => {
    if (builtFor.current === numbersKey) return;
    builtFor.current = numbersKey;
    setEdits(build());
  }, [numbersKey]);

  const shown = shownChannel(tab, scope, is2ch);
  const shownTexts = shown === 'k1' ? edits[0] : edits[1];
  const rows = shownNumbers(shown, scope, numbers, shownTexts, sources);

  const setField = (n: number, value: string) =>
    setEdits(([a, b]) => (shown === 'k1' ? [new Map(a).set(n, value), b] : [a, new Map(b).set(n, value)]));

  const add = () => {
    const next = addVariable(newNumber, newValue, edits[0], edits[1]);
    if (!next) return;
    setEdits([next.k1, next.k2]);
    setNewNumber('');
    setNewValue('');
  };

  const apply = () => {
    const v = appliedValues(edits[0], edits[1], scope);
    props.onApply(v.k1, v.k2);
  };

  const load = (channel: MacroChannel) => async (e: Event) => {
    const input = e.currentTarget as HTMLInputElement;
    const chosen = input.files?.[0];
    // Cleared so that choosing the same file again reads it again.
    input.value = '';
    if (!chosen) return;
    try {
      const result = extractMacroVars(await chosen.text());
      setFiles((f) => ({ ...f, [channel]: { result, fileName: chosen.name } }));
    } catch (err) {
      console.error('[macro] subprogram file not read:', err);
    }
  };

  const independent2ch = scope === 'independent' && is2ch;

  const chooser = (channel: MacroChannel, label: string | null) => {
    const loaded = files[channel];
    return (
      <div class="vq-macro-chooser" data-channel={channel} style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
        {label && <span style={{ color: channelColor(channel), fontWeight: 700, fontSize: '10px' }}>{label}</span>}
        <label style={{ ...buttonStyle, flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {loaded ? loaded.fileName : text('chooseFile')}
          <input type="file" style={{ display: 'none' }} onChange={load(channel)} />
        </label>
        {loaded && (
          <button type="button" data-action="remove-file" title="Remove" style={plainButton} onClick={() => setFiles((f) => ({ ...f, [channel]: null }))}>
            ×
          </button>
        )}
      </div>
    );
  };

  const label = (n: number) => {
    const l = sourceLabel(n, shown, sources);
    if (!l) return null;
    const color = l === 'fromSubprogram' ? PURPLE : l === 'fromComment' ? 'var(--yellow)' : 'var(--text-muted)';
    return (
      <span class="vq-macro-source" data-source={l} style={{ color, fontSize: '10px', whiteSpace: 'nowrap' }}>
        {text(l)}
      </span>
    );
  };

  const rNumbers = rParameterNumbers(props.rVarsK1 ?? null, props.rVarsK2 ?? null);

  return (
    <div
      class="vq-macro-panel"
      role="dialog"
      style={{
        position: 'fixed', left: `${pos.x}px`, top: `${pos.y}px`, width: '420px', zIndex: 70, userSelect: 'none',
        background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '6px',
        boxShadow: '0 8px 24px rgba(0,0,0,0.45)', fontSize: '12px', color: 'var(--text-primary)',
      }}
    >
      <div
        class="vq-macro-title"
        {...titleProps}
        style={{ display: 'flex', alignItems: 'center', padding: '5px 8px', borderBottom: '1px solid var(--border)', cursor: 'move' }}
      >
        <span style={{ flex: 1, fontWeight: 700, fontFamily: 'monospace' }}>{text('macroTitle')}</span>
        <button type="button" data-action="close" onClick={() => props.onClose()} style={{ ...plainButton, fontSize: '14px' }}>
          ×
        </button>
      </div>
      <div style={{ padding: '8px', display: 'flex', flexDirection: 'column', gap: '8px' }}>
        {is2ch && (
          <div class="vq-macro-scope" style={{ display: 'flex', flexDirection: 'column', gap: '2px' }}>
            <span style={sectionStyle}>{text('variableScope')}</span>
            {(['global', 'independent'] as const).map((s) => (
              <label key={s} style={{ display: 'flex', alignItems: 'center', gap: '4px', cursor: 'pointer' }}>
                <input type="radio" name="vq-macro-scope" value={s} checked={scope === s} onChange={() => props.onScopeChange(s)} />
                {text(s === 'global' ? 'globalScope' : 'independentScope')}
              </label>
            ))}
          </div>
        )}
        {independent2ch && (
          <div class="vq-macro-tabs" style={{ display: 'flex', gap: '4px' }}>
            {(['k1', 'k2'] as const).map((c) => (
              <button
                key={c}
                type="button"
                data-tab={c}
                aria-pressed={tab === c}
                onClick={() => setTab(c)}
                style={{
                  ...buttonStyle,
                  color: tab === c ? '#000' : channelColor(c),
                  background: tab === c ? channelColor(c) : 'transparent',
                  borderColor: channelColor(c),
                }}
              >
                {text(c === 'k1' ? 'k1Name' : 'k2Name')}
              </button>
            ))}
          </div>
        )}
        <div>
          <div style={sectionStyle}>{text('foundInProgram')}</div>
          <div class="vq-macro-rows" style={{ maxHeight: '14rem', overflowY: 'auto' }}>
            {numbers.length === 0 ? (
              <div style={{ fontStyle: 'italic', color: 'var(--text-muted)', padding: '4px 0' }}>{text('noMacroVars')}</div>
            ) : (
              rows.map((n) => {
                const value = shownTexts.get(n) ?? '';
                return (
                  <div key={n} class="vq-macro-row" data-number={n} style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '2px 0' }}>
                    <span style={{ fontFamily: 'monospace', minWidth: '44px' }}>{`#${n}`}</span>
                    <input
                      type="text"
                      value={value}
                      placeholder={text('undefined')}
                      spellcheck={false}
                      onInput={(e) => setField(n, (e.target as HTMLInputElement).value)}
                      style={{ ...fieldStyle, borderColor: value === '' ? 'var(--yellow)' : 'var(--border)' }}
                      class={value === '' ? 'vq-macro-empty' : undefined}
                    />
                    {label(n)}
                  </div>
                );
              })
            )}
          </div>
        </div>
        <div class="vq-macro-add">
          <div style={sectionStyle}>{text('addVariable')}</div>
          <div style={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
            <span style={{ fontFamily: 'monospace' }}>#</span>
            <input
              type="text"
              data-field="number"
              value={newNumber}
              placeholder={text('number')}
              onInput={(e) => setNewNumber((e.target as HTMLInputElement).value)}
              style={{ ...fieldStyle, flex: '0 0 70px' }}
            />
            <span>=</span>
            <input
              type="text"
              data-field="value"
              value={newValue}
              placeholder={text('value')}
              onInput={(e) => setNewValue((e.target as HTMLInputElement).value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') add();
              }}
              style={fieldStyle}
            />
            <button type="button" data-action="add" onClick={add} style={buttonStyle}>
              {text('addBtn')}
            </button>
          </div>
        </div>
        <div>
          <div style={sectionStyle}>{text('uploadSubprogram')}</div>
          {independent2ch ? (
            <div style={{ display: 'flex', flexDirection: 'column', gap: '4px' }}>
              {chooser('k1', 'CH1')}
              {chooser('k2', 'CH2')}
            </div>
          ) : (
            chooser('k1', null)
          )}
        </div>
        <div style={{ display: 'flex', gap: '6px' }}>
          <button type="button" data-action="apply" onClick={apply} style={{ ...buttonStyle, background: 'var(--accent)', color: '#fff', borderColor: 'var(--accent)' }}>
            {text('applyBtn')}
          </button>
          <button type="button" data-action="reset" onClick={() => setEdits(build())} style={buttonStyle}>
            {text('resetBtn')}
          </button>
        </div>
        {rNumbers.length > 0 && (
          <div class="vq-macro-r">
            <div style={{ display: 'flex', alignItems: 'center', gap: '6px', marginBottom: '4px' }}>
              <span style={{ fontSize: '9px', fontWeight: 700, padding: '1px 4px', borderRadius: '3px', background: 'var(--orange)', color: '#000' }}>840D</span>
              <span style={{ fontWeight: 700 }}>R-premenné (Siemens)</span>
            </div>
            <div style={{ maxHeight: '10rem', overflowY: 'auto', fontFamily: 'monospace' }}>
              {rNumbers.map((n) => (
                <div key={n} class="vq-macro-r-row" data-number={n} style={{ display: 'flex', gap: '10px', padding: '1px 0' }}>
                  <span style={{ color: 'var(--orange)', minWidth: '44px' }}>{`R${n}`}</span>
                  {props.rVarsK1 && n in props.rVarsK1 && (
                    <span data-channel="k1">{is2ch ? `${text('k1Name')} ${props.rVarsK1[n]}` : String(props.rVarsK1[n])}</span>
                  )}
                  {is2ch && props.rVarsK2 && n in props.rVarsK2 && <span data-channel="k2">{`${text('k2Name')} ${props.rVarsK2[n]}`}</span>}
                </div>
              ))}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

const sectionStyle: JSX.CSSProperties = { fontSize: '10px', fontWeight: 700, color: 'var(--text-secondary)', marginBottom: '3px', textTransform: 'uppercase' };

const plainButton: JSX.CSSProperties = { background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', padding: '0 4px' };

const buttonStyle: JSX.CSSProperties = {
  padding: '3px 8px', fontSize: '11px', borderRadius: '4px', border: '1px solid var(--border)',
  background: 'transparent', color: 'var(--text-primary)', cursor: 'pointer',
};

const fieldStyle: JSX.CSSProperties = {
  flex: 1, minWidth: 0, padding: '3px 6px', fontSize: '12px', fontFamily: 'monospace', userSelect: 'text',
  background: 'var(--bg-secondary)', color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '4px', outline: 'none',
};
