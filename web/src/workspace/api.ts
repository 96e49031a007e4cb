// The workspace's shared types: the frame's props, what the tools mounted in
// the workspace may call of it, and the setup sheet's hand-over. Types only,
// so a tool can name them without importing the workspace it is mounted in.
import type { ChannelTransform, MachineConfig, Move } from '../core/interpreter';
import type { SyncPoint } from '../core/sync';
import type { EditorHandle } from '../base/editor';
import type { CostOverride } from '../setup-sheet/overrides';

export type Channel = 1 | 2;

export interface EditorWorkspaceProps {
  gcode: string;
  gcode2?: string;
  onGcodeChange(text: string): void;
  onGcodeChange2(text: string): void;
  onTwoChannelsChange?(twoChannels: boolean): void;
}

/** The setup sheet's hand-over record, as the workspace writes it. */
export type { SetupSheetHandover as SetupSheetInput } from '../core/setup-sheet';

/** The dialogs that cover the drop overlay: drops are ignored while one is open. */
export type DropBlocker = 'offset' | 'machineConfig' | 'find';

/** What the tools mounted in the workspace use of it. */
export interface WorkspaceApi {
  setChannelText(channel: Channel, text: string): void;
  showToast(text: string): void;
  resetChannelCostOverrides(channel: Channel): void;
  /** Writes the setup sheet hand-over; false (with the status band) when it could not be stored. */
  writeSetupSheet(): boolean;
  saveMachineConfig(config: MachineConfig): void;
  editor(channel: Channel): EditorHandle | null;
  replaceEditorText(channel: Channel, text: string): string;
  insertAtCursor(text: string): void;
  /** Folder of the last file dropped into K1 through the shell ("" before one). */
  k1Folder(): string;
  costOverrides(channel: Channel): Record<string, CostOverride>;
  /** Shows the two channels row against row at their sync points (two-channel mode). */
  setAlignedView(on: boolean): void;
  /**
   * Optimise mode as the pipeline sees it: entering runs two channels with an
   * empty K2, leaving empties K2 and runs one channel (neither is stored).
   */
  setOptimizeMode(on: boolean): void;
  setCostAnalysisMode(on: boolean): void;
  /** A dialog that covers the drop overlay opened or closed; drops are ignored while one is open. */
  setDropBlocker(dialog: DropBlocker, open: boolean): void;
}
