// The import dialog: coordinate mode, scale factor and the layers to show of
// a drawing just read, before it becomes a channel's overlay.
import { useEffect, useState } from 'preact/hooks';
import { useDragPosition } from '../base/useDragPosition';
import type { JSX } from 'preact';
import { aciToHex, type DxfLayer } from '../core/drawing';
import { numberFieldAttrs } from '../base/number-field';
import { useLang, type TextKey } from '../i18n';
import { CHANNEL_COLORS } from './DxfOverlayPanel';
import { importScale, toggledLayer, type DxfChannel } from './state';

export interface DxfImportChoice {
  scale: number;
  diameterMode: boolean;
  visibleLayers: string[];
}

export interface DxfImportDialogProps {
  filename: string;
  layers: readonly DxfLayer[];
  channel: DxfChannel;
  onConfirm(choice: DxfImportChoice): void;
  onCancel(): void;
}

const button: JSX.CSSProperties = {
  background: 'var(--bg-secondary)', border: '1px solid var(--border)', borderRadius: '4px', color: 'var(--text-primary)',
  cursor: 'pointer', fontSize: '11px', padding: '4px 10px',
};

export function DxfImportDialog(props: DxfImportDialogProps) {
  const { t } = useLang();
  const text = t;
  const [diameter, setDiameter] = useState(false);
  const [scaleText, setScaleText] = useState('1');
  const [visible, setVisible] = useState<string[]>(() => props.layers.map((l) => l.name));
  const { pos, titleProps } = useDragPosition(() => ({ x: Math.max(0, window.innerWidth / 2 - 220), y: 120 }));
  const { onCancel } = props;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onCancel]);

  const mode = (on: boolean, key: TextKey, hint: TextKey, name: string, pick: () => void) => (
    <button
      type="button"
      data-mode={name}
      data-on={on ? 'true' : 'false'}
      onClick={pick}
      style={{ ...button, flex: 1, textAlign: 'left', ...(on ? { borderColor: '#22d3ee', background: 'rgba(34,211,238,0.15)' } : {}) }}
    >
      <div style={{ fontWeight: 700 }}>{text(key)}</div>
      <div style={{ fontSize: '10px', color: 'var(--text-muted)' }}>{text(hint)}</div>
    </button>
  );

  return (
    <div
      class="vq-dxf-import"
      data-dialog="dxf-import"
      style={{
        position: 'fixed', left: `${pos.x}px`, top: `${pos.y}px`, width: '400px', maxHeight: '80vh', zIndex: 70,
        display: 'flex', flexDirection: 'column', background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '8px',
        boxShadow: '0 8px 24px rgba(0,0,0,0.5)', color: 'var(--text-primary)',
      }}
    >
      <div {...titleProps} style={{ padding: '8px 10px', borderBottom: '1px solid var(--border)', cursor: 'move' }}>
        <div style={{ display: 'flex', alignItems: 'center' }}>
          <span style={{ flex: 1, fontWeight: 700 }}>{text('dxfImportTitle')}</span>
          <button type="button" data-action="close" onClick={onCancel} style={{ background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '14px' }}>
            ✕
          </button>
        </div>
        <div data-info="target" style={{ fontSize: '11px', color: 'var(--text-secondary)' }}>
          {props.filename} → <span style={{ color: CHANNEL_COLORS[props.channel], fontWeight: 700 }}>{`CH${props.channel}`}</span>
        </div>
      </div>
      <div style={{ padding: '8px 10px', overflowY: 'auto', minHeight: 0, display: 'flex', flexDirection: 'column', gap: '8px' }}>
        <div style={{ fontSize: '10px', fontWeight: 700, color: 'var(--text-muted)', textTransform: 'uppercase' }}>{text('dxfImportCoordMode')}</div>
        <div style={{ display: 'flex', gap: '6px' }}>
          {mode(!diameter, 'dxfImportRadius', 'dxfImportRadiusHint', 'radius', () => setDiameter(false))}
          {mode(diameter, 'dxfImportDiameter', 'dxfImportDiameterHint', 'diameter', () => setDiameter(true))}
        </div>
        <label style={{ fontSize: '10px', fontWeight: 700, color: 'var(--text-muted)', textTransform: 'uppercase' }}>
          {text('dxfImportScaleFactor')}
          <input
            {...numberFieldAttrs(scaleText)}
            data-field="scale"
            value={scaleText}
            onInput={(e) => setScaleText((e.target as HTMLInputElement).value)}
            style={{ display: 'block', width: '100%', boxSizing: 'border-box', marginTop: '4px', background: 'var(--bg-primary)', border: '1px solid var(--border)', borderRadius: '4px', color: 'var(--text-primary)', fontSize: '12px', padding: '3px 6px' }}
          />
        </label>
        <div style={{ fontSize: '10px', color: 'var(--text-muted)' }}>{text('dxfImportScaleHint')}</div>
        <div style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
          <span style={{ flex: 1, fontSize: '10px', fontWeight: 700, color: 'var(--text-muted)', textTransform: 'uppercase' }}>{text('dxfOverlayLayers')}</span>
          <button type="button" data-action="layers-all" style={button} onClick={() => setVisible(props.layers.map((l) => l.name))}>
            {text('dxfOverlayLayersAll')}
          </button>
          <button type="button" data-action="layers-none" style={button} onClick={() => setVisible([])}>
            {text('dxfOverlayLayersNone')}
          </button>
        </div>
        <div style={{ maxHeight: '200px', overflowY: 'auto' }}>
          {props.layers.map((l, i) => (
            <label key={`${i}:${l.name}`} data-layer={l.name} style={{ display: 'flex', alignItems: 'center', gap: '6px', fontSize: '11px', padding: '1px 0' }}>
              <input type="checkbox" checked={visible.includes(l.name)} onChange={() => setVisible((v) => toggledLayer(v, l.name))} />
              <span style={{ width: '10px', height: '10px', borderRadius: '50%', background: aciToHex(l.aciColor), flexShrink: 0 }} />
              <span style={{ flex: 1, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{l.name}</span>
              <span data-info="aci" style={{ color: 'var(--text-muted)', fontSize: '10px' }}>{`ACI ${l.aciColor}`}</span>
            </label>
          ))}
        </div>
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '6px', padding: '8px 10px', borderTop: '1px solid var(--border)' }}>
        <button type="button" data-action="cancel" style={button} onClick={onCancel}>
          {text('cancel')}
        </button>
        <button
          type="button"
          data-action="confirm"
          style={{ ...button, background: '#0891b2', borderColor: '#0891b2', color: '#fff', fontWeight: 700 }}
          onClick={() => props.onConfirm({ scale: importScale(scaleText), diameterMode: diameter, visibleLayers: visible })}
        >
          {text('dxfImportConfirmBtn')}
        </button>
      </div>
    </div>
  );
}
