// The workspace's menu state: which of its two menus is open, the toolbar
// configuration and the customisation dialog's flag.
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
import { TOOLBAR_DEFAULTS, readToolbarConfig, type ToolbarConfig } from '../../frame/toolbar-config';
import type { OpenMenu } from './types';

export interface WorkspaceMenus {
  config: ToolbarConfig;
  setConfig(config: ToolbarConfig): void;
  openMenu: OpenMenu;
  setOpenMenu(menu: OpenMenu): void;
  closeMenus(): void;
  customizeOpen: boolean;
  setCustomizeOpen(open: boolean): void;
}

export function useWorkspaceMenus(): WorkspaceMenus {
  // The first paint is rendered without storage, so the stored record is
  // taken once the workspace is up.
  const [config, setConfig] = useState<ToolbarConfig>(() => ({ ...TOOLBAR_DEFAULTS }));
  useEffect(() => setConfig(readToolbarConfig()), []);
  const [openMenu, setOpenMenu] = useState<OpenMenu>(null);
  const [customizeOpen, setCustomizeOpen] = useState(false);
  const closeMenus = useCallback(() => setOpenMenu(null), []);
  return useMemo(
    () => ({ config, setConfig, openMenu, setOpenMenu, closeMenus, customizeOpen, setCustomizeOpen }),
    [config, openMenu, closeMenus, customizeOpen],
  );
}
