// The toolbar customisation dialog: the user ticks tools onto the toolbar on
// a working copy; only Apply stores it and hands it to the workspace.
import { useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { floatingCardStyle, floatingTitleStyle } from '../shortcuts/card-style';
import { useDragPosition } from '../../base/useDragPosition';
import {
  TOOLBAR_DEFAULTS,
  TOOLBAR_KEYS,
  TOOLBAR_LABEL_KEYS,
  storeToolbarConfig,
  type ToolbarConfig,
  type ToolbarKey,
} from './config';

const CYAN = '#00E5FF';
const CARD_WIDTH = 400;

// The columns stay as the defaults set them, whatever the current state.
const TOOLBAR_COLUMN = TOOLBAR_KEYS.filter((k) => TOOLBAR_DEFAULTS[k]);
const MISC_COLUMN = TOOLBAR_KEYS.filter((k) => !TOOLBAR_DEFAULTS[k]);

export interface ToolbarCustomizeDialogProps {
  config: ToolbarConfig;
  onChange(config: ToolbarConfig): void;
  onClose(): void;
}

const button = {
  padding: '4px 10px',
  background: 'transparent',
  color: 'var(--text-primary)',
  border: '1px solid var(--border)',
  borderRadius: '4px',
  cursor: 'pointer',
  fontSize: '12px',
};

export function ToolbarCustomizeDialog({ config, onChange, onClose }: ToolbarCustomizeDialogProps) {
  const { t } = useLang();
  const [draft, setDraft] = useState<ToolbarConfig>(() => ({ ...config }));
  const card = useDragPosition(() => ({ x: Math.max(0, window.innerWidth / 2 - CARD_WIDTH / 2), y: 100 }));

  const flip = (key: ToolbarKey) => setDraft((d) => ({ ...d, [key]: !d[key] }));
  const apply = () => {
    storeToolbarConfig(draft);
    onChange(draft);
    onClose();
  };

  const column = (heading: string | undefined, keys: readonly ToolbarKey[], role: string) => (
    <div data-column={role} style={{ flex: '1 1 0' }}>
      <div style={{ fontSize: '11px', fontWeight: 600, color: 'var(--text-muted)', marginBottom: '6px', textTransform: 'uppercase' }}>
        {heading}
      </div>
      {keys.map((key) => (
        <label key={key} data-tool={key} style={{ display: 'flex', alignItems: 'center', gap: '6px', padding: '2px 0', cursor: 'pointer' }}>
          <input type="checkbox" checked={draft[key]} onChange={() => flip(key)} style={{ accentColor: CYAN }} />
          <span>{t(TOOLBAR_LABEL_KEYS[key])}</span>
        </label>
      ))}
    </div>
  );

  return (
    <div
      role="dialog"
      aria-label={t('toolbarCustomizeTitle')}
      data-panel="toolbar-customize"
      style={floatingCardStyle(card.pos, CARD_WIDTH)}
    >
      <div
        {...card.titleProps}
        style={floatingTitleStyle(card.dragging)}
      >
        <span>{t('toolbarCustomizeTitle')}</span>
        <button type="button" data-action="close" onClick={onClose} style={button}>
          ✕
        </button>
      </div>
      <div style={{ padding: '10px 14px', overflowY: 'auto' }}>
        <div style={{ color: 'var(--text-secondary)', fontSize: '12px', marginBottom: '10px' }}>{t('toolbarCustomizeDesc')}</div>
        <div style={{ display: 'flex', gap: '24px' }}>
          {column(t('toolbarCustomizeCurrentToolbar'), TOOLBAR_COLUMN, 'toolbar')}
          {column(t('toolbarCustomizeMiscMenu'), MISC_COLUMN, 'misc')}
        </div>
        <div style={{ color: 'var(--text-muted)', fontSize: '11px', marginTop: '10px' }}>{t('toolbarCustomizeNote')}</div>
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', padding: '10px 14px', borderTop: '1px solid var(--border)' }}>
        <button type="button" data-action="reset" onClick={() => setDraft({ ...TOOLBAR_DEFAULTS })} style={button}>
          {t('toolbarCustomizeReset')}
        </button>
        <div style={{ display: 'flex', gap: '8px' }}>
          <button type="button" data-action="cancel" onClick={onClose} style={button}>
            {t('cancel')}
          </button>
          <button type="button" data-action="apply" onClick={apply} style={{ ...button, background: CYAN, color: '#000', border: 'none' }}>
            {t('apply')}
          </button>
        </div>
      </div>
    </div>
  );
}
