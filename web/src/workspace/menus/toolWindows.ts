// The toolbar entries and keyboard actions that open the tool windows. The
// Misc menu closes before a window opens or takes the focus.
import { openCalculator, openIsoTolerance } from '../../shell/windows';
import type { WorkspaceActionHandlers } from './actions';
import type { ToolEntries } from './types';
import type { WorkspaceMenus } from './useWorkspaceMenus';

/**
 * `openSetupSheet` is the workspace's own: it writes the hand-over for the
 * sheet and then opens its window (`openSetupSheetWindow`).
 */
export function toolWindowEntries(
  menus: Pick<WorkspaceMenus, 'closeMenus'>,
  openSetupSheet?: () => void,
): { tools: ToolEntries; actions: WorkspaceActionHandlers } {
  const calc = () => {
    menus.closeMenus();
    void openCalculator();
  };
  const iso = () => {
    menus.closeMenus();
    void openIsoTolerance();
  };
  const sheet = openSetupSheet
    ? () => {
        menus.closeMenus();
        openSetupSheet();
      }
    : undefined;
  return {
    tools: { machiningCalc: { run: calc }, isoTolerance: { run: iso }, ...(sheet ? { setupSheet: { run: sheet } } : {}) },
    actions: {
      'tool-machining-calc': calc,
      'tool-iso-tolerance': iso,
      ...(sheet ? { 'tool-setup-sheet': sheet } : {}),
    },
  };
}
