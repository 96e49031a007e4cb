// The changelog panel under the header: every release, newest first.
import { CHANGELOG } from './changelog';
import { HeaderPanel, cardBase, closeButtonStyle } from './HeaderPanel';

export function ChangelogDialog({ onClose }: { onClose(): void }) {
  return (
    <HeaderPanel
      name="changelog"
      onClose={onClose}
      backdrop="rgba(0,0,0,0.5)"
      cardStyle={{ ...cardBase, width: '320px', maxHeight: '80vh', right: '16px', top: '56px', display: 'flex', flexDirection: 'column' }}
    >
      <div style={{ display: 'flex', alignItems: 'center', padding: '10px 12px', borderBottom: '1px solid var(--border)' }}>
        <span style={{ flex: 1, fontWeight: 700 }}>📋 Changelog</span>
        <button type="button" class="app-panel-close" style={closeButtonStyle} onClick={onClose}>
          ✕
        </button>
      </div>
      <div data-changelog-list style={{ overflowY: 'auto', padding: '4px 12px 10px' }}>
        {CHANGELOG.map((entry, i) => (
          <div key={entry.version} data-changelog-entry={entry.version} style={{ padding: '8px 0', borderTop: i === 0 ? 'none' : '1px solid var(--border)' }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: '8px', marginBottom: '4px' }}>
              <span data-version-badge style={{ fontWeight: 700, color: 'var(--accent)', border: '1px solid var(--accent)', borderRadius: '4px', padding: '0 6px', fontSize: '11px' }}>
                {entry.version}
              </span>
              <span style={{ fontSize: '10px', fontFamily: 'monospace', color: 'var(--text-muted)' }}>{entry.date}</span>
            </div>
            {entry.changes.map((line) => (
              <div key={line} style={{ display: 'flex', gap: '6px', fontSize: '12px', color: 'var(--text-secondary)', lineHeight: 1.4 }}>
                <span style={{ color: 'var(--accent)' }}>·</span>
                <span>{line}</span>
              </div>
            ))}
          </div>
        ))}
      </div>
    </HeaderPanel>
  );
}
