// The panels' figures over the moves the pipeline holds against the figures
// the page got from copies of the move lists (JSON through the boundary).
import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import {
  beginPipelineOptimizeSetup, buildSetupSheetData, channelTransform, defaultMachineConfig, heldTextRevision, pipelineMoves,
  pipelineOptimizeSetupData, pipelineProgramSetupData, pipelineSetupSheetInput, runPipeline, setupSheetView, WHOLE_STEP,
  type MachineConfig,
} from '.';
import { CostAnalysisReport } from '../reports/CostAnalysisReport';
import { pipelineStatisticsColumns, statisticsColumns } from '../reports/statistics';

interface Programs {
  name: string;
  k1: string;
  k2: string;
  config: Partial<MachineConfig>;
}

// Generated like the long programs the workspace meets: tools of a few
// hundred lines, arcs, expressions, dwells and sync codes.
function generated(lines: number, seed: number): string {
  const out = ['%', `O${2000 + seed}`, '#1=2.5', 'T0101 (CNMG 120408)', 'G96 S180 M3', 'G0 X80 Z5'];
  for (let i = 0; out.length < lines; i++) {
    const x = 20 + ((i * 7 + seed) % 40);
    const z = -((i * 13 + seed) % 90);
    if (i % 400 === 399) {
      const t = String(((i / 400) % 9) + 1).padStart(2, '0');
      out.push(`T${t}${t} (TOOL ${t})`, i % 800 === 399 ? 'G97 S1500' : 'G96 S200', 'G0 X90 Z5');
    }
    if (i % 250 === 100) out.push(`M${100 + ((i / 250) | 0) % 5}`);
    switch (i % 10) {
      case 3: out.push(`G2 X${x} Z${z} R15`); break;
      case 5: out.push(`G1 X[#1*2+${x}] F0.15`); break;
      case 7: out.push('G4 P200'); break;
      case 8: out.push(i % 40 === 8 ? `G98 G1 X${x} F300` : `G99 G1 Z${z} F0.2`); break;
      default: out.push(`G1 X${x} Z${z} F0.2`);
    }
  }
  out.push('M30');
  return out.join('\n');
}

const PROGRAMS: Programs[] = [
  {
    name: 'turning cycles with sync codes and tool-change time',
    k1: [
      '%', 'O1000 (SHAFT)', '#1=2.5', 'T0101 (CNMG 120408 ROUGH)', 'G50 S3000', 'G96 S180 M3', 'G0 X82 Z2', 'M100',
      'G71 U2 R0.5', 'G71 P100 Q200 U0.4 W0.1 F0.25', 'N100 G0 X20', 'N110 G1 Z0 F0.1', 'N120 X30 Z-5', 'N130 Z-30',
      'N140 G2 X40 Z-35 R5', 'N150 G1 X60', 'N200 X82', 'G70 P100 Q200', 'G28 U0 W0', 'T0303 (THREAD)', 'G97 S800',
      'G0 X32 Z5', 'G76 P010060 Q50 R0.05', 'G76 X27.4 Z-25 P1300 Q400 F2.0', 'G0 X100 Z50', 'G4 X#1', 'M101', 'M30',
    ].join('\n'),
    k2: ['T0505 (DRILL)', 'G97 S1200', 'G0 X0 Z5', 'M100', 'G1 Z-10 F0.1', 'G4 P500', 'G0 Z5', 'M101', 'T0606',
      'G0 X40 Z2', 'G1 Z-20 F0.15', 'M30'].join('\n'),
    config: { toolChangeTimeEnabled: true, toolChangeTimeSeconds: 2.5 },
  },
  {
    name: 'feeds per minute, arcs, a tool cancel and a zero feed',
    k1: ['T0202', 'G98 G97 S2000', 'G0 X60 Z3', 'G1 X50 Z0 F300', 'G3 X40 Z-5 R5', 'G1 Z-25 F250', 'G2 X60 Z-35 I10 K0',
      'G0 X100 Z50', 'T0000', 'T0404', 'G99 G96 S150', 'G0 X45 Z1', 'G1 Z-15 F0.12', 'G0 X100', 'M30'].join('\n'),
    k2: ['T0707', 'G0 X30 Z2', 'G1 Z-5 F0', 'G1 X35 F0.2', 'G0 X80 Z40', 'M30'].join('\n'),
    config: { useRefPoints: true, rapidFeedRate: 12000 },
  },
  {
    name: 'Siemens with marks, R parameters and spindle coupling',
    k1: ['R1=40', 'T1 D1', 'G96 S200 LIMS=2500 M3', 'G0 X=R1 Z2', 'WAITM(1,1,2)', 'G1 Z-20 F0.2', 'G2 X50 Z-25 CR=5',
      'G0 X90 Z30', 'T2 D1', 'G97 S900', 'G0 X30 Z2', 'G1 Z-12 F0.1', 'M30'].join('\n'),
    k2: ['SETMS(1)', 'T3 D1', 'G0 X20 Z2', 'WAITM(1,1,2)', 'G1 Z-8 F0.08', 'G0 X60 Z20', 'M30'].join('\n'),
    config: { cncDialect: 'siemens', toolChangeTimeEnabled: true },
  },
  { name: 'generated 6,000 and 4,000 lines', k1: generated(6000, 1), k2: generated(4000, 7), config: { toolChangeTimeEnabled: true } },
];

function run(p: Programs, optimizeMode = false) {
  const config = { ...defaultMachineConfig(), ...p.config, mode: optimizeMode ? '1-channel' : '2-channel' } as MachineConfig;
  const summary = runPipeline({
    textK1: p.k1, textK2: p.k2, config, optimizeMode, macroScope: 'global', userValuesK1: new Map(), userValuesK2: new Map(),
  });
  return { summary, config };
}

describe.each(PROGRAMS)('figures over the held moves: $name', (p) => {
  it('statistics columns equal those of the copies', () => {
    const { summary } = run(p);
    expect(summary.k1.moveCount).toBeGreaterThan(0);
    expect(summary.k2.moveCount).toBeGreaterThan(0);
    for (const [is2ch, rapid] of [[false, 15000], [true, 15000], [true, 777]] as const) {
      const sync = is2ch ? summary.syncPoints : [];
      const copies = statisticsColumns(pipelineMoves(1), is2ch ? pipelineMoves(2) : [], is2ch, sync, rapid);
      expect(pipelineStatisticsColumns(is2ch, sync, rapid)).toEqual(copies);
    }
  });

  it('each program priced on its own equals the setup data of the copies', () => {
    run(p);
    for (const [channel, text] of [[1, p.k1], [2, p.k2]] as const) {
      const copies = buildSetupSheetData(text, '', pipelineMoves(channel), [], false, []);
      expect(pipelineProgramSetupData(channel, text)).toEqual(copies);
    }
    // The optimise comparison's two programs.
    run(p, true);
    const both = pipelineOptimizeSetupData(p.k1, p.k2);
    expect(both.original).toEqual(buildSetupSheetData(p.k1, '', pipelineMoves(1), [], false, []));
    expect(both.optimized).toEqual(buildSetupSheetData(p.k2, '', pipelineMoves(2), [], false, []));
  });

  it('the optimise comparison in slices over the held texts equals the one given the texts', () => {
    run(p, true);
    const byText = pipelineOptimizeSetupData(p.k1, p.k2);
    expect([heldTextRevision(1, p.k1) >= 0, heldTextRevision(2, p.k2) >= 0]).toEqual([true, true]);
    const finish = (build: ReturnType<typeof beginPipelineOptimizeSetup>, budget: number) => {
      let steps = 1;
      while (!build.step(budget)) steps++;
      const result = build.result();
      build.release();
      return { result, steps };
    };
    for (const budget of [1, 64, WHOLE_STEP]) {
      const { result, steps } = finish(beginPipelineOptimizeSetup(p.k1, p.k2), budget);
      expect(result, `${budget} lines a step`).toEqual(byText);
      if (budget === 1) expect(steps).toBeGreaterThan(p.k1.split('\n').length);
    }
    // A build keeps the texts and moves it began with while the pipeline runs on.
    const started = beginPipelineOptimizeSetup(p.k1, p.k2);
    started.step(1);
    run({ ...p, k1: p.k2, k2: p.k1 }, true);
    expect(finish(started, 16).result).toEqual(byText);
    // A text the pipeline does not hold goes in through memory.
    run(p, true);
    const edited = `${p.k2}\nG1 X1 Z1 F0.3 (É)`;
    expect(heldTextRevision(2, edited)).toBe(-1);
    expect(finish(beginPipelineOptimizeSetup(p.k1, edited), 64).result).toEqual(pipelineOptimizeSetupData(p.k1, edited));
  });

  it('the cost report shows the same figures', () => {
    run(p);
    const costs = { T0101: { numEdges: 4, costPerInsert: 12, toolLifePerEdge: 15, toolLifeUnit: 'minutes' as const }, T1: { numEdges: 2, costPerInsert: 8, toolLifePerEdge: 100 } };
    const render = (fromPipeline: boolean) =>
      renderToString(
        <CostAnalysisReport rawProgram={p.k1} moves={pipelineMoves(1)} fromPipeline={fromPipeline} costOverrides={costs} onClose={() => {}} />,
      );
    expect(render(true)).toBe(render(false));
  });

  it('the setup sheet reads the core\'s hand-over as the copied one', () => {
    const { summary, config } = run(p);
    for (const isDual of [true, false]) {
      const fields = {
        rawK1: p.k1, rawK2: isDual ? p.k2 : '', isDual, k1t: channelTransform(config, 1), k2t: channelTransform(config, 2),
        syncPoints: isDual ? summary.syncPoints : [], isOptimizeMode: false, isCostAnalysisMode: !isDual,
        dialect: config.cncDialect, mitsubishiGCodeList: config.mitsubishiGCodeList ?? 3,
      };
      const copied = JSON.stringify({ ...fields, movesK1: pipelineMoves(1), movesK2: isDual ? pipelineMoves(2) : [] });
      const text = pipelineSetupSheetInput(fields);
      expect(setupSheetView(text)).toEqual(setupSheetView(copied));
      expect(Object.keys(JSON.parse(text))).toEqual(['rawK1', 'rawK2', 'movesK1', 'movesK2', 'isDual', 'k1t', 'k2t', 'syncPoints', 'isOptimizeMode', 'isCostAnalysisMode', 'dialect', 'mitsubishiGCodeList']);
      expect(JSON.parse(text)).toEqual(JSON.parse(copied));
    }
  });
});

describe('figures over the held moves read the texts as the machine does', () => {
  it('takes a Mitsubishi G92 S for the spindle limit under G-code list 3 and for a speed under list 2', () => {
    const text = ['T0101', 'G92 S2800', 'G96 S200', 'G0 X50 Z2', 'G1 Z-10 F0.2'].join('\n');
    for (const [list, limit, speed] of [[3, 2800, null], [2, null, { min: 2800, max: 2800 }]] as const) {
      const p = { name: 'mitsubishi', k1: text, k2: text, config: { cncDialect: 'mitsubishi', mitsubishiGCodeList: list } };
      run(p);
      const own = pipelineProgramSetupData(1, text).ch1Tools[0];
      expect([own.g50S, own.speedG97, own.noG50Warning], `list ${list}`).toEqual([limit, speed, limit === null]);
      run(p, true);
      const both = pipelineOptimizeSetupData(text, text);
      expect([both.original.ch1Tools[0].g50S, both.optimized.ch1Tools[0].g50S], `list ${list}`).toEqual([limit, limit]);
    }
  });
});
