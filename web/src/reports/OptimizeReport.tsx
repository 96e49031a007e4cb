// The optimise comparison report: cycle time, tooling cost per part, batch
// figures and the optional change log, breakdown chart, energy estimate and
// break-even verdict of the original (K1) against the optimised (K2) program.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { exportOptimizeReportXlsx, groupedQuantity, printOptimizeReport } from './report-outputs';
import type { ComponentChildren, JSX } from 'preact';
import {
  beginPipelineOptimizeSetup, breakEven, buildChangeLog, compareBatch, compareTools, energyEstimate, formatMinutes,
  timeBreakdown, WHOLE_STEP, type CostOverride, type Move, type OptimizeSetupData, type SetupSheetData, type SyncPoint,
  type TimeBreakdown,
} from '../core';
import { numberFieldAttrs } from '../base/number-field';
import { useEscapeClose } from '../frame/escape';
import { afterQueued, messageClock, startPaintJob } from '../view/paintJob';
import { useLang } from '../i18n';
import { readStorage, writeStorage } from '../base/storage';
import {
  difference, GREEN, MUTED, money, nonNegative, OPTIMIZED_COLOR, ORIGINAL_COLOR, parseQuantity, parseSections, pieces,
  RED, atShown, savingChange, savingColor, savingPct, SECTION_VIS_KEY, toolStatus, type SectionVisibility,
} from './optimizeTexts';

export interface OptimizeReportProps {
  rawOriginal: string;
  rawOptimized: string;
  movesOriginal: readonly Move[];
  movesOptimized: readonly Move[];
  syncPoints: readonly SyncPoint[];
  costOverridesOrig: Record<string, CostOverride>;
  costOverridesOpt: Record<string, CostOverride>;
  defaultExportDir: string;
  onClose(): void;
}

const EMPTY_DATA: SetupSheetData = {
  programName: '',
  ch1Tools: [],
  ch2Tools: [],
  isDual: false,
  stats: {} as SetupSheetData['stats'],
};

const card: JSX.CSSProperties = { flex: 1, minWidth: '240px', padding: '10px', border: '1px solid var(--border)', borderRadius: '6px', background: 'var(--bg-secondary)' };
const heading: JSX.CSSProperties = { margin: '16px 0 8px', fontSize: '13px', fontWeight: 700 };
const th: JSX.CSSProperties = { textAlign: 'left', padding: '4px 6px', borderBottom: '1px solid var(--border)', fontWeight: 600 };
const td: JSX.CSSProperties = { padding: '3px 6px', borderBottom: '1px solid var(--border)', fontFamily: 'monospace' };
const small: JSX.CSSProperties = { fontSize: '10px', color: MUTED };

function Cell({ label, value, color, sub }: { label: string; value: string; color?: string; sub?: ComponentChildren }) {
  return (
    <div style={{ flex: 1, textAlign: 'center' }}>
      <div style={small}>{label}</div>
      <div style={{ fontSize: '15px', fontWeight: 700, color: color ?? 'var(--text-primary)' }}>{value}</div>
      {sub !== undefined && <div style={{ fontSize: '11px', color: color ?? MUTED }}>{sub}</div>}
    </div>
  );
}

function stats(d: SetupSheetData) {
  const c = d.stats?.ch1;
  return timeBreakdown(c?.timeCutting ?? 0, c?.timeG0 ?? 0, c?.timeToolChange ?? 0, c?.timeDwell ?? 0, c?.timeTotal ?? 0);
}

const SEGMENTS: { key: keyof TimeBreakdown; label: string; legend: string; color: string }[] = [
  { key: 'cutting', label: 'Cutting', legend: 'Cutting', color: '#22c55e' },
  { key: 'rapid', label: 'Rapid', legend: 'Rapid/G0', color: '#3b82f6' },
  { key: 'toolChange', label: 'Tool change', legend: 'Tool change', color: '#eab308' },
  { key: 'other', label: 'Other', legend: 'Other/dwell', color: '#6b7280' },
];

/** The two programs' time breakdowns as stacked bars. */
export function BreakdownChart({ orig, opt }: { orig: TimeBreakdown; opt: TimeBreakdown }) {
  const scale = Math.max(orig.total, opt.total, 0.01);
  const lane = (b: TimeBreakdown, y: number, name: string, color: string) => {
    let x = 80;
    const parts: ComponentChildren[] = [];
    for (const s of SEGMENTS) {
      const w = (b[s.key] / scale) * 380;
      if (w < 0.5) continue;
      parts.push(
        <rect key={s.key} data-segment={s.key} x={x} y={y} width={w} height={28} rx={2} fill={s.color} opacity={0.85}>
          <title>{`${s.label}: ${b[s.key].toFixed(2)} min`}</title>
        </rect>,
      );
      x += w;
    }
    return (
      <g key={name}>
        <text x={2} y={y + 18} font-size={10} font-weight={600} fill={color}>{name}</text>
        {parts}
        <text x={x + 4} y={y + 18} font-size={10} fill="var(--text-primary)">{formatMinutes(b.total)}</text>
      </g>
    );
  };
  return (
    <svg data-chart="breakdown" width={540} height={192} viewBox="0 0 540 192">
      {lane(orig, 8, 'Original', ORIGINAL_COLOR)}
      {lane(opt, 46, 'Optimized', OPTIMIZED_COLOR)}
      {SEGMENTS.map((s, i) => (
        <g key={s.key}>
          <rect x={80 + 100 * i} y={90} width={10} height={10} rx={1} fill={s.color} />
          <text x={80 + 100 * i + 14} y={99} font-size={9} fill="var(--text-secondary)">{s.legend}</text>
        </g>
      ))}
    </svg>
  );
}

const EMPTY_PAIR: OptimizeSetupData = { original: EMPTY_DATA, optimized: EMPTY_DATA };

/** Two programs together up to this many characters are priced at once, as the pipeline runs them. */
export const SLICED_FROM_CHARS = 250_000;
/** Lines of a text scanned in one step of the core (about a millisecond). */
const STEP_LINES = 4096;

// A build that fails shows the report of two empty programs, as it always did.
function orEmpty(build: () => OptimizeSetupData): OptimizeSetupData {
  try {
    return build();
  } catch (e) {
    console.error(e);
    return EMPTY_PAIR;
  }
}

function setupDataNow(rawOriginal: string, rawOptimized: string): OptimizeSetupData {
  const build = beginPipelineOptimizeSetup(rawOriginal, rawOptimized);
  try {
    while (!build.step(WHOLE_STEP));
    return build.result();
  } finally {
    build.release();
  }
}

/**
 * Both programs' setup data over the moves the pipeline holds: at once for
 * short programs, else a slice at a time between the page's other work (null
 * until the first is ready; after a change the last one stands until the new
 * one is).
 */
function useOptimizeSetupData(props: OptimizeReportProps): OptimizeSetupData | null {
  const { rawOriginal, rawOptimized, movesOriginal, movesOptimized } = props;
  // The costly part runs once per change of the programs.
  const input = useMemo(() => ({ rawOriginal, rawOptimized }), [rawOriginal, rawOptimized, movesOriginal, movesOptimized]);
  const now = useMemo(
    () => (rawOriginal.length + rawOptimized.length < SLICED_FROM_CHARS ? orEmpty(() => setupDataNow(rawOriginal, rawOptimized)) : undefined),
    [input],
  );
  const [late, setLate] = useState<{ input: typeof input; data: OptimizeSetupData } | null>(null);
  const shown = useRef<OptimizeSetupData | null>(null);
  useEffect(() => {
    if (now !== undefined) return;
    let data = EMPTY_PAIR;
    function* steps() {
      const build = beginPipelineOptimizeSetup(input.rawOriginal, input.rawOptimized);
      try {
        while (!build.step(STEP_LINES)) yield;
        data = build.result();
      } finally {
        build.release();
      }
    }
    // The report is drawn in a task of its own, not after the last slice.
    let cancelShow: (() => void) | null = null;
    const arrive = (d: OptimizeSetupData) => (cancelShow = afterQueued(() => setLate({ input, data: d })));
    const job = startPaintJob(steps(), () => arrive(data), {
      clock: messageClock,
      onError: (e) => {
        console.error(e);
        arrive(EMPTY_PAIR);
      },
    });
    return () => {
      job.cancel();
      cancelShow?.();
    };
  }, [input, now]);
  if (now !== undefined) shown.current = now;
  else if (late && late.input === input) shown.current = late.data;
  return shown.current;
}

export function OptimizeReport(props: OptimizeReportProps) {
  useEscapeClose(props.onClose);
  const data = useOptimizeSetupData(props);
  // Until the figures of two long programs are ready the page stays as it
  // was before the report was asked for.
  return data && <ReportDialog {...props} data={data} />;
}

function ReportDialog(props: OptimizeReportProps & { data: OptimizeSetupData }) {
  const { data } = props;
  const { t } = useLang();
  const tx = t;
  const [qtyRaw, setQtyRaw] = useState('');
  const [landscape, setLandscape] = useState(true);
  const [popover, setPopover] = useState(false);
  const [sections, setSections] = useState<SectionVisibility>(() => parseSections(readStorage(SECTION_VIS_KEY)));
  const [powerRaw, setPowerRaw] = useState('5');
  const [rateRaw, setRateRaw] = useState('60');
  const popRef = useRef<HTMLDivElement>(null);

  const comparison = useMemo(
    () => compareTools(data.original, data.optimized, props.costOverridesOrig, props.costOverridesOpt),
    [data, props.costOverridesOrig, props.costOverridesOpt],
  );
  const changeLog = useMemo(() => buildChangeLog(comparison.toolDiffs), [comparison]);
  const breakdowns = useMemo(() => ({ orig: stats(data.original), opt: stats(data.optimized) }), [data]);

  const quantity = parseQuantity(qtyRaw);
  const qty = quantity !== null && quantity > 0 ? quantity : 0;
  const power = nonNegative(powerRaw);
  const rate = nonNegative(rateRaw);
  const batch = useMemo(() => (qty > 0 ? compareBatch(comparison, qty) : null), [comparison, qty]);
  const energy = useMemo(
    () => energyEstimate(power, comparison.origTotalTimeMins, comparison.optTotalTimeMins, qty),
    [power, comparison, qty],
  );
  const be = useMemo(
    () => breakEven(comparison.origTotalTimeMins, comparison.optTotalTimeMins, rate, comparison.origTotalCostPerPart, comparison.optTotalCostPerPart),
    [rate, comparison],
  );

  useEffect(() => {
    if (!popover) return;
    const onDown = (e: MouseEvent) => {
      if (popRef.current && !popRef.current.contains(e.target as Node)) setPopover(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [popover]);

  const setSection = (key: keyof SectionVisibility, on: boolean) => {
    const next = { ...sections, [key]: on };
    setSections(next);
    writeStorage(SECTION_VIS_KEY, JSON.stringify(next));
  };

  const exportExcel = () => {
    exportOptimizeReportXlsx(
      data.original.programName || 'program', data.original.ch1Tools, data.optimized.ch1Tools,
      props.costOverridesOrig, props.costOverridesOpt, comparison, qty > 0 ? qty : 1, props.defaultExportDir,
      sections.changelog ? changeLog : null, sections.chart ? breakdowns : null,
      sections.energy ? energy : null, sections.breakeven ? be : null,
    ).catch((e: unknown) => alert('Excel export error: ' + (e instanceof Error ? e.message : String(e))));
  };
  const print = () =>
    printOptimizeReport({
      programName: data.original.programName, comparison, batch, quantity: qty, quantityText: groupedQuantity(qty),
      changeLog, breakdowns, energy, breakEven: be, sections, powerKw: power, hourlyRate: rate, landscape,
    });

  const c = comparison;
  const mins = (v: number) => formatMinutes(v);
  const m4 = (v: number) => v.toFixed(4);
  const m2 = (v: number) => v.toFixed(2);
  const bothCostsUnknown = c.origTotalCostPerPart === null && c.optTotalCostPerPart === null;
  const savedHeading = (saved: number | null, format: (v: number) => string) =>
    saved === null || atShown(saved, format) >= 0 ? tx('rptSaved') : '↑';

  const sectionBox = (key: keyof SectionVisibility, label: string) => (
    <label style={{ display: 'flex', gap: '6px', alignItems: 'center', padding: '3px 0', fontSize: '12px' }}>
      <input type="checkbox" data-section={key} checked={sections[key]} onChange={(e) => setSection(key, (e.target as HTMLInputElement).checked)} />
      {label}
    </label>
  );

  const summary = (
    <section data-report-section="summary">
      <div style={heading}>{tx('rptSummary')}</div>
      <div style={{ display: 'flex', gap: '10px', flexWrap: 'wrap' }}>
        <div style={card} data-card="cycle-time">
          <div style={{ fontWeight: 600, marginBottom: '6px' }}>{tx('rptCycleTime')}</div>
          <div style={{ display: 'flex' }}>
            <Cell label={tx('rptOriginal')} value={mins(c.origTotalTimeMins)} />
            <Cell label={tx('rptOptimized')} value={mins(c.optTotalTimeMins)} />
            <Cell label={savedHeading(c.timeSavedMins, mins)} value={savingChange(c.timeSavedMins, mins)} color={savingColor(c.timeSavedMins, mins)} sub={savingPct(c.timeSavedMins, c.timeSavedPct)} />
          </div>
        </div>
        <div style={card} data-card="cost-per-part">
          <div style={{ fontWeight: 600, marginBottom: '6px' }}>{tx('rptCostPerPart')}</div>
          {bothCostsUnknown ? (
            <div style={small}>{tx('rptFillCostFieldsBanner')}</div>
          ) : (
            <div style={{ display: 'flex' }}>
              <Cell label={tx('rptOriginal')} value={money(c.origTotalCostPerPart)} />
              <Cell label={tx('rptOptimized')} value={money(c.optTotalCostPerPart)} />
              <Cell label={savedHeading(c.costSavedPerPart, m4)} value={savingChange(c.costSavedPerPart, m4)} color={savingColor(c.costSavedPerPart, m4)} sub={savingPct(c.costSavedPerPart, c.costSavedPct)} />
            </div>
          )}
        </div>
      </div>
    </section>
  );

  const perTool = (
    <section data-report-section="per-tool">
      <div style={heading}>{tx('rptPerToolComparison')}</div>
      <table style={{ minWidth: '700px', borderCollapse: 'collapse', fontSize: '12px' }}>
        <thead>
          <tr>
            {([['Tool', 80], ['Orig Time', 80], ['Opt Time', 80], ['Time Δ', 80], ['Orig Cost/Part', 90], ['Opt Cost/Part', 90], ['Cost Δ', 90], ['Status', undefined]] as const).map(([h, w]) => (
              <th key={h} style={{ ...th, width: w ? `${w}px` : undefined }}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {c.toolDiffs.map((d) => {
            const time = difference(d.timeChangedMin, mins);
            const cost = difference(d.costChangedPerPart, m4);
            const st = toolStatus(d);
            const est = (e: typeof d.original) => (e && e.estTimeMinutes !== null ? mins(e.estTimeMinutes) : '—');
            return (
              <tr key={d.toolCode} data-tool={d.toolCode}>
                <td style={td}>{d.toolCode}</td>
                <td style={td}>{est(d.original)}</td>
                <td style={td}>{est(d.optimized)}</td>
                <td style={{ ...td, color: time.color }}>{time.text}</td>
                <td style={td}>{money(d.origCost?.costPerPart)}</td>
                <td style={td}>{money(d.optCost?.costPerPart)}</td>
                <td style={{ ...td, color: cost.color }}>{cost.text}</td>
                <td style={{ ...td, color: st.color }} data-status={st.text}>{st.text}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );

  const batchSection = (
    <section data-report-section="batch">
      <div style={heading}>{tx('rptBatchSummary') + (batch ? ` (${pieces(batch.quantity)})` : '')}</div>
      {!batch ? (
        <div style={small}>{tx('rptEnterQtyBatch')}</div>
      ) : (
        <>
          <div style={{ display: 'flex', gap: '10px', flexWrap: 'wrap' }}>
            <div style={card} data-card="batch-time">
              <div style={{ fontWeight: 600, marginBottom: '6px' }}>{tx('rptBatchCycleTime')}</div>
              <div style={{ display: 'flex' }}>
                <Cell label={tx('rptOriginal')} value={mins(batch.origBatchTimeMins)} />
                <Cell label={tx('rptOptimized')} value={mins(batch.optBatchTimeMins)} />
                <Cell label={savedHeading(batch.batchTimeSavedMins, mins)} value={savingChange(batch.batchTimeSavedMins, mins)} color={savingColor(batch.batchTimeSavedMins, mins)} />
              </div>
            </div>
            <div style={card} data-card="batch-cost">
              <div style={{ fontWeight: 600, marginBottom: '6px' }}>{tx('rptBatchToolingCost')}</div>
              {batch.origBatchCost === null && batch.optBatchCost === null ? (
                <div style={small}>{tx('rptFillCostFieldsBanner')}</div>
              ) : (
                <div style={{ display: 'flex' }}>
                  <Cell label={tx('rptOriginal')} value={money(batch.origBatchCost)} />
                  <Cell label={tx('rptOptimized')} value={money(batch.optBatchCost)} />
                  <Cell label={savedHeading(batch.batchCostSaved, m2)} value={savingChange(batch.batchCostSaved, m2)} color={savingColor(batch.batchCostSaved, m2)} />
                </div>
              )}
            </div>
          </div>
          <table style={{ minWidth: '600px', borderCollapse: 'collapse', fontSize: '12px', marginTop: '8px' }}>
            <thead>
              <tr>
                <th style={{ ...th, width: '80px' }}>Tool</th>
                <th style={th}>Orig Inserts Needed</th>
                <th style={th}>Opt Inserts Needed</th>
                <th style={th}>Orig Batch Cost</th>
                <th style={th}>Opt Batch Cost</th>
              </tr>
            </thead>
            <tbody>
              {batch.toolRows.map((r) => (
                <tr key={r.toolCode}>
                  <td style={td}>{r.toolCode}</td>
                  <td style={td}>{r.origInsertsNeeded ?? '—'}</td>
                  <td style={td}>{r.optInsertsNeeded ?? '—'}</td>
                  <td style={td}>{money(r.origBatchCost)}</td>
                  <td style={td}>{money(r.optBatchCost)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </section>
  );

  const changelogSection = sections.changelog && (
    <section data-report-section="changelog">
      <div style={heading}>{tx('rptTextChangelog')}</div>
      {changeLog.map((e) => (
        <div key={e.toolCode} style={{ fontSize: '12px', padding: '2px 0' }}>
          <span style={{ fontFamily: 'monospace', fontWeight: 600, marginRight: '8px' }}>{e.toolCode}</span>
          <span style={e.hasChanges ? undefined : { color: MUTED, fontStyle: 'italic' }}>{e.lines.join('; ')}</span>
        </div>
      ))}
    </section>
  );

  const chartSection = sections.chart && (
    <section data-report-section="chart">
      <div style={heading}>{tx('rptCycleBreakdownChart')}</div>
      <BreakdownChart orig={breakdowns.orig} opt={breakdowns.opt} />
      <table style={{ minWidth: '480px', borderCollapse: 'collapse', fontSize: '12px' }}>
        <thead>
          <tr>
            <th style={{ ...th, width: '160px' }}>Category</th>
            <th style={{ ...th, width: '90px' }}>Original</th>
            <th style={{ ...th, width: '90px' }}>Optimized</th>
            <th style={{ ...th, width: '90px' }}>Saved</th>
          </tr>
        </thead>
        <tbody>
          {([['Cutting (G1/G2/G3)', 'cutting'], ['Rapid / G0', 'rapid'], ['Tool change', 'toolChange'], ['Other / dwell', 'other'], ['Total', 'total']] as const).map(([label, key]) => {
            const saved = atShown(breakdowns.orig[key] - breakdowns.opt[key], mins);
            const bold = key === 'total' ? { fontWeight: 700 } : {};
            return (
              <tr key={key} style={bold}>
                <td style={{ ...td, fontFamily: undefined }}>{label}</td>
                <td style={td}>{mins(breakdowns.orig[key])}</td>
                <td style={td}>{mins(breakdowns.opt[key])}</td>
                <td style={{ ...td, color: savingColor(saved) }}>{(saved >= 0 ? '↓' : '↑') + mins(Math.abs(saved))}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );

  const kwh = (v: number | null, digits: number) => (v !== null && Number.isFinite(v) ? `${v.toFixed(digits)} kWh` : '—');
  const k4 = (v: number) => kwh(v, 4);
  const k2 = (v: number) => kwh(v, 2);
  const energySection = sections.energy && (
    <section data-report-section="energy">
      <div style={heading}>{tx('rptEnergySavingsEst')}</div>
      <label style={{ fontSize: '12px', display: 'flex', gap: '6px', alignItems: 'center' }}>
        Machine power consumption
        <input {...numberFieldAttrs(powerRaw)} data-field="power" value={powerRaw} onInput={(e) => setPowerRaw((e.target as HTMLInputElement).value)} style={{ width: '70px' }} />
        kW
      </label>
      <div style={small}>⚠ rough estimate — average power draw assumed</div>
      <div style={{ display: 'flex', marginTop: '8px' }}>
        <Cell label="Original" value={kwh(energy.origPerPartKwh, 4)} sub="per part" />
        <Cell label="Optimized" value={kwh(energy.optPerPartKwh, 4)} sub="per part" />
        <Cell label={atShown(energy.savedPerPartKwh, k4) < 0 ? 'Increase' : 'Saved'} value={kwh(Math.abs(energy.savedPerPartKwh), 4)} color={savingColor(energy.savedPerPartKwh, k4)} sub="per part" />
      </div>
      {qty > 0 ? (
        <>
          <div style={{ ...heading, fontSize: '12px' }}>{`Batch (${pieces(qty)})`}</div>
          <div style={{ display: 'flex' }}>
            <Cell label="Original" value={kwh(energy.origBatchKwh, 2)} sub="total batch" />
            <Cell label="Optimized" value={kwh(energy.optBatchKwh, 2)} sub="total batch" />
            <Cell label={atShown(energy.savedBatchKwh ?? 0, k2) < 0 ? 'Increase' : 'Saved'} value={kwh(energy.savedBatchKwh === null ? null : Math.abs(energy.savedBatchKwh), 2)} color={savingColor(energy.savedBatchKwh, k2)} sub="total batch" />
          </div>
        </>
      ) : (
        <div style={small}>Enter a quantity to see batch energy totals.</div>
      )}
      {energy.savedPct !== null && <div style={{ fontSize: '12px', marginTop: '6px' }}>{`Energy saving: ${energy.savedPct.toFixed(1)}% per part`}</div>}
    </section>
  );

  const verdict = {
    'cheaper-immediately': { mark: '✓', color: GREEN },
    'never-breaks-even': { mark: '✗', color: RED },
    'same-cost': { mark: '=', color: MUTED },
    'no-data': { mark: '', color: MUTED },
  }[be.case];
  const breakevenSection = sections.breakeven && (
    <section data-report-section="breakeven">
      <div style={heading}>{tx('rptBreakevenAnalysis')}</div>
      <label style={{ fontSize: '12px', display: 'flex', gap: '6px', alignItems: 'center' }}>
        Machine hourly rate
        <input {...numberFieldAttrs(rateRaw)} data-field="rate" value={rateRaw} onInput={(e) => setRateRaw((e.target as HTMLInputElement).value)} style={{ width: '70px' }} />
        €/hr
      </label>
      <div style={small}>Total cost/part = tooling cost + (cycle time ÷ 60) × hourly rate</div>
      {be.case === 'no-data' ? (
        <div data-breakeven="no-data" style={{ fontSize: '12px', marginTop: '8px' }}>{be.message}</div>
      ) : (
        <>
          <div style={{ display: 'flex', marginTop: '8px' }}>
            <Cell label="Original" value={be.origTotalCostPerPart === null ? '—' : `${money(be.origTotalCostPerPart)} €`} sub="total cost / part" />
            <Cell label="Optimized" value={be.optTotalCostPerPart === null ? '—' : `${money(be.optTotalCostPerPart)} €`} sub="total cost / part" />
          </div>
          <div data-breakeven={be.case} style={{ fontSize: '12px', marginTop: '6px', color: verdict.color }}>{`${verdict.mark} ${be.message}`}</div>
          {!be.hasToolingData && (
            <div style={small}>Tooling costs not entered — comparison based on machine time cost only. Fill in cost fields in the Setup Sheet for a complete picture.</div>
          )}
        </>
      )}
    </section>
  );

  return (
    <div data-panel="optimize-report" style={{ position: 'fixed', inset: 0, zIndex: 9000, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <div data-backdrop style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.6)' }} onClick={props.onClose} />
      <div role="dialog" aria-modal="true" style={{ position: 'relative', width: '900px', maxWidth: '96vw', maxHeight: '90vh', display: 'flex', flexDirection: 'column', background: 'var(--bg-primary)', color: 'var(--text-primary)', border: '1px solid var(--border)', borderRadius: '8px' }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: '10px', padding: '10px 14px', borderBottom: '1px solid var(--border)', flexWrap: 'wrap', fontSize: '12px' }}>
          <strong style={{ fontSize: '14px' }}>⚙ Optimize Report</strong>
          <span data-field="program" style={{ color: MUTED }}>{data.original.programName || 'Program'}</span>
          <span style={{ flex: 1 }} />
          <label style={{ display: 'flex', gap: '4px', alignItems: 'center' }}>
            {tx('rptQty')}
            <input {...numberFieldAttrs(qtyRaw)} data-field="quantity" placeholder="0" value={qtyRaw} onInput={(e) => setQtyRaw((e.target as HTMLInputElement).value)} style={{ width: '80px' }} />
          </label>
          <label style={{ display: 'flex', gap: '4px', alignItems: 'center' }}>
            <input type="checkbox" data-field="landscape" checked={landscape} onChange={(e) => setLandscape((e.target as HTMLInputElement).checked)} />
            {tx('rptLandscapePdf')}
          </label>
          <div ref={popRef} style={{ position: 'relative' }}>
            <button type="button" data-action="sections" title="Optional report sections" onClick={() => setPopover((o) => !o)}>
              {tx('rptSections')}
            </button>
            {popover && (
              <div data-popover="sections" style={{ position: 'absolute', top: '100%', right: 0, zIndex: 1, width: '240px', marginTop: '4px', padding: '8px 10px', background: 'var(--bg-secondary)', border: '1px solid var(--border)', borderRadius: '6px' }}>
                <div style={{ fontWeight: 600, marginBottom: '4px' }}>{tx('rptSections')}</div>
                {sectionBox('changelog', tx('rptTextChangelog'))}
                {sectionBox('chart', tx('rptCycleBreakdownChart'))}
                {sectionBox('energy', tx('rptEnergySavingsEst'))}
                {sectionBox('breakeven', tx('rptBreakevenAnalysis'))}
                <div style={{ ...small, marginTop: '4px' }}>{tx('rptOptionalSectionsAutoSave')}</div>
              </div>
            )}
          </div>
          <button type="button" data-action="export-excel" onClick={exportExcel}>
            {tx('rptExportExcel')}
          </button>
          <button type="button" data-action="print" onClick={print}>
            {tx('rptPdfPrint')}
          </button>
          <button type="button" data-action="close" onClick={props.onClose} style={{ background: 'transparent', border: 'none', color: 'inherit', cursor: 'pointer', fontSize: '14px' }}>
            ✕
          </button>
        </div>
        <div style={{ overflow: 'auto', padding: '4px 14px 14px' }}>
          {summary}
          {perTool}
          {batchSection}
          {changelogSection}
          {chartSection}
          {energySection}
          {breakevenSection}
        </div>
      </div>
    </div>
  );
}
