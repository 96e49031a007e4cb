// A panel that moves while its title bar is dragged.
import { useState } from 'preact/hooks';

export function useDragPosition(start: () => { x: number; y: number }) {
  const [pos, setPos] = useState(start);
  const onTitleDown = (e: MouseEvent) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest('button')) return;
    e.preventDefault();
    const from = { x: e.clientX, y: e.clientY, left: pos.x, top: pos.y };
    const move = (ev: MouseEvent) => setPos({ x: from.left + ev.clientX - from.x, y: from.top + ev.clientY - from.y });
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  return { pos, onTitleDown };
}

export const plainButton = {
  background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '13px',
};

export const fieldStyle = {
  width: '100%', boxSizing: 'border-box' as const, padding: '4px 6px', background: 'var(--bg-primary)',
  color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '3px', fontSize: '12px',
};

export const buttonStyle = (primary = false) => ({
  padding: '4px 10px', borderRadius: '4px', fontSize: '12px', cursor: 'pointer',
  border: primary ? '1px solid #00E5FF' : '1px solid var(--border)',
  background: primary ? 'rgba(0,229,255,0.15)' : 'var(--bg-secondary)',
  color: primary ? '#00E5FF' : 'var(--text-primary)',
});

export const panelStyle = {
  position: 'fixed' as const, background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '6px',
  boxShadow: '0 8px 24px rgba(0,0,0,0.45)', fontSize: '12px', color: 'var(--text-primary)', display: 'flex',
  flexDirection: 'column' as const,
};

export const titleStyle = {
  display: 'flex', alignItems: 'center', gap: '6px', padding: '6px 8px', borderBottom: '1px solid var(--border)',
  cursor: 'move', userSelect: 'none' as const, fontWeight: 700,
};
