// The transport, step panel and status line as the engine drives them: two
// channels meeting at a wait code, a move's information, and the canvas keys.
import { beforeEach, describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import type { SyncPoint } from '../../core/sync';
import { PlaybackController } from './controller';
import type { FrameClock } from './driver';
import { StatusLine } from './StatusLine';
import { StepPanel, syncDelta } from './StepPanel';
import { TransportBar } from './TransportBar';
import { playbackCanvasKeys, type CanvasKeyEvent } from './canvasKeys';

function manualClock() {
  const clock = {
    t: 0,
    pending: [] as (() => void)[],
    now: () => clock.t,
    requestFrame: (cb: () => void) => clock.pending.push(cb),
    cancelFrame: () => {
      clock.pending = [];
    },
    hidden: () => false,
    watchVisibility: () => () => {},
    /** Runs 16 ms frames until `until` ms. */
    runTo(until: number) {
      while (clock.t + 16 <= until) {
        clock.t += 16;
        const due = clock.pending;
        clock.pending = [];
        due.forEach((cb) => cb());
      }
    },
  };
  return clock satisfies FrameClock;
}

// Straight 10 mm feed moves of 100 ms each on the given lines.
const moves = (lines: number[]) =>
  lines.map((line, i) => ({
    type: 'G1', from: { x: 10, z: -10 * i }, to: { x: 10, z: -10 * (i + 1) }, lineNumber: line, toolIndex: 0, toolCode: 'T0101',
    durationMs: 100, feedRate: 0.2, feedMode: 'per_rev', spindleRpm: 1000,
  }));
const M100: SyncPoint = { mCode: 100, k1: { mCode: 100, lineNumber: 3 }, k2: { mCode: 100, lineNumber: 5 }, status: 'paired' };
const K1 = moves([1, 2, 4]);
const K2 = moves([1, 2, 3, 4, 6]);
const names = ['K1', 'K2'] as const;

let clock: ReturnType<typeof manualClock>;
let pc: PlaybackController;
beforeEach(() => {
  pc?.dispose();
  clock = manualClock();
  pc = new PlaybackController({ clock });
  pc.configure({ mode: '2-channel', cncDialect: 'fanuc' });
  pc.setMoves(1, K1);
  pc.setMoves(2, K2);
  pc.setSyncSource([M100], '', '');
  pc.setLoopEnabled(false);
  pc.setSpeed(1);
  pc.reset();
});

const text = (html: string) => html.replace(/<style>.*?<\/style>/gs, '').replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim();
const panel = () => text(renderToString(<StepPanel controller={pc} names={names} moves1={K1} moves2={K2} />));
const status = () => text(renderToString(<StatusLine controller={pc} twoChannel names={names} lineText={() => ''} />));
const transport = () => renderToString(<TransportBar controller={pc} twoChannel names={names} moves1={K1} moves2={K2} />);

describe('read-outs during playback', () => {
  it('show the channel that waits at the wait code and release both together', () => {
    pc.play();
    clock.runTo(250);
    expect(pc.snapshot.k1).toMatchObject({ step: 1, waitingFor: 100 });
    expect(panel()).toContain('⏸ K1');
    expect(panel()).toMatch(/M100$/);
    expect(status()).toMatch(/^K1 .* M100$/);
    expect(text(transport())).toContain('K1 1/3 G1 Z-10.0 │ K2 2/5 G1');

    clock.runTo(420); // K2 has finished its 4th move
    expect(pc.snapshot.k1).toMatchObject({ step: 2, waitingFor: null });
    expect(pc.snapshot.k2).toMatchObject({ step: 4, waitingFor: null });
    expect(panel()).not.toContain('⏸');
    // Both distances count from the barrier.
    expect(pc.snapshot.k1.syncDistance).toBe(0);
    expect(pc.snapshot.k2.syncDistance).toBe(0);

    clock.runTo(700);
    expect(pc.snapshot).toMatchObject({ isPlaying: false, k1: { step: 3 }, k2: { step: 5 } });
    expect(transport()).toMatch(/data-transport="play"[^>]*disabled/);
  });

  it('show a stepped move in the status line and the difference of the distances', () => {
    pc.stepForward();
    const line = status();
    expect(line).toContain('K1 N1 T0101 Feed Z-10.000 X20.000 L=10.000mm F0.200 mm/rev Vc 63 m/min @ Ø20.0');
    expect(line).toContain('│ K2 N1');
    expect(syncDelta(12.5, 10, names)).toBe('Δ K1 +2.50mm');
    expect(syncDelta(10, 10.005, names)).toBeNull();
    expect(syncDelta(3, 4, names)).toBe('Δ K2 +1.00mm');
  });

  it('disable going back at the start and forward at the end', () => {
    const html = transport();
    for (const b of ['start', 'back']) expect(html).toMatch(new RegExp(`data-transport="${b}"[^>]*disabled`));
    for (const b of ['forward', 'end', 'play']) expect(html).not.toMatch(new RegExp(`data-transport="${b}"[^>]*disabled`));
    pc.toEnd();
    const end = transport();
    for (const b of ['forward', 'end', 'play']) expect(end).toMatch(new RegExp(`data-transport="${b}"[^>]*disabled`));
    pc.setLoopEnabled(true);
    expect(transport()).not.toMatch(/data-transport="play"[^>]*disabled/);
  });
});

describe('canvas keys', () => {
  const press = (key: string, chords: Record<string, string | null>) => {
    const calls: string[] = [];
    let prevented = 0;
    const e: CanvasKeyEvent = { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, preventDefault: () => prevented++ };
    const handled = playbackCanvasKeys(
      e,
      { reset: () => calls.push('reset'), stepForward: () => calls.push('forward'), stepBack: () => calls.push('back') },
      (id) => chords[id] ?? null,
    );
    return { calls, handled, prevented };
  };
  const defaults = { 'sim-reset': 'Escape', 'sim-step-forward': 'ArrowDown', 'sim-step-backward': 'ArrowUp' };

  it.each([
    ['Escape', defaults, ['reset']],
    ['ArrowDown', defaults, ['forward']],
    ['ArrowUp', defaults, ['back']],
    ['ArrowLeft', defaults, []],
    ['N', { ...defaults, 'sim-step-forward': 'N' }, ['forward']], // a remapped chord
    ['ArrowDown', { ...defaults, 'sim-step-forward': null }, []], // an action without a chord
  ])('%s runs %j', (key, chords, expected) => {
    const r = press(key, chords);
    expect(r.calls).toEqual(expected);
    expect(r.handled).toBe(expected.length > 0);
    expect(r.prevented).toBe(expected.length);
  });
});
