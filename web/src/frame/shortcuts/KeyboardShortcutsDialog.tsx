// The shortcut editor: one row per action, a click on a chord field records
// the next key combination; system chords are refused with a warning and a
// chord held by another action asks before it moves.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useShortcuts } from './ShortcutProvider';
import { SHORTCUT_ACTIONS, SHORTCUT_GROUPS, displayChord, type ShortcutAction } from './model';
import { recordKey } from './recording';
import { floatingCardStyle, floatingTitleStyle } from './card-style';
import { useDragPosition } from '../../base/useDragPosition';

const CYAN = '#00E5FF';
const WARNING_MS = 3000;
const CARD_WIDTH = 540;

interface Conflict {
  chord: string;
  recording: ShortcutAction;
  other: ShortcutAction;
}

const PULSE_CSS = '@keyframes vq-shortcut-pulse{0%,100%{box-shadow:0 0 0 0 rgba(0,229,255,.6)}50%{box-shadow:0 0 0 3px rgba(0,229,255,0)}}';

export function KeyboardShortcutsDialog({ onClose }: { onClose(): void }) {
  const { shortcuts, setShortcut, resetOne, resetAll } = useShortcuts();
  const card = useDragPosition(() => ({ x: Math.max(0, window.innerWidth / 2 - 280), y: 60 }));
  const [recordingId, setRecordingId] = useState<string | null>(null);
  const [warning, setWarning] = useState<string | null>(null);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const latest = useRef(shortcuts);
  latest.current = shortcuts;

  useEffect(() => {
    if (!warning) return;
    const timer = setTimeout(() => setWarning(null), WARNING_MS);
    return () => clearTimeout(timer);
  }, [warning]);

  useEffect(() => {
    if (!recordingId) return;
    const recording = SHORTCUT_ACTIONS.find((a) => a.id === recordingId);
    // Capture on the window runs before every other key listener, so the
    // press neither reaches the shortcut dispatcher nor closes the panel.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const outcome = recordKey(e, latest.current, recordingId);
      switch (outcome.kind) {
        case 'wait':
          return;
        case 'cancel':
          break;
        case 'system':
          setWarning(outcome.warning);
          break;
        case 'conflict':
          if (recording) setConflict({ chord: outcome.chord, recording, other: outcome.other });
          break;
        case 'assign':
          setShortcut(recordingId, outcome.chord);
          break;
      }
      setRecordingId(null);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [recordingId, setShortcut]);

  const startRecording = (id: string) => {
    setConflict(null);
    setRecordingId(id);
  };

  const reassign = () => {
    if (!conflict) return;
    setShortcut(conflict.other.id, null);
    setShortcut(conflict.recording.id, conflict.chord);
    setConflict(null);
  };

  return (
    <div
      role="dialog"
      aria-label="Keyboard Shortcuts"
      data-panel="keyboard-shortcuts"
      style={floatingCardStyle(card.pos, CARD_WIDTH)}
    >
      <style>{PULSE_CSS}</style>
      <div
        {...card.titleProps}
        style={floatingTitleStyle(card.dragging)}
      >
        <span>⌨ Keyboard Shortcuts</span>
        <button type="button" data-action="close" onClick={onClose} style={plainButton}>
          ✕
        </button>
      </div>
      <div style={{ padding: '8px 14px', color: 'var(--text-secondary)', fontSize: '12px' }}>
        {warning && (
          <div data-role="warning" style={{ color: 'var(--yellow)', marginBottom: '6px' }}>
            {'⚠ ' + warning}
          </div>
        )}
        <div>
          Click a shortcut field and press any key combination to assign it. Press{' '}
          <span style={{ fontFamily: 'monospace' }}>Esc</span> to cancel recording. Canvas-scoped shortcuts only fire
          when the simulation canvas has focus.
        </div>
      </div>
      <div style={{ overflowY: 'auto', padding: '0 14px 8px', flex: '1 1 auto' }}>
        {SHORTCUT_GROUPS.map(({ group, heading }) => (
          <div key={group} data-group={group}>
            <div style={{ margin: '10px 0 4px', fontSize: '11px', fontWeight: 600, color: 'var(--text-muted)', textTransform: 'uppercase' }}>
              {heading}
            </div>
            {SHORTCUT_ACTIONS.filter((a) => a.group === group).map((a) => (
              <ShortcutRow
                key={a.id}
                action={a}
                chord={shortcuts[a.id] ?? null}
                recording={recordingId === a.id}
                onRecord={() => startRecording(a.id)}
                onReset={() => resetOne(a.id)}
              />
            ))}
          </div>
        ))}
      </div>
      <div
        style={{
          display: 'flex',
          justifyContent: 'space-between',
          padding: '10px 14px',
          borderTop: '1px solid var(--border)',
        }}
      >
        <button type="button" data-action="reset-all" onClick={resetAll} style={plainButton}>
          Reset all to defaults
        </button>
        <button type="button" data-action="done" onClick={onClose} style={{ ...plainButton, background: CYAN, color: '#000', border: 'none' }}>
          Done
        </button>
      </div>
      {conflict && (
        <div style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.6)', display: 'flex', alignItems: 'center', justifyContent: 'center', borderRadius: '8px' }}>
          <div data-role="conflict" style={{ width: '340px', background: 'var(--bg-card)', border: '1px solid var(--border)', borderRadius: '8px', padding: '14px' }}>
            <div style={{ fontWeight: 600, marginBottom: '8px' }}>Shortcut conflict</div>
            <div style={{ marginBottom: '12px' }}>
              <span style={{ fontFamily: 'monospace', color: 'var(--accent)' }}>{displayChord(conflict.chord)}</span>
              {' is already assigned to '}
              <b>{conflict.other.label}</b>
              {'. Reassign it to '}
              <b>{conflict.recording.label}</b>
              {'?'}
            </div>
            <div style={{ display: 'flex', justifyContent: 'flex-end', gap: '8px' }}>
              <button type="button" data-action="cancel-conflict" onClick={() => setConflict(null)} style={plainButton}>
                Cancel
              </button>
              <button type="button" data-action="reassign" onClick={reassign} style={{ ...plainButton, background: CYAN, color: '#000', border: 'none' }}>
                Reassign
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

const plainButton = {
  padding: '4px 10px',
  background: 'transparent',
  color: 'var(--text-primary)',
  border: '1px solid var(--border)',
  borderRadius: '4px',
  cursor: 'pointer',
  fontSize: '12px',
};

function ShortcutRow(props: {
  action: ShortcutAction;
  chord: string | null;
  recording: boolean;
  onRecord(): void;
  onReset(): void;
}) {
  const { action, chord, recording } = props;
  const empty = chord === null || chord === '';
  const showRevert = !recording && action.defaultChord !== null && chord !== action.defaultChord;
  return (
    <div data-action-id={action.id} style={{ display: 'flex', alignItems: 'center', gap: '8px', padding: '3px 0' }}>
      <span style={{ flex: '1 1 auto' }}>
        {action.label}
        {action.scope === 'canvas' && (
          <span style={{ marginLeft: '6px', fontSize: '10px', padding: '0 4px', borderRadius: '3px', border: '1px solid var(--border)', color: 'var(--text-muted)' }}>
            canvas
          </span>
        )}
      </span>
      <span
        role="button"
        data-role="chord"
        title={recording ? 'Press a key combination… (Esc to cancel)' : 'Click to set shortcut'}
        onClick={props.onRecord}
        style={{
          minWidth: '110px',
          display: 'inline-flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          gap: '4px',
          padding: '2px 6px',
          fontFamily: 'monospace',
          cursor: 'pointer',
          borderRadius: '4px',
          border: recording ? `1px solid ${CYAN}` : `1px ${empty ? 'dashed' : 'solid'} var(--border)`,
          animation: recording ? 'vq-shortcut-pulse 1.2s ease-in-out infinite' : undefined,
          color: recording ? CYAN : 'var(--text-primary)',
        }}
      >
        <span data-role="chord-text">{recording ? 'Recording…' : displayChord(chord)}</span>
        {!recording && !empty && (
          <span
            role="button"
            data-action="clear"
            title="Clear / reset to default"
            onClick={(e) => {
              e.stopPropagation();
              props.onReset();
            }}
            style={{ color: 'var(--text-muted)', cursor: 'pointer', fontSize: '10px' }}
          >
            ✕
          </span>
        )}
      </span>
      {showRevert ? (
        <button
          type="button"
          data-action="revert"
          title={`Reset to default (${displayChord(action.defaultChord)})`}
          onClick={props.onReset}
          style={{ width: '16px', padding: 0, background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer' }}
        >
          ↺
        </button>
      ) : (
        <span style={{ width: '16px', display: 'inline-block' }} />
      )}
    </div>
  );
}
