import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import {
  computeOptimizeDiff, defaultMachineConfig, pipelineMoves, pipelineOptimizeDiff, pipelineOptimizeSetupData, runPipeline,
  type ToolDiff,
} from '../core';
import { OptimizeReport } from './OptimizeReport';
import { difference, MUTED, parseQuantity, parseSections, savingChange, savingColor, savingPct, toolStatus } from './optimizeTexts';

const ORIG = ['O1000', 'T0101 (ROUGH)', 'G0 X50 Z5', 'G1 Z-20 F0.25 S1000', 'T0303', 'G0 X70', 'G1 Z-30 F0.2'].join('\n');
const OPT = ['O1000', 'T0101 (ROUGH)', 'G0 X50 Z5', 'G1 Z-20 F0.2 S1000', 'T0202', 'G0 X70', 'G1 Z-30 F0.3'].join('\n');

const run = (k1: string, k2: string) =>
  runPipeline({
    textK1: k1, textK2: k2, config: { ...defaultMachineConfig(), mode: '1-channel' }, optimizeMode: true,
    macroScope: 'global', userValuesK1: new Map(), userValuesK2: new Map(),
  });

describe('optimise report texts', () => {
  it('writes savings, differences and statuses with their signs', () => {
    const m = (v: number) => v.toFixed(4);
    const cases: [number | null, number | null, string, string][] = [
      [0.5, 25, '−0.5000', '−25.0%'],
      [-0.25, -12.5, '+0.2500', '+12.5%'],
      [0, 0, '−0.0000', '0.0%'],
      [null, null, '—', '—'],
      [0.5, Infinity, '−0.5000', '—'],
    ];
    for (const [saved, pct, change, under] of cases) {
      expect([savingChange(saved, m), savingPct(saved, pct)]).toEqual([change, under]);
    }
    expect(difference(-0.1, m)).toEqual({ text: '↓0.1000', color: '#22c55e' });
    expect(difference(0, m).text).toBe('↓0.0000');
    expect(difference(0.2, m)).toEqual({ text: '↑0.2000', color: '#ef4444' });
    expect(difference(null, m).text).toBe('—');
    const d = (inOriginal: boolean, inOptimized: boolean, hasParamChange = false) => ({ inOriginal, inOptimized, hasParamChange }) as ToolDiff;
    expect([d(false, true), d(true, false), d(true, true, true), d(true, true)].map((x) => toolStatus(x).text)).toEqual([
      'Added', 'Removed', 'Changed', 'Same',
    ]);
  });

  it('takes a float residue for the zero it shows: no sign, no rising arrow, no colour', () => {
    const m = (v: number) => v.toFixed(4);
    const tiny = 1.3877787807814457e-17;
    for (const v of [tiny, -tiny, -0.00004]) {
      expect([savingChange(v, m), savingPct(v, v * 100), savingColor(v, m)], String(v)).toEqual(['−0.0000', '0.0%', MUTED]);
      expect(difference(v, m), String(v)).toEqual({ text: '↓0.0000', color: MUTED });
    }
    expect(savingColor(-0.00005, m)).toBe('#ef4444');
  });

  it('reads the quantity field and the stored section choices', () => {
    expect(['', '12', '12.7', '-3', 'abc'].map(parseQuantity)).toEqual([null, 12, 12, 0, 0]);
    expect(parseSections('{"chart":true,"energy":"yes"}')).toEqual({ changelog: false, chart: true, energy: false, breakeven: false });
    expect(parseSections('not json')).toEqual({ changelog: false, chart: false, energy: false, breakeven: false });
    expect(parseSections('[true]').chart).toBe(false);
  });
});

describe('optimise comparison through the pipeline', () => {
  it('marks moves by position from the moves the pipeline holds', () => {
    run(ORIG, ORIG);
    const same = pipelineOptimizeDiff();
    expect(same?.hasDiff).toBe(false);
    expect([...(same?.original ?? [])].every((s) => s === 0)).toBe(true);
    run(ORIG, ORIG + '\nG1 X80');
    const longer = pipelineOptimizeDiff()!;
    expect(longer.optimized.length - longer.original.length).toBe(1);
    expect(longer.optimized[longer.optimized.length - 1]).toBe(3);
    expect(longer.hasDiff).toBe(true);
    run(ORIG, '');
    expect(pipelineOptimizeDiff()).toBeNull();
    // The JSON form agrees with the bytes.
    run(ORIG, ORIG + '\nG1 X80');
    const json = computeOptimizeDiff(pipelineMoves(1), pipelineMoves(2));
    expect(json?.optimized.map((e) => e.status).slice(-2)).toEqual(['same', 'added']);
  });

  it('reports both programs from their setup data', () => {
    run(ORIG, OPT);
    const data = pipelineOptimizeSetupData(ORIG, OPT);
    expect(data.original.ch1Tools.map((t) => t.toolCode)).toEqual(['T0101', 'T0303']);
    expect(data.optimized.ch1Tools.map((t) => t.toolCode)).toEqual(['T0101', 'T0202']);
    const html = renderToString(
      <OptimizeReport
        rawOriginal={ORIG} rawOptimized={OPT} movesOriginal={pipelineMoves(1)} movesOptimized={pipelineMoves(2)} syncPoints={[]}
        costOverridesOrig={{ T0101: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 100 } }}
        costOverridesOpt={{ T0101: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 200 } }}
        defaultExportDir="" onClose={() => {}}
      />,
    );
    const statuses = [...html.matchAll(/data-tool="([^"]+)".*?data-status="([^"]+)"/g)].map((m) => `${m[1]} ${m[2]}`);
    expect(statuses).toEqual(['T0101 Changed', 'T0202 Added', 'T0303 Removed']);
    expect(html).toContain('0.0300');
    expect(html).toContain('0.0150');
    expect(html).toContain('O1000');
    expect(html).not.toContain('data-report-section="chart"');
  });
});
