// The workspace's keyboard actions, registered with the shortcut provider
// while the workspace lives. An action the workspace gives no handler for is
// not registered, so its chord passes on to the page untouched.
import { useEffect, useRef } from 'preact/hooks';
import { useShortcuts } from '../../frame/shortcuts';

export const WORKSPACE_ACTION_IDS = [
  'find',
  'find-replace',
  'tool-offset',
  'tool-variables',
  'tool-check',
  'tool-sync',
  'tool-align',
  'tool-renumber',
  'tool-remove-spaces',
  'tool-statistics',
  'tool-machining-calc',
  'tool-iso-tolerance',
  'tool-compare',
  'tool-export-dxf',
  'tool-setup-sheet',
  'tool-cam',
  'tool-snippet',
  'tool-optimize-mode',
  'tool-cost-analysis',
  'view-fit',
  'view-fit-ch1',
  'view-fit-ch2',
  'view-fit-both',
  'view-coords',
] as const;

export type WorkspaceActionId = (typeof WORKSPACE_ACTION_IDS)[number];
export type WorkspaceActionHandlers = Partial<Record<WorkspaceActionId, () => void>>;

export function useWorkspaceActions(handlers: WorkspaceActionHandlers): void {
  const { register } = useShortcuts();
  // Handlers change with every render; the registrations follow only the
  // set of actions on offer and always call the latest handler.
  const latest = useRef(handlers);
  latest.current = handlers;
  const offered = WORKSPACE_ACTION_IDS.filter((id) => handlers[id]).join(' ');
  useEffect(() => {
    const ids = offered === '' ? [] : (offered.split(' ') as WorkspaceActionId[]);
    const unregister = ids.map((id) => register(id, () => latest.current[id]?.()));
    return () => unregister.forEach((off) => off());
  }, [offered, register]);
}
