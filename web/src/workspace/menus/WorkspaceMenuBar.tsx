// The toolbar row as the workspace mounts it: the toolbar and its menus, the
// keyboard actions and the panels they open. The workspace passes what it
// knows; each tool joins through `tools`, `actions` and `misc` when it is
// built.
import { openSetupSheetWindow } from '../../shell/windows';
import { useWorkspaceActions, type WorkspaceActionHandlers } from './actions';
import type { FindingLike } from './findings';
import type { MiscMenuExtras } from './MiscMenu';
import { toolWindowEntries } from './toolWindows';
import { Toolbar } from './Toolbar';
import type { ChannelScope, ToolEntries } from './types';
import { useWorkspaceMenus } from './useWorkspaceMenus';
import { WorkspacePanels } from './WorkspacePanels';

export interface WorkspaceMenuBarProps {
  is2ch: boolean;
  syncPoints: readonly { status: string }[];
  channelNames: { k1: string; k2: string };
  /** Writes the setup sheet's hand-over; the sheet is offered only with it. */
  onWriteSetupSheet?(): void;
  tools?: ToolEntries;
  actions?: WorkspaceActionHandlers;
  misc?: MiscMenuExtras;
  runChecks?(scope: ChannelScope): void;
  checkActive?: boolean;
  findings?: readonly FindingLike[];
}

export function WorkspaceMenuBar(props: WorkspaceMenuBarProps) {
  const menus = useWorkspaceMenus();
  const { onWriteSetupSheet } = props;
  const windows = toolWindowEntries(
    menus,
    onWriteSetupSheet
      ? () => {
          onWriteSetupSheet();
          void openSetupSheetWindow();
        }
      : undefined,
  );
  useWorkspaceActions({ ...windows.actions, ...props.actions });
  return (
    <>
      <Toolbar
        menus={menus}
        is2ch={props.is2ch}
        syncCount={props.syncPoints.length}
        hasPairedSync={props.syncPoints.some((p) => p.status === 'paired')}
        channelNames={props.channelNames}
        tools={{ ...windows.tools, ...props.tools }}
        runChecks={props.runChecks}
        checkActive={props.checkActive}
        findings={props.findings}
        misc={props.misc ?? {}}
      />
      <WorkspacePanels menus={menus} />
    </>
  );
}
