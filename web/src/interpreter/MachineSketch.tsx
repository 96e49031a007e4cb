// The machine layout sketch: the spindle axis and the X and Z directions of
// each channel as the view will draw them, with K2's Z offset.
import type { ChannelConfig, MachineConfig } from '../core';

const K1_COLOR = '#00E5FF';
const K2_COLOR = '#FF6D00';
const MUTED = '#44445a';
const AXIS_Y = 80;

type Dir = 'up' | 'down' | 'right';

/** A triangle 10 long and 10 wide with its tip at (x, y). */
export function arrowPoints(x: number, y: number, dir: Dir): string {
  const pts =
    dir === 'up'
      ? [[x, y], [x - 5, y + 10], [x + 5, y + 10]]
      : dir === 'down'
        ? [[x, y], [x - 5, y - 10], [x + 5, y - 10]]
        : [[x, y], [x - 10, y - 5], [x - 10, y + 5]];
  return pts.map(([a, b]) => `${a},${b}`).join(' ');
}

function ChannelArm({ x, ch, color, label }: { x: number; ch: ChannelConfig; color: string; label: string }) {
  const up = ch.xDirection === 'top-down';
  const end = up ? 30 : 130;
  const mirrored = ch.zDirection === 'mirrored';
  return (
    <g data-arm={label}>
      <line x1={x} y1={AXIS_Y} x2={x} y2={end} stroke={color} stroke-width={2} />
      <polygon points={arrowPoints(x, end, up ? 'up' : 'down')} fill={color} />
      <text x={x} y={up ? 94 : 74} fill={color} font-size={10} font-weight="bold" text-anchor="middle">
        {label}
      </text>
      <text x={x + 6} y={up ? end + 4 : end - 2} fill={color} font-size={9}>
        X
      </text>
      <text x={mirrored ? x - 4 : x + 4} y={72} fill={`${color}80`} font-size={8} text-anchor={mirrored ? 'end' : 'start'}>
        {mirrored ? '← Z' : 'Z →'}
      </text>
    </g>
  );
}

export function MachineSketch({ config, k1Label, k2Label }: { config: MachineConfig; k1Label: string; k2Label: string }) {
  const two = config.mode === '2-channel';
  const offset = config.k2.zOffset ?? 0;
  return (
    <svg
      data-sketch
      viewBox="0 0 280 160"
      width="100%"
      height="160"
      style={{ background: '#0b0b12', borderRadius: '8px', border: '1px solid #2d2d4a', fontFamily: 'monospace', display: 'block' }}
    >
      <line x1={10} y1={AXIS_Y} x2={265} y2={AXIS_Y} stroke="#3a3a5a" stroke-width={1.5} />
      <polygon points={arrowPoints(265, AXIS_Y, 'right')} fill="#3a3a5a" />
      <text x={272} y={84} fill="#3a3a5a" font-size={10}>
        Z
      </text>
      <ChannelArm x={70} ch={config.k1} color={K1_COLOR} label={k1Label} />
      {two && <ChannelArm x={200} ch={config.k2} color={K2_COLOR} label={k2Label} />}
      {two && offset > 0 && (
        <g data-offset>
          <line x1={200} y1={20} x2={200} y2={145} stroke={MUTED} stroke-dasharray="4 3" />
          <text x={200} y={156} fill={MUTED} font-size={9} text-anchor="middle">
            {`${String(offset)}mm`}
          </text>
          <line x1={70} y1={105} x2={200} y2={105} stroke={MUTED} stroke-width={0.8} stroke-dasharray="2 2" />
          <text x={135} y={100} fill={MUTED} font-size={8} text-anchor="middle">
            offset
          </text>
        </g>
      )}
      <text x={70} y={94} fill={MUTED} font-size={8} text-anchor="middle">
        0
      </text>
      {two && offset === 0 && (
        <text x={200} y={94} fill={MUTED} font-size={8} text-anchor="middle">
          0
        </text>
      )}
    </svg>
  );
}
