// The floating overlay panel: per channel the drawing's name and size, its
// alignment (zero point, offsets, scale, diameter mode, mirrors), its layers
// and its removal, or the import button while the channel has none.
import { useEffect, useState } from 'preact/hooks';
import { useDragPosition } from '../base/useDragPosition';
import type { JSX } from 'preact';
import { aciToHex, dxfEntityCount, type DxfOverlay } from '../core/drawing';
import { fillPlaceholders, useLang } from '../i18n';
import { numberFieldAttrs } from '../base/number-field';
import { resetOverlay, toggledLayer, typedNumber, typedOffset, typedScale, type DxfChannel } from './state';

export const CHANNEL_COLORS: Record<DxfChannel, string> = { 1: '#00E5FF', 2: '#FF6D00' };

export interface DxfOverlayPanelProps {
  overlay1: DxfOverlay | null;
  overlay2: DxfOverlay | null;
  /** A changed overlay, or null to remove it. */
  onChange1(o: DxfOverlay | null): void;
  onChange2(o: DxfOverlay | null): void;
  zeroSetMode: DxfChannel | null;
  onZeroSetMode(mode: DxfChannel | null): void;
  onClose(): void;
  singleChannel: boolean;
  onImport(channel: DxfChannel): void;
  /** The last import error, shown in the strip under the body. */
  error?: string | null;
  onClearError?(): void;
}

const button: JSX.CSSProperties = {
  background: 'var(--bg-secondary)', border: '1px solid var(--border)', borderRadius: '4px', color: 'var(--text-primary)',
  cursor: 'pointer', fontSize: '11px', padding: '3px 8px',
};
const label: JSX.CSSProperties = { fontSize: '10px', fontWeight: 700, color: 'var(--text-muted)', textTransform: 'uppercase', margin: '8px 0 4px' };
const field: JSX.CSSProperties = {
  width: '100%', boxSizing: 'border-box', background: 'var(--bg-primary)', border: '1px solid var(--border)', borderRadius: '4px',
  color: 'var(--text-primary)', fontSize: '12px', padding: '3px 6px',
};

/** A number field that keeps what is typed while it does not read as the value. */
function NumberField(props: { value: number; name: string; onText(text: string): void }) {
  const [text, setText] = useState(String(props.value));
  useEffect(() => {
    if (typedNumber(text) !== props.value) setText(String(props.value));
  }, [props.value]);
  return (
    <input
      {...numberFieldAttrs(text)}
      data-field={props.name}
      value={text}
      style={field}
      onInput={(e) => {
        const v = (e.target as HTMLInputElement).value;
        setText(v);
        props.onText(v);
      }}
    />
  );
}

export function DxfOverlayPanel(props: DxfOverlayPanelProps) {
  const { t } = useLang();
  const text = t;
  const [tab, setTab] = useState<DxfChannel>(1);
  const { pos, titleProps } = useDragPosition({ x: 20, y: 80 });
  const ch: DxfChannel = props.singleChannel ? 1 : tab;
  const overlay = ch === 1 ? props.overlay1 : props.overlay2;
  const onChange = ch === 1 ? props.onChange1 : props.onChange2;
  const update = (patch: Partial<DxfOverlay>) => overlay && onChange({ ...overlay, ...patch });

  const tabButton = (c: DxfChannel) => {
    const has = !!(c === 1 ? props.overlay1 : props.overlay2);
    const on = ch === c;
    return (
      <button
        type="button"
        data-tab={`ch${c}`}
        data-on={on ? 'true' : 'false'}
        onClick={() => setTab(c)}
        style={{
          ...button, flex: 1, fontWeight: 700, color: on ? '#000' : CHANNEL_COLORS[c],
          background: on ? CHANNEL_COLORS[c] : 'var(--bg-secondary)', borderColor: CHANNEL_COLORS[c],
        }}
      >
        {`CH${c}`}
        {has && <span data-has-overlay style={{ marginLeft: '4px', color: on ? '#000' : CHANNEL_COLORS[c] }}>●</span>}
      </button>
    );
  };

  const remove = () => {
    if (!overlay) return;
    if (!window.confirm(fillPlaceholders(text('dxfOverlayRemoveConfirm'), { ch }))) return;
    onChange(null);
    if (props.zeroSetMode === ch) props.onZeroSetMode(null);
  };

  const body = () => {
    if (!overlay) {
      return (
        <div data-state="empty" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: '10px', padding: '18px 0' }}>
          <div style={{ color: 'var(--text-muted)', fontSize: '12px' }}>{fillPlaceholders(text('dxfOverlayEmptyState'), { ch })}</div>
          <button type="button" data-action="import" style={button} onClick={() => props.onImport(ch)}>
            {text('dxfOverlayImportBtn')}
          </button>
        </div>
      );
    }
    const n = dxfEntityCount(overlay.dxf);
    const zeroing = props.zeroSetMode === ch;
    const z = overlay.zeroPoint;
    const tableLayers = overlay.dxf.layers.map((l) => l.name);
    return (
      <div data-state="overlay">
        <div style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
          <div style={{ flex: 1, minWidth: 0 }}>
            <div data-info="filename" style={{ fontSize: '12px', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
              {'📄 ' + overlay.dxf.filename}
            </div>
            <div data-info="count" style={{ fontSize: '10px', color: 'var(--text-muted)' }}>
              {`${n} ${text(n === 1 ? 'camContourEntity' : 'camContourEntities')}`}
            </div>
          </div>
          <button type="button" data-action="replace" title={text('dxfOverlayReplaceTitle')} style={button} onClick={() => props.onImport(ch)}>
            {text('dxfOverlayReplace')}
          </button>
        </div>

        <div style={label}>{text('dxfOverlayAlignment')}</div>
        <div style={{ display: 'flex', gap: '6px' }}>
          <button
            type="button"
            data-action="zero"
            data-on={zeroing ? 'true' : 'false'}
            title={text('dxfOverlayZeroSetTitle')}
            style={{ ...button, flex: 1, ...(zeroing ? { background: '#22d3ee', color: '#000', borderColor: '#22d3ee' } : {}) }}
            onClick={() => props.onZeroSetMode(zeroing ? null : ch)}
          >
            {text(zeroing ? 'dxfOverlayClickCanvas' : 'dxfOverlaySetZero')}
          </button>
          <button type="button" data-action="reset" title={text('dxfOverlayResetTitle')} style={button} onClick={() => onChange(resetOverlay(overlay))}>
            {text('dxfOverlayResetBtn')}
          </button>
        </div>
        {(z.x !== 0 || z.y !== 0) && (
          <div data-info="zero" style={{ fontSize: '11px', color: 'var(--text-secondary)', marginTop: '4px' }}>
            {fillPlaceholders(text('dxfOverlayZeroLabel'), { x: z.x.toFixed(3), y: z.y.toFixed(3) })}
          </div>
        )}

        <div style={label}>{text('dxfOverlayOffsetMm')}</div>
        <div style={{ display: 'flex', gap: '6px' }}>
          <label style={{ flex: 1, fontSize: '10px' }}>
            {text('dxfOverlayZOffset')}
            <NumberField name="offsetZ" value={overlay.offsetZ} onText={(v) => update({ offsetZ: typedOffset(v) })} />
          </label>
          <label style={{ flex: 1, fontSize: '10px' }}>
            {text('dxfOverlayXOffset')}
            <NumberField name="offsetX" value={overlay.offsetX} onText={(v) => update({ offsetX: typedOffset(v) })} />
          </label>
        </div>

        <div style={label}>{text('dxfOverlayScale')}</div>
        <NumberField
          name="scale"
          value={overlay.scale}
          onText={(v) => {
            const s = typedScale(v);
            if (s !== null) update({ scale: s });
          }}
        />

        <label style={{ display: 'flex', alignItems: 'center', gap: '6px', fontSize: '11px', marginTop: '8px' }}>
          <input type="checkbox" data-field="diameterMode" checked={overlay.diameterMode} onChange={() => update({ diameterMode: !overlay.diameterMode })} />
          {text('dxfOverlayDiameterMode')}
        </label>
        <div style={{ fontSize: '10px', color: 'var(--text-muted)', marginLeft: '20px' }}>{text('dxfOverlayDiameterHint')}</div>

        <div style={label}>{text('dxfOverlayMirror')}</div>
        <div style={{ display: 'flex', gap: '12px', fontSize: '11px' }}>
          <label style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
            <input type="checkbox" data-field="mirrorZ" checked={overlay.mirrorZ} onChange={() => update({ mirrorZ: !overlay.mirrorZ })} />
            {text('dxfOverlayMirrorZ')}
          </label>
          <label style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
            <input type="checkbox" data-field="mirrorX" checked={overlay.mirrorX} onChange={() => update({ mirrorX: !overlay.mirrorX })} />
            {text('dxfOverlayMirrorX')}
          </label>
        </div>

        <div style={{ ...label, display: 'flex', alignItems: 'center', gap: '6px' }}>
          <span style={{ flex: 1 }}>{text('dxfOverlayLayers')}</span>
          <button type="button" data-action="layers-all" style={button} onClick={() => update({ visibleLayers: tableLayers })}>
            {text('dxfOverlayLayersAll')}
          </button>
          <button type="button" data-action="layers-none" style={button} onClick={() => update({ visibleLayers: [] })}>
            {text('dxfOverlayLayersNone')}
          </button>
        </div>
        <div style={{ maxHeight: '160px', overflowY: 'auto' }}>
          {overlay.dxf.layers.map((l, i) => (
            <label key={`${i}:${l.name}`} data-layer={l.name} style={{ display: 'flex', alignItems: 'center', gap: '6px', fontSize: '11px', padding: '1px 0' }}>
              <input
                type="checkbox"
                checked={overlay.visibleLayers.includes(l.name)}
                onChange={() => update({ visibleLayers: toggledLayer(overlay.visibleLayers, l.name) })}
              />
              <span style={{ width: '10px', height: '10px', borderRadius: '50%', background: aciToHex(l.aciColor), flexShrink: 0 }} />
              <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{l.name}</span>
            </label>
          ))}
        </div>

        <button type="button" data-action="remove" style={{ ...button, marginTop: '10px', width: '100%', color: '#f87171', borderColor: '#f87171' }} onClick={remove}>
          {text('dxfOverlayRemoveBtn')}
        </button>
      </div>
    );
  };

  return (
    <div
      class="vq-dxf-panel"
      data-panel="dxf-overlay"
      style={{
        position: 'fixed', left: `${pos.x}px`, top: `${pos.y}px`, width: '360px', maxHeight: '90vh', zIndex: 60,
        display: 'flex', flexDirection: 'column', background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '8px',
        boxShadow: '0 8px 24px rgba(0,0,0,0.4)', color: 'var(--text-primary)',
      }}
    >
      <div
        {...titleProps}
        style={{ display: 'flex', alignItems: 'center', padding: '8px 10px', borderBottom: '1px solid var(--border)', fontWeight: 700, cursor: 'move' }}
      >
        <span style={{ flex: 1 }}>{'📐 ' + text('dxfOverlayMenuLabel')}</span>
        <button type="button" data-action="close" onClick={props.onClose} style={{ background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '14px' }}>
          ✕
        </button>
      </div>
      {!props.singleChannel && (
        <div style={{ display: 'flex', gap: '6px', padding: '6px 10px' }}>
          {tabButton(1)}
          {tabButton(2)}
        </div>
      )}
      <div style={{ padding: '6px 10px 10px', overflowY: 'auto', minHeight: 0 }}>{body()}</div>
      {props.error && (
        <div data-info="error" role="alert" style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '6px 10px', background: 'rgba(220,38,38,0.9)', color: '#fff', fontSize: '11px', borderRadius: '0 0 8px 8px' }}>
          <span style={{ flex: 1 }}>{props.error}</span>
          <button type="button" data-action="clear-error" onClick={props.onClearError} style={{ background: 'transparent', border: 'none', color: '#fff', cursor: 'pointer' }}>
            ✕
          </button>
        </div>
      )}
    </div>
  );
}
