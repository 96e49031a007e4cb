// The panels and dialogs the workspace mounts, each while its flag is on.
// Each tool's panel joins this table in the change that builds the tool.
import { PanelBoundary } from '../../frame/PanelBoundary';
import { ToolbarCustomizeDialog } from '../../frame/toolbar-config';
import type { WorkspaceMenus } from './useWorkspaceMenus';

export function WorkspacePanels({ menus }: { menus: WorkspaceMenus }) {
  return (
    <PanelBoundary name="toolbar-customize">
      {menus.customizeOpen && (
        <ToolbarCustomizeDialog config={menus.config} onChange={menus.setConfig} onClose={() => menus.setCustomizeOpen(false)} />
      )}
    </PanelBoundary>
  );
}
