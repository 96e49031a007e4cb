// The toolpath view's right-click menu: measuring, the overlay panel, the
// turning cycle and, on a generated block, its regeneration.
import { useEffect, useRef } from 'preact/hooks';
import { useLang, type TextKey } from '../../i18n';
import { menuEntryStyle } from './styles';

export interface CanvasMenuProps {
  /** Position in window pixels. */
  x: number;
  y: number;
  onClose(): void;
  onMeasure?(): void;
  onToggleOverlay?(): void;
  onCam?(): void;
  /** Given only when the click hit a line inside a generated block. */
  onRegenerate?(): void;
}

export function CanvasMenu(props: CanvasMenuProps) {
  const { t } = useLang();
  const root = useRef<HTMLDivElement>(null);
  const { onClose } = props;

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (root.current && e.target instanceof Node && root.current.contains(e.target)) return;
      onClose();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [onClose]);

  const items: { id: string; icon: string; key: TextKey; run?: () => void }[] = [
    { id: 'measure', icon: '📐', key: 'measureMenuLabel', run: props.onMeasure },
    { id: 'dxf-overlay', icon: '📐', key: 'dxfOverlayMenuLabel', run: props.onToggleOverlay },
    { id: 'cam', icon: '⚙', key: 'camMenuLabel', run: props.onCam },
    { id: 'regenerate', icon: '🔁', key: 'regenerateToolpath', run: props.onRegenerate },
  ];
  const shown = items.filter((i) => i.run);
  if (shown.length === 0) return null;
  return (
    <div
      ref={root}
      data-menu="canvas"
      onContextMenu={(e) => e.preventDefault()}
      style={{
        position: 'fixed',
        left: props.x + 'px',
        top: props.y + 'px',
        zIndex: 80,
        minWidth: '160px',
        background: 'var(--bg-card)',
        border: '1px solid var(--border)',
        borderRadius: '6px',
        boxShadow: '0 8px 24px rgba(0,0,0,0.4)',
        padding: '4px 0',
      }}
    >
      {shown.map((item) => (
        <button
          type="button"
          key={item.id}
          data-entry={item.id}
          style={menuEntryStyle()}
          onClick={() => {
            onClose();
            item.run?.();
          }}
        >
          <span style={{ display: 'inline-block', width: '18px' }}>{item.icon}</span>
          {t(item.key)}
        </button>
      ))}
    </div>
  );
}
