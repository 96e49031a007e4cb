// What the workspace hands its toolbar and menus. A tool appears only when
// the workspace gives a handler for it, so nothing is offered that does
// nothing.
import type { ToolbarKey } from '../../frame/toolbar-config';

export type ChannelScope = 'K1' | 'K2' | 'BOTH';

export interface ToolEntry {
  run(): void;
  /** A toggle is highlighted while its panel or mode is on. */
  active?: boolean;
}

/** Every toolbar tool but the check item, which offers channels instead. */
export type ToolEntries = Partial<Record<Exclude<ToolbarKey, 'check'>, ToolEntry>>;

export type { ModeEntry } from '../../base/mode-entry';

export type OpenMenu = 'misc' | 'check' | 'check-from-misc' | null;
