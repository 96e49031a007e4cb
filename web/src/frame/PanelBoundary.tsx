// Keeps a failing panel or dialog from taking the editor down with it: the
// panel's subtree is dropped and the failure logged and shown in its place,
// while the programs and the rest of the window stay as they were. Closing
// the note, or closing the panel, lets the panel render again.
import { Component, Fragment, type ComponentChildren, type VNode } from 'preact';
import { fillPlaceholders, useLang } from '../i18n';

interface Props {
  name: string;
  /** The panel stands in the window's layout (a side column), not over it. */
  inline?: boolean;
  children?: ComponentChildren;
}

interface State {
  failure: { error: unknown } | null;
}

// A closed panel renders nothing, possibly as a fragment of closed parts.
function rendersNothing(c: ComponentChildren): boolean {
  if (c == null || typeof c === 'boolean') return true;
  if (Array.isArray(c)) return c.every(rendersNothing);
  const v = c as VNode<{ children?: ComponentChildren }>;
  return typeof c === 'object' && v.type === Fragment && rendersNothing(v.props.children);
}

export class PanelBoundary extends Component<Props, State> {
  state: State = { failure: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { failure: { error } };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return state.failure && rendersNothing(props.children) ? { failure: null } : null;
  }

  componentDidCatch(error: unknown): void {
    console.error(`[${this.props.name}] panel failed:`, error);
  }

  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    return (
      <PanelFailure
        name={this.props.name}
        inline={!!this.props.inline}
        error={failure.error}
        onClose={() => this.setState({ failure: null })}
      />
    );
  }
}

function PanelFailure(props: { name: string; inline: boolean; error: unknown; onClose(): void }) {
  const { t } = useLang();
  const e = props.error;
  const reason = e instanceof Error ? e.message : String(e);
  const place = props.inline
    ? { width: '300px', flexShrink: 0 }
    : { position: 'fixed' as const, top: '72px', left: '50%', transform: 'translateX(-50%)', width: '420px', zIndex: 90, boxShadow: '0 6px 24px rgba(0,0,0,0.45)' };
  return (
    <div
      role="alert"
      data-panel-failed={props.name}
      style={{
        ...place, display: 'flex', alignItems: 'flex-start', gap: '8px', padding: '10px 12px', boxSizing: 'border-box',
        background: 'var(--bg-secondary)', color: 'var(--text-primary)', border: '1px solid rgba(220,38,38,0.8)', fontSize: '12px',
      }}
    >
      <span style={{ color: '#f87171' }}>⚠</span>
      <span style={{ flex: 1, overflowWrap: 'anywhere' }}>{fillPlaceholders(t('panelFailed'), { error: reason })}</span>
      <button
        type="button"
        data-action="close"
        onClick={props.onClose}
        style={{ background: 'transparent', border: 'none', color: 'var(--text-secondary)', cursor: 'pointer', fontSize: '14px' }}
      >
        ✕
      </button>
    </div>
  );
}
