// The machine configuration dialog and its rules.
export { MachineConfigDialog, type MachineConfigDialogProps } from './MachineConfigDialog';
export { MachineSketch } from './MachineSketch';
export * from './machineDialog';
export * from './savedMachines';
export { useMachineConfigDialog, type MachineConfigDialogMount } from './useMachineConfigDialog';
