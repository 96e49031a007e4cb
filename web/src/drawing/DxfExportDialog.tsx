// The tool path export's options: layers split by tool, X written as a diameter.
import { useState } from 'preact/hooks';
import type { JSX } from 'preact';
import type { ToolpathDxfOptions } from '../core/drawing';
import { useLang, type TextKey } from '../i18n';

export interface DxfExportDialogProps {
  onExport(options: ToolpathDxfOptions): void;
  onClose(): void;
}

const button: JSX.CSSProperties = {
  background: 'var(--bg-secondary)', border: '1px solid var(--border)', borderRadius: '4px', color: 'var(--text-primary)',
  cursor: 'pointer', fontSize: '12px', padding: '4px 12px',
};

export function DxfExportDialog(props: DxfExportDialogProps) {
  const { t } = useLang();
  const text = t;
  const [splitByTool, setSplit] = useState(false);
  const [diameterMode, setDiameter] = useState(false);
  const row = (name: string, key: TextKey, on: boolean, toggle: () => void) => (
    <div
      data-option={name}
      onClick={toggle}
      style={{ display: 'flex', alignItems: 'center', gap: '8px', padding: '6px 0', cursor: 'pointer', fontSize: '12px' }}
    >
      <input type="checkbox" checked={on} onClick={(e) => e.stopPropagation()} onChange={toggle} />
      {text(key)}
    </div>
  );
  return (
    <div
      data-dialog="dxf-export-backdrop"
      onClick={(e) => e.target === e.currentTarget && props.onClose()}
      style={{ position: 'fixed', inset: 0, zIndex: 90, background: 'rgba(0,0,0,0.6)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
    >
      <div data-dialog="dxf-export" style={{ width: '340px', background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '8px', color: 'var(--text-primary)' }}>
        <div style={{ display: 'flex', alignItems: 'center', padding: '8px 12px', borderBottom: '1px solid var(--border)', fontWeight: 700 }}>
          <span style={{ flex: 1 }}>{text('exportDxf')}</span>
          <button type="button" data-action="close" onClick={props.onClose} style={{ background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '14px' }}>
            ✕
          </button>
        </div>
        <div style={{ padding: '8px 12px' }}>
          {row('splitByTool', 'dxfSplitByTool', splitByTool, () => setSplit((v) => !v))}
          {row('diameterMode', 'dxfDiameterMode', diameterMode, () => setDiameter((v) => !v))}
        </div>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '6px', padding: '8px 12px', borderTop: '1px solid var(--border)' }}>
          <button type="button" data-action="cancel" style={button} onClick={props.onClose}>
            {text('cancel')}
          </button>
          <button
            type="button"
            data-action="export"
            style={{ ...button, background: '#0891b2', borderColor: '#0891b2', color: '#fff', fontWeight: 700 }}
            onClick={() => {
              props.onClose();
              props.onExport({ splitByTool, diameterMode });
            }}
          >
            {text('exportDxfConfirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
