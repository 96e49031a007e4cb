// The tool chips below the filter bar: one row per channel with tools, one
// chip per tool in the tool's colour; a click hides or shows its moves.
import type { ToolListItem } from '../../core/interpreter';
import { TOOL_PALETTE_K1_DARK, TOOL_PALETTE_K1_LIGHT, TOOL_PALETTE_K2_DARK, TOOL_PALETTE_K2_LIGHT } from '../palettes';
import { NEUTRAL_TOOL_DARK, NEUTRAL_TOOL_LIGHT } from '../palettes';
import { dotStyle } from './styles';
import { toolKey } from './viewControls';

export interface ToolChipsProps {
  tools1: readonly ToolListItem[];
  tools2: readonly ToolListItem[];
  twoChannel: boolean;
  light: boolean;
  /** The workspace's channel names. */
  names: readonly [string, string];
  hiddenTools: ReadonlySet<number>;
  onToggle(key: number): void;
}

// Exported for its tests, which check it alone; in the page only `ToolChips` calls it.
/** A tool's chip colour by channel and theme (a tool cancel has no palette slot). */
export function chipColor(index: number, channel: 1 | 2, light: boolean): string {
  const palette = channel === 2 ? (light ? TOOL_PALETTE_K2_LIGHT : TOOL_PALETTE_K2_DARK) : light ? TOOL_PALETTE_K1_LIGHT : TOOL_PALETTE_K1_DARK;
  if (!(index >= 0)) return light ? NEUTRAL_TOOL_LIGHT : NEUTRAL_TOOL_DARK;
  return palette[index % palette.length];
}

export function ToolChips({ tools1, tools2, twoChannel, light, names, hiddenTools, onToggle }: ToolChipsProps) {
  const rows = ([1, 2] as const)
    .map((channel) => ({ channel, tools: channel === 1 ? tools1 : twoChannel ? tools2 : [] }))
    .filter((r) => r.tools.length > 0);
  if (rows.length === 0) return null;
  return (
    <div class="vq-tool-chips" style={{ display: 'flex', flexDirection: 'column', gap: '3px', padding: '3px 8px', background: 'var(--bg-secondary)', borderBottom: '1px solid var(--border)' }}>
      {rows.map(({ channel, tools }) => (
        <div key={channel} data-chips={channel === 1 ? 'k1' : 'k2'} style={{ display: 'flex', alignItems: 'center', gap: '4px', flexWrap: 'wrap' }}>
          {twoChannel && (
            <span style={{ fontSize: '10px', fontWeight: 700, color: channel === 1 ? (light ? '#1d4ed8' : '#00E5FF') : light ? '#c2410c' : '#FF6D00' }}>
              {names[channel - 1]}
            </span>
          )}
          {tools.map((tool) => {
            const key = toolKey(channel, tool.index);
            const hidden = hiddenTools.has(key);
            const color = chipColor(tool.index, channel, light);
            const text = hidden ? (light ? '#9098b0' : '#5a5a7a') : color;
            return (
              <button
                type="button"
                key={`${tool.code}:${tool.index}`}
                data-tool={tool.code}
                data-hidden={hidden ? 'true' : 'false'}
                onClick={() => onToggle(key)}
                style={{
                  display: 'inline-flex', alignItems: 'center', gap: '4px', padding: '1px 7px', borderRadius: '10px',
                  fontSize: '10px', fontFamily: 'monospace', cursor: 'pointer', color: text,
                  border: `1px solid ${hidden ? (light ? '#c8ccd8' : '#2d2d4a') : `${color}60`}`,
                  background: hidden ? 'transparent' : `${color}15`,
                  opacity: hidden ? 0.5 : 1,
                }}
              >
                <span style={dotStyle(text)} />
                {tool.code}
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
}
