import { describe, expect, it } from 'vitest';
import { callCore } from './runtime';
import {
  DEFAULT_REF_OPTIONS, MOVE_TYPE_CODES, MoveFlags, interpretColumns, interpretProgram, normalizeDialect,
  readLastConfig, readSavedMachines, channelTransform, systemPresets,
} from './interpreter';

const PROGRAM = ['G0 X50 Z5', 'T0101', 'G1 Z-20 F0.2', 'G2 X60 Z-25 R2', 'G96 S180', 'G3 X70 Z-30 I5 K0'].join('\n');

describe('interpreter core boundary', () => {
  it('gives the same moves as records and as columns', () => {
    const moves = interpretProgram(PROGRAM);
    expect(moves[0]).toMatchObject({ type: 'G1', from: { x: 25, z: 5 }, to: { x: 25, z: -20 }, durationMs: 37500 });
    const cols = interpretColumns(PROGRAM, DEFAULT_REF_OPTIONS);
    try {
      expect(cols.count).toBe(moves.length);
      moves.forEach((m, i) => {
        expect(MOVE_TYPE_CODES[cols.type[i]]).toBe(m.type);
        expect([cols.fromX[i], cols.fromZ[i], cols.toX[i], cols.toZ[i]]).toEqual([m.from.x, m.from.z, m.to.x, m.to.z]);
        expect(Number.isNaN(cols.radius[i]) ? undefined : cols.radius[i]).toBe(m.radius);
        expect(cols.durationMs[i]).toBe(m.durationMs);
        expect(cols.lineNumber[i]).toBe(m.lineNumber);
        expect(cols.toolCodes[cols.toolCode[i]]).toBe(m.toolCode);
        expect(cols.warning[i] < 0 ? undefined : cols.warnings[cols.warning[i]]).toBe(m.warning);
        expect((cols.flags[i] & MoveFlags.clockwise) !== 0).toBe(m.clockwise);
        expect((cols.flags[i] & MoveFlags.g96) !== 0).toBe(m.spindleMode === 'G96');
        expect(cols.move(i)).toEqual(m);
      });
      expect(cols.tools).toEqual([{ code: 'T0101', index: 0 }]);
      expect(cols.bounds.minX).toBe(0);
    } finally {
      cols.free();
    }
    expect(cols.move(0)).toBeNull();
  });

  it('builds the same records as the JSON call, in the same field order', () => {
    const text = [PROGRAM, 'G4 P200', 'G28 U0', 'G0 X20 Z0', 'G1 X40 Z-20 R2', 'G1 X60', 'G2 X70 Z-30 R1', 'G98 G1 Z-40 F100'].join('\n');
    const viaJson = callCore<unknown[]>('interpretProgram', [text, DEFAULT_REF_OPTIONS, 'fanuc', false, 15000, 3]);
    expect(JSON.stringify(interpretProgram(text))).toBe(JSON.stringify(viaJson));
    expect(interpretProgram('')).toEqual([]);
  });

  it('rewrites dialects and reads stored machines', () => {
    expect(normalizeDialect('G0 X40\nG1 X=IC(2)', 'siemens')).toBe('G0 X40\nG1 X42.0000');
    expect(readLastConfig('{"k2":{"zOffset":5}}')?.k2).toEqual({ xDirection: 'bottom-up', zDirection: 'normal', zOffset: 5 });
    expect(readLastConfig('nope')).toBeNull();
    expect(readSavedMachines('{"a":1}')).toEqual([]);
    expect(channelTransform(systemPresets()[3].config, 2)).toEqual({ xSign: 1, zSign: -1, zAdd: 150 });
  });
});
