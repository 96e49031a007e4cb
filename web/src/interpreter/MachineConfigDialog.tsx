// The machine configuration dialog: the user edits a working copy of the
// configuration in use, with the built-in presets, the saved machines and a
// live sketch; only Confirm hands it back. It closes by its own buttons and
// Escape (like Cancel); a stray click on the backdrop never throws the edits
// away.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { supportsTwoChannels, systemPresets, type ChannelConfig, type MachineConfig, type MachinePreset, type SavedMachine } from '../core';
import { numberFieldAttrs } from '../base/number-field';
import { useEscapeClose } from '../frame/escape';
import { useLang } from '../i18n';
import {
  DIALECTS, applyRecord, chooseDialect, chooseMode, confirmedConfig, integerOr, machineNameOf, numberOr,
  previewConfig, rapidRateFromText, rapidRateText, setChannelField, setField, summaryLine, toolChangeSeconds, withinBounds,
} from './machineDialog';
import { MachineSketch } from './MachineSketch';
import { addSavedMachine, deleteSavedMachine, loadSavedMachines, renameSavedMachine } from './savedMachines';

export interface MachineConfigDialogProps {
  config: MachineConfig;
  onSave(config: MachineConfig): void;
  onClose(): void;
  isOptimizeMode?: boolean;
}

const ACCENT = '#00E5FF';
const NBSP3 = '\u00a0\u00a0\u00a0';

const buttonStyle = {
  padding: '4px 10px',
  background: 'transparent',
  color: 'var(--text-primary)',
  border: '1px solid var(--border)',
  borderRadius: '4px',
  cursor: 'pointer',
  fontSize: '12px',
};
const chipButton = { ...buttonStyle, padding: '2px 6px', fontSize: '11px' };
const sectionTitle = { fontSize: '11px', fontWeight: 700, color: 'var(--text-secondary)', margin: '10px 0 4px' };
const rowStyle = { display: 'flex', alignItems: 'center', gap: '8px', flexWrap: 'wrap' as const, fontSize: '12px' };
const fieldStyle = {
  width: '80px',
  padding: '2px 4px',
  background: 'var(--bg-primary)',
  color: 'var(--text-primary)',
  border: '1px solid var(--border)',
  borderRadius: '3px',
  fontSize: '12px',
};
const unitStyle = { fontSize: '11px', color: 'var(--text-muted)' };

/**
 * A number field that keeps what the user typed (an empty field, "0.") while
 * the configuration holds the value read from it; it follows the value when
 * something else changes it.
 */
function NumberField(props: {
  value: number;
  read(text: string): number;
  onValue(value: number): void;
  min?: number;
  max?: number;
  name: string;
  width?: string;
}) {
  const [text, setText] = useState(String(props.value));
  useEffect(() => {
    if (props.read(text) !== props.value) setText(String(props.value));
  }, [props.value]);
  return (
    <input
      {...numberFieldAttrs(text)}
      data-field={props.name}
      value={text}
      style={props.width ? { ...fieldStyle, width: props.width } : fieldStyle}
      onInput={(e) => {
        const v = e.currentTarget.value;
        setText(v);
        props.onValue(props.read(v));
      }}
      onBlur={(e) => {
        // Leaving the field keeps the value within the bounds it shows.
        const read = props.read(e.currentTarget.value);
        const v = withinBounds(read, props.min, props.max);
        if (v !== read) {
          setText(String(v));
          props.onValue(v);
        }
      }}
    />
  );
}

function FocusedInput(props: JSX.InputHTMLAttributes<HTMLInputElement> & { "data-field"?: string }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => ref.current?.focus(), []);
  return <input ref={ref} type="text" {...props} />;
}

function Radio<V extends string | number>(props: {
  group: string;
  value: V;
  current: V;
  label: ComponentChildren;
  onPick(v: V): void;
  disabled?: boolean;
  title?: string;
}) {
  return (
    <label
      data-radio={`${props.group}:${props.value}`}
      title={props.title}
      style={{ display: 'inline-flex', alignItems: 'center', gap: '4px', cursor: props.disabled ? 'not-allowed' : 'pointer', opacity: props.disabled ? 0.4 : 1 }}
    >
      <input
        type="radio"
        name={props.group}
        checked={props.current === props.value}
        disabled={props.disabled}
        onChange={() => props.onPick(props.value)}
        style={{ accentColor: ACCENT }}
      />
      {props.label}
    </label>
  );
}

export function MachineConfigDialog({ config, onSave, onClose, isOptimizeMode = false }: MachineConfigDialogProps) {
  const { t, lookup } = useLang();
  const tx = t;
  const presets = useMemo<MachinePreset[]>(() => systemPresets(), []);

  const [working, setWorking] = useState<MachineConfig>(config);
  const [saved, setSaved] = useState<SavedMachine[]>(() => loadSavedMachines());
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [newName, setNewName] = useState('');
  const [naming, setNaming] = useState(false);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [renameText, setRenameText] = useState('');
  const [deleteId, setDeleteId] = useState<string | null>(null);
  const [rapidText, setRapidText] = useState(() => rapidRateText(config));
  // Escape in the naming or renaming field only leaves that field.
  useEscapeClose(onClose, () => naming || renamingId !== null);

  const edit = (f: (c: MachineConfig) => MachineConfig) => setWorking((c) => f(c));
  const setK = <K extends keyof ChannelConfig>(ch: 'k1' | 'k2', key: K, v: ChannelConfig[K]) =>
    edit((c) => setChannelField(c, ch, key, v));
  const apply = (record: MachineConfig, id: string) => {
    const s = applyRecord(record, id);
    setWorking(s.working);
    setSelectedId(s.selectedId);
    setRapidText(s.rapidText);
  };
  const commitRapid = (text: string) => {
    const v = rapidRateFromText(text);
    setRapidText(String(v));
    edit((c) => setField(c, 'rapidFeedRate', v));
  };

  // Enter passes the field's own text: typed characters whose render has not
  // run yet are not lost from the name.
  const saveMachine = (text: string = newName) => {
    const name = machineNameOf(text);
    if (name === null) return;
    const m = addSavedMachine(name, working);
    setSaved(loadSavedMachines());
    setSelectedId(m.id);
    setNewName('');
    setNaming(false);
  };
  const rename = (id: string, text: string = renameText) => {
    const name = machineNameOf(text);
    if (name === null) return;
    renameSavedMachine(id, name);
    setSaved(loadSavedMachines());
    setRenamingId(null);
    setRenameText('');
  };
  const remove = (id: string) => {
    deleteSavedMachine(id);
    setSaved(loadSavedMachines());
    if (selectedId === id) setSelectedId(null);
    setDeleteId(null);
  };
  const confirm = () => {
    onSave(confirmedConfig(working, isOptimizeMode));
    onClose();
  };

  const dialect = working.cncDialect ?? 'fanuc';
  const twoAllowed = supportsTwoChannels(dialect);
  const two = working.mode === '2-channel';
  const siemens = dialect === 'siemens';
  const preview = previewConfig(working, isOptimizeMode);

  const axisRadios = (ch: 'k1' | 'k2') => (
    <>
      <div style={rowStyle}>
        <span style={{ width: '48px' }}>{tx('xAxis')}</span>
        <Radio group={`${ch}-x`} value="top-down" current={working[ch].xDirection} label={tx('topDown')} onPick={(v) => setK(ch, 'xDirection', v)} />
        <Radio group={`${ch}-x`} value="bottom-up" current={working[ch].xDirection} label={tx('bottomUp')} onPick={(v) => setK(ch, 'xDirection', v)} />
      </div>
      <div style={rowStyle}>
        <span style={{ width: '48px' }}>{tx('zAxis')}</span>
        <Radio group={`${ch}-z`} value="normal" current={working[ch].zDirection} label={tx('normal')} onPick={(v) => setK(ch, 'zDirection', v)} />
        <Radio group={`${ch}-z`} value="mirrored" current={working[ch].zDirection} label={tx('mirrored')} onPick={(v) => setK(ch, 'zDirection', v)} />
      </div>
    </>
  );

  const dialectSection = (
    <>
      <div style={sectionTitle}>{tx('cncSystem')}</div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: '2px', fontSize: '12px' }}>
        {DIALECTS.map((d) => (
          <Radio key={d.id} group="dialect" value={d.id as string} current={dialect} label={tx(d.key)} onPick={(v) => edit((c) => chooseDialect(c, v, isOptimizeMode))} />
        ))}
      </div>
      {dialect === 'mitsubishi' && (
        <div style={{ ...rowStyle, marginTop: '4px', paddingLeft: '16px' }}>
          <span>{tx('mitsubishiListLabel')}</span>
          {([3, 2] as const).map((n) => (
            <Radio key={n} group="mitsubishi-list" value={n} current={working.mitsubishiGCodeList ?? 3} label={tx(`mitsubishiList${n}`)} onPick={(v) => edit((c) => setField(c, 'mitsubishiGCodeList', v))} />
          ))}
        </div>
      )}
    </>
  );

  const optimizeSection = (
    <>
      <div style={{ marginTop: '10px', padding: '8px', border: '1px solid rgba(251,146,60,0.4)', background: 'rgba(251,146,60,0.1)', borderRadius: '4px', fontSize: '11px' }}>
        <div style={{ fontWeight: 700, color: '#fdba74' }}>{tx('mcOptimizeModeActive')}</div>
        <div style={{ color: 'var(--text-secondary)' }}>{tx('mcOptimizeModeDesc')}</div>
      </div>
      <div style={sectionTitle}>{tx('mcPathSpacing')}</div>
      <div style={rowStyle}>
        <NumberField name="zOffset" value={working.k2.zOffset ?? 0} read={(s) => numberOr(s, 0)} onValue={(v) => setK('k2', 'zOffset', v)} min={0} />
        <span style={unitStyle}>mm (Z)</span>
      </div>
      <div style={{ ...unitStyle, marginTop: '4px' }}>
        Shifts the Optimized path along Z so the two run side-by-side. The paths are already mirrored across the centreline; increase this to separate them further.
      </div>
    </>
  );

  const refOn = !!working.useRefPoints;
  const toolTimeOn = !!working.toolChangeTimeEnabled;
  const settingsSection = (
    <>
      <div style={sectionTitle}>{tx('simulationMode')}</div>
      <div style={rowStyle}>
        <Radio group="mode" value="1-channel" current={working.mode} label={tx('oneChannel')} onPick={(v) => edit((c) => chooseMode(c, v))} />
        <Radio
          group="mode"
          value="2-channel"
          current={working.mode}
          label={twoAllowed ? tx('twoChannel') : `${tx('twoChannel')} 🔒`}
          disabled={!twoAllowed}
          title={twoAllowed ? undefined : tx('singleChannelDialect')}
          onPick={(v) => edit((c) => chooseMode(c, v))}
        />
      </div>
      {!twoAllowed && <div style={{ ...unitStyle, fontStyle: 'italic' }}>{tx('singleChannelDialect')}</div>}

      <div style={sectionTitle}>{tx('channel1')}</div>
      {axisRadios('k1')}
      {two && (
        <>
          <div style={sectionTitle}>{tx('channel2')}</div>
          {axisRadios('k2')}
          <div style={rowStyle}>
            <span>{tx('zOffsetK2')}</span>
            <NumberField name="zOffset" value={working.k2.zOffset ?? 0} read={(s) => numberOr(s, 0)} onValue={(v) => setK('k2', 'zOffset', v)} min={0} />
            <span style={unitStyle}>mm</span>
          </div>
          {siemens ? (
            <div data-box="siemens-sync" style={{ marginTop: '8px', padding: '6px 8px', border: '1px solid var(--border)', borderRadius: '4px', fontSize: '11px' }}>
              <div style={{ fontWeight: 700 }}>Siemens sync</div>
              <div style={{ fontFamily: 'monospace' }}>WAITM(n, 1, 2)</div>
              <div style={{ color: 'var(--text-secondary)' }}>{tx('siemensBarrierDesc')}</div>
              <div style={{ fontFamily: 'monospace', color: 'var(--text-muted)' }}>{`K1: WAITM(1,1,2)${NBSP3}K2: WAITM(1,1,2)`}</div>
            </div>
          ) : (
            <div style={{ ...rowStyle, marginTop: '6px' }}>
              <span>{tx('syncCodes')}</span>
              <span>M</span>
              <NumberField name="syncMin" value={working.syncRange.min} read={(s) => integerOr(s, 100)} onValue={(v) => edit((c) => setField(c, 'syncRange', { ...c.syncRange, min: v }))} min={0} max={999} width="56px" />
              <span>–M</span>
              <NumberField name="syncMax" value={working.syncRange.max} read={(s) => integerOr(s, 199)} onValue={(v) => edit((c) => setField(c, 'syncRange', { ...c.syncRange, max: v }))} min={0} max={999} width="56px" />
            </div>
          )}
        </>
      )}

      {!siemens && (
        <>
          <label style={{ ...rowStyle, marginTop: '10px', cursor: 'pointer' }}>
            <input type="checkbox" data-field="useRefPoints" checked={refOn} onChange={(e) => edit((c) => setField(c, 'useRefPoints', e.currentTarget.checked))} style={{ accentColor: ACCENT }} />
            {tx('useRefPoints')}
          </label>
          {/* Kept in the page while closed so the height animates both ways; hidden, its fields take no focus. */}
          <div style={{ maxHeight: refOn ? '200px' : '0', opacity: refOn ? 1 : 0, visibility: refOn ? 'visible' : 'hidden', overflow: 'hidden', transition: 'max-height 0.25s, opacity 0.2s, visibility 0.25s', paddingLeft: '16px' }}>
            <div style={sectionTitle}>{tx('refPosition')}</div>
            <div style={rowStyle}>
              <span>X ref</span>
              <NumberField name="refX" value={working.refX ?? 550} read={(s) => numberOr(s, 0)} onValue={(v) => edit((c) => setField(c, 'refX', v))} />
              <span style={unitStyle}>mm</span>
            </div>
            <div style={rowStyle}>
              <span>Z ref</span>
              <NumberField name="refZ" value={working.refZ ?? 500} read={(s) => numberOr(s, 0)} onValue={(v) => edit((c) => setField(c, 'refZ', v))} />
              <span style={unitStyle}>mm</span>
            </div>
            <div style={sectionTitle}>{tx('refAxisOrder')}</div>
            <div style={rowStyle}>
              <Radio group="ref-order" value="simultaneous" current={working.refReturnOrder ?? 'simultaneous'} label={tx('simultaneously')} onPick={(v) => edit((c) => setField(c, 'refReturnOrder', v))} />
              <Radio group="ref-order" value="x-first" current={working.refReturnOrder ?? 'simultaneous'} label={tx('xFirst')} onPick={(v) => edit((c) => setField(c, 'refReturnOrder', v))} />
              <Radio group="ref-order" value="z-first" current={working.refReturnOrder ?? 'simultaneous'} label={tx('zFirst')} onPick={(v) => edit((c) => setField(c, 'refReturnOrder', v))} />
            </div>
          </div>
        </>
      )}

      <label style={{ ...rowStyle, marginTop: '10px', cursor: 'pointer' }}>
        <input type="checkbox" data-field="toolChangeTimeEnabled" checked={toolTimeOn} onChange={(e) => edit((c) => setField(c, 'toolChangeTimeEnabled', e.currentTarget.checked))} style={{ accentColor: ACCENT }} />
        {tx('simulateToolChangeTime')}
      </label>
      <div style={{ maxHeight: toolTimeOn ? '60px' : '0', opacity: toolTimeOn ? 1 : 0, visibility: toolTimeOn ? 'visible' : 'hidden', overflow: 'hidden', transition: 'max-height 0.25s, opacity 0.2s, visibility 0.25s', paddingLeft: '16px' }}>
        <div style={{ ...rowStyle, marginTop: '4px' }}>
          <span>{tx('toolChangeDuration')}</span>
          <NumberField name="toolChangeTimeSeconds" value={working.toolChangeTimeSeconds ?? 3} read={toolChangeSeconds} onValue={(v) => edit((c) => setField(c, 'toolChangeTimeSeconds', v))} min={0} />
          <span style={unitStyle}>s</span>
        </div>
      </div>

      <label style={{ ...rowStyle, marginTop: '10px', cursor: 'pointer' }}>
        <input type="checkbox" data-field="enableGoto" checked={!!working.enableGoto} onChange={(e) => edit((c) => setField(c, 'enableGoto', e.currentTarget.checked))} style={{ accentColor: ACCENT }} />
        {tx('enableGotoJumps')}
      </label>
      <div style={{ ...unitStyle, paddingLeft: '20px' }}>{tx('enableGotoJumpsHint')}</div>

      <div style={sectionTitle}>{tx('rapidFeedRateLabel')}</div>
      <div style={rowStyle}>
        <input
          {...numberFieldAttrs(rapidText)}
          data-field="rapidFeedRate"
          value={rapidText}
          style={fieldStyle}
          onInput={(e) => setRapidText(e.currentTarget.value)}
          onBlur={(e) => commitRapid(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') e.currentTarget.blur();
          }}
        />
        <span style={unitStyle}>{tx('rapidFeedRateUnit')}</span>
      </div>
    </>
  );

  const chip = (m: SavedMachine) => {
    const selected = selectedId === m.id;
    if (renamingId === m.id) {
      return (
        <div key={m.id} data-machine={m.id} data-state="renaming" style={{ ...rowStyle, gap: '4px' }}>
          <FocusedInput
            data-field="rename"
            value={renameText}
            style={{ ...fieldStyle, width: '140px' }}
            onInput={(e) => setRenameText(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') rename(m.id, e.currentTarget.value);
              else if (e.key === 'Escape') setRenamingId(null);
            }}
          />
          <button type="button" data-action="rename-ok" style={chipButton} onClick={() => rename(m.id)}>✓</button>
          <button type="button" data-action="rename-cancel" style={chipButton} onClick={() => setRenamingId(null)}>✕</button>
        </div>
      );
    }
    if (deleteId === m.id) {
      return (
        <div key={m.id} data-machine={m.id} data-state="delete" style={{ ...rowStyle, gap: '4px' }}>
          <span>{`${tx('deleteConfirm')} ${m.name}?`}</span>
          <button type="button" data-action="delete-yes" style={{ ...chipButton, color: '#f87171' }} onClick={() => remove(m.id)}>{tx('yes')}</button>
          <button type="button" data-action="delete-no" style={chipButton} onClick={() => setDeleteId(null)}>{tx('no')}</button>
        </div>
      );
    }
    return (
      <div
        key={m.id}
        data-machine={m.id}
        data-selected={selected ? 'true' : 'false'}
        style={{ display: 'inline-flex', alignItems: 'center', gap: '2px', border: `1px solid ${selected ? ACCENT : 'var(--border)'}`, borderRadius: '12px', padding: '1px 4px', background: selected ? `${ACCENT}20` : 'transparent' }}
      >
        <button type="button" data-action="apply-machine" style={{ ...chipButton, border: 'none', color: selected ? ACCENT : 'var(--text-primary)' }} onClick={() => apply(m.config, m.id)}>
          {m.name}
        </button>
        <button type="button" data-action="rename" style={{ ...chipButton, border: 'none' }} onClick={() => { setRenamingId(m.id); setRenameText(m.name); }}>✎</button>
        <button type="button" data-action="delete" style={{ ...chipButton, border: 'none' }} onClick={() => setDeleteId(m.id)}>✕</button>
      </div>
    );
  };

  const machinesSection = (
    <>
      <div style={sectionTitle}>{tx('myMachines')}</div>
      {saved.length === 0 ? (
        <div style={{ ...unitStyle, fontStyle: 'italic' }}>{tx('noSavedMachines')}</div>
      ) : (
        <div data-list="machines" style={{ display: 'flex', flexWrap: 'wrap', gap: '4px' }}>{saved.map(chip)}</div>
      )}
      <div style={{ marginTop: '8px' }}>
        {naming ? (
          <div style={{ ...rowStyle, gap: '4px' }}>
            <FocusedInput
              data-field="machineName"
              value={newName}
              placeholder={tx('machineName')}
              style={{ ...fieldStyle, width: '150px' }}
              onInput={(e) => setNewName(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') saveMachine(e.currentTarget.value);
                else if (e.key === 'Escape') setNaming(false);
              }}
            />
            <button type="button" data-action="save-machine" style={chipButton} onClick={() => saveMachine()}>{tx('save')}</button>
            <button type="button" data-action="naming-cancel" style={chipButton} onClick={() => setNaming(false)}>{tx('cancel')}</button>
          </div>
        ) : (
          <button type="button" data-action="save-this" style={chipButton} onClick={() => setNaming(true)}>{tx('saveThis')}</button>
        )}
      </div>
    </>
  );

  return (
    <div
      data-backdrop="machine-config"
      style={{ position: 'fixed', inset: 0, background: 'rgba(0,0,0,0.75)', display: 'flex', alignItems: 'center', justifyContent: 'center', zIndex: 300 }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={tx('machineConfig')}
        data-panel="machine-config"
        style={{ width: '100%', maxWidth: '48rem', maxHeight: '90vh', display: 'flex', flexDirection: 'column', background: 'var(--bg-card)', color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '8px', boxShadow: '0 12px 40px rgba(0,0,0,0.5)', fontSize: '12px' }}
      >
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '10px 14px', borderBottom: '1px solid var(--border)', fontWeight: 700 }}>
          <span>{tx('machineConfig').toUpperCase()}</span>
          <button type="button" data-action="close" onClick={onClose} style={{ ...buttonStyle, border: 'none', fontSize: '16px' }}>×</button>
        </div>
        {!isOptimizeMode && (
          <div data-row="presets" style={{ display: 'flex', alignItems: 'center', gap: '6px', flexWrap: 'wrap', padding: '8px 14px', borderBottom: '1px solid var(--border)' }}>
            <span style={{ fontSize: '11px', color: 'var(--text-secondary)' }}>{tx('systemPresets')}</span>
            {presets.map((p) => {
              const on = selectedId === p.id;
              return (
                <button
                  type="button"
                  key={p.id}
                  data-preset={p.id}
                  data-selected={on ? 'true' : 'false'}
                  title={p.description}
                  onClick={() => apply(p.config, p.id)}
                  style={{ ...chipButton, borderColor: on ? ACCENT : 'var(--border)', color: on ? ACCENT : 'var(--text-primary)', background: on ? `${ACCENT}20` : 'transparent' }}
                >
                  {lookup(`preset_${p.id}`) || p.name}
                </button>
              );
            })}
          </div>
        )}
        <div style={{ display: 'flex', gap: '16px', padding: '4px 14px 10px', minHeight: 0, flex: 1 }}>
          <div style={{ width: '16rem', flexShrink: 0, overflowY: 'auto' }}>
            {dialectSection}
            {isOptimizeMode ? optimizeSection : settingsSection}
          </div>
          <div style={{ flex: 1, minWidth: 0, overflowY: 'auto' }}>
            <div style={sectionTitle}>{tx('previewLive')}</div>
            <MachineSketch config={preview} k1Label={tx('k1Name')} k2Label={tx('k2Name')} />
            <div data-summary style={{ fontFamily: 'monospace', fontSize: '11px', marginTop: '6px', color: 'var(--text-secondary)', whiteSpace: 'pre-wrap' }}>
              {summaryLine(preview, t)}
            </div>
            {!isOptimizeMode && machinesSection}
          </div>
        </div>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '8px', padding: '10px 14px', borderTop: '1px solid var(--border)' }}>
          <button type="button" data-action="cancel" onClick={onClose} style={buttonStyle}>{tx('cancel')}</button>
          <button type="button" data-action="confirm" onClick={confirm} style={{ ...buttonStyle, background: ACCENT, color: '#000', border: 'none', fontWeight: 700 }}>
            {tx('confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
