// Keeps a failing panel or dialog from taking the editor down with it: the
// panel's subtree is dropped and the failure logged, while the programs and
// the rest of the window stay as they were.
import { Component, type ComponentChildren } from 'preact';

interface Props {
  name: string;
  children?: ComponentChildren;
}

interface State {
  failed: boolean;
}

export class PanelBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    console.error(`[${this.props.name}] panel failed:`, error);
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}
