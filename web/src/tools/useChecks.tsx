// The program checks as the workspace mounts them: the check menu runs them
// on a scope and opens the panel; the list changes only then, never on edits.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { runChecks as runCoreChecks, type ChannelScope, type Issue, type MachineConfig } from '../core';
import { checkDialect, checkOptionsFor, checkTexts } from './checks';
import { LinterPanel } from './LinterPanel';

const NO_ISSUES: readonly Issue[] = [];

export interface ChecksMount {
  runChecks(scope: ChannelScope): void;
  /** The shortcut: the configured dialect, and the panel on the stored list. */
  showStored(): void;
  /** The panel is open. */
  checkActive: boolean;
  findings: readonly Issue[];
  /** The side panel while open, else nothing. */
  element: ComponentChildren;
}

export function useChecks(props: {
  /** The channels' texts as they stand now (not the delayed ones). */
  texts: () => readonly [string, string];
  twoChannel: boolean;
  config: Pick<MachineConfig, 'cncDialect' | 'syncRange'> | null | undefined;
  optimizeMode: boolean;
  onJumpToLine(line: number, channel: 'K1' | 'K2'): void;
}): ChecksMount {
  const [findings, setFindings] = useState<readonly Issue[]>(NO_ISSUES);
  const [scope, setScope] = useState<ChannelScope>('K1');
  const [dialect, setDialect] = useState('fanuc');
  const [isOpen, setOpen] = useState(false);
  const latest = useRef(props);
  latest.current = props;
  const scopeRef = useRef(scope);
  scopeRef.current = scope;

  const runChecks = useCallback((s: ChannelScope) => {
    const p = latest.current;
    const [k1, k2] = checkTexts(s, p.texts(), p.twoChannel);
    let list: readonly Issue[];
    try {
      list = runCoreChecks(k1, k2, checkOptionsFor(p.config), p.optimizeMode);
    } catch (e) {
      console.error(e);
      return;
    }
    setFindings(list);
    setScope(s);
    setDialect(checkDialect(p.config));
    setOpen(true);
  }, []);

  const showStored = useCallback(() => {
    setDialect(checkDialect(latest.current.config));
    setOpen(true);
  }, []);

  const element = isOpen ? (
    <LinterPanel
      errors={findings}
      channel={scope}
      dialect={dialect}
      onRefresh={() => runChecks(scopeRef.current)}
      onClose={() => setOpen(false)}
      onJumpToLine={(line, channel) => latest.current.onJumpToLine(line, channel)}
    />
  ) : null;
  return { runChecks, showStored, checkActive: isOpen, findings, element };
}
