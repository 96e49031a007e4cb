// The look of the snippet library's floating panels and their fields.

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
