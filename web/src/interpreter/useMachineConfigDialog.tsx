// The machine configuration dialog as the workspace mounts it: a flag, the
// opener for the toolbar and menus, and the dialog while the flag is on.
import { useCallback, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import type { MachineConfig } from '../core';
import { MachineConfigDialog } from './MachineConfigDialog';

export interface MachineConfigDialogMount {
  isOpen: boolean;
  open(): void;
  /** The dialog while open, else nothing. */
  element: ComponentChildren;
}

export function useMachineConfigDialog(props: {
  config: MachineConfig | null;
  isOptimizeMode: boolean;
  onSave(config: MachineConfig): void;
}): MachineConfigDialogMount {
  const [isOpen, setOpen] = useState(false);
  const open = useCallback(() => setOpen(true), []);
  const element =
    isOpen && props.config ? (
      <MachineConfigDialog config={props.config} isOptimizeMode={props.isOptimizeMode} onSave={props.onSave} onClose={() => setOpen(false)} />
    ) : null;
  return { isOpen, open, element };
}
