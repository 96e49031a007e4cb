// The cost analysis report of the K1 program: cost per part, per-tool costs,
// batch totals, an optional time breakdown and an optional energy estimate.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  buildSetupSheetData,
  energyEstimate,
  formatMinutes,
  pipelineProgramSetupData,
  programBatch,
  programCostSummary,
  timeBreakdown,
  type CostOverrideMap,
  type Move,
  type TimeBreakdown,
} from '../core';
import { numberFieldAttrs, readNumberText } from '../base/number-field';
import { useEscapeClose } from '../frame/escape';
import { useLang } from '../i18n';
import { readStorage, writeStorage } from '../base/storage';
import { groupedQuantity, printCostReport } from './report-outputs';

export const COST_SECTIONS_KEY = 'cost-report-section-vis';
export interface CostSections {
  chart: boolean;
  energy: boolean;
}
const DEFAULT_SECTIONS: CostSections = { chart: false, energy: false };

// Exported for its tests, which check it alone; in the page only `CostAnalysisReport` calls it.
export function readCostSections(): CostSections {
  try {
    const raw = readStorage(COST_SECTIONS_KEY);
    const parsed: unknown = raw ? JSON.parse(raw) : null;
    if (!parsed || typeof parsed !== 'object') return { ...DEFAULT_SECTIONS };
    const p = parsed as Partial<Record<keyof CostSections, unknown>>;
    return {
      chart: typeof p.chart === 'boolean' ? p.chart : DEFAULT_SECTIONS.chart,
      energy: typeof p.energy === 'boolean' ? p.energy : DEFAULT_SECTIONS.energy,
    };
  } catch {
    return { ...DEFAULT_SECTIONS };
  }
}

/** An empty field gives no quantity; any other entry its whole part, not below 0. */
export function parseQuantity(text: string): number | '' {
  if (text.trim() === '') return '';
  const n = readNumberText(text);
  return n === null ? '' : Math.max(0, Math.trunc(n));
}

const money4 = (v: number | null | undefined) => (v === null || v === undefined ? '—' : v.toFixed(4));
const SEGMENTS: { key: keyof TimeBreakdown; color: string; tip: string; legend: string }[] = [
  { key: 'cutting', color: '#22c55e', tip: 'Cutting', legend: 'Cutting' },
  { key: 'rapid', color: '#3b82f6', tip: 'Rapid', legend: 'Rapid/G0' },
  { key: 'toolChange', color: '#eab308', tip: 'Tool change', legend: 'Tool change' },
  { key: 'other', color: '#6b7280', tip: 'Other', legend: 'Other' },
];

export function BreakdownChart({ breakdown }: { breakdown: TimeBreakdown }) {
  const scale = Math.max(breakdown.total, 0.01);
  let x = 10;
  const rects = SEGMENTS.map((s) => {
    const w = (breakdown[s.key] / scale) * 340;
    const at = x;
    x += w;
    if (w < 0.5) return null;
    return (
      <rect key={s.key} x={at} y={0} width={w} height={22} rx={2} fill={s.color} opacity={0.85}>
        <title>{`${s.tip}: ${breakdown[s.key].toFixed(2)} min`}</title>
      </rect>
    );
  });
  return (
    <svg width={430} height={48} data-chart="breakdown">
      {rects}
      <text x={x + 4} y={15} font-size={10} fill="currentColor">
        {formatMinutes(breakdown.total)}
      </text>
      {SEGMENTS.map((s, i) => (
        <g key={s.key}>
          <rect x={10 + 88 * i} y={32} width={9} height={9} rx={1} fill={s.color} />
          <text x={10 + 88 * i + 13} y={40} font-size={9} fill="currentColor">
            {s.legend}
          </text>
        </g>
      ))}
    </svg>
  );
}

export interface CostAnalysisReportProps {
  rawProgram: string;
  moves: readonly Move[];
  /**
   * The moves are the pipeline's K1 list: the core prices the list it holds
   * (`moves` then only tells when it changed).
   */
  fromPipeline?: boolean;
  costOverrides: CostOverrideMap;
  onClose(): void;
}

const cellStyle = { padding: '4px 8px', borderBottom: '1px solid var(--border, #333)', textAlign: 'left' as const };
const cardStyle = { flex: '1 1 0', padding: '10px 12px', border: '1px solid var(--border, #333)', borderRadius: '6px' };
const sectionTitle = { margin: '16px 0 8px', fontSize: '13px', textTransform: 'uppercase' as const, opacity: 0.8 };

export function CostAnalysisReport(props: CostAnalysisReportProps) {
  const { t } = useLang();
  const [qtyText, setQtyText] = useState('');
  const [powerText, setPowerText] = useState('5');
  // A typed power below 0, or no number, counts as 0.
  const powerKw = Math.max(0, readNumberText(powerText) ?? 0);
  useEscapeClose(props.onClose);
  const [landscape, setLandscape] = useState(true);
  const [sectionsOpen, setSectionsOpen] = useState(false);
  const [sections, setSections] = useState<CostSections>(readCostSections);
  const popover = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!sectionsOpen) return;
    const onDown = (e: MouseEvent) => {
      if (popover.current && !popover.current.contains(e.target as Node)) setSectionsOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [sectionsOpen]);

  const setSection = (key: keyof CostSections, on: boolean) => {
    const next = { ...sections, [key]: on };
    setSections(next);
    writeStorage(COST_SECTIONS_KEY, JSON.stringify(next));
  };

  const quantity = parseQuantity(qtyText);
  const qty = typeof quantity === 'number' && quantity > 0 ? quantity : 0;
  // The setup data is the costly part: it follows the program alone, not
  // the quantity or the power typed in the report.
  const data = useMemo(
    () =>
      props.fromPipeline
        ? pipelineProgramSetupData(1, props.rawProgram)
        : buildSetupSheetData(props.rawProgram, '', props.moves, [], false, []),
    [props.rawProgram, props.moves, props.fromPipeline],
  );
  const figures = useMemo(() => {
    const summary = programCostSummary(data, props.costOverrides);
    const batch = qty > 0 ? programBatch(summary, qty) : null;
    const s = data.stats.ch1;
    const breakdown = timeBreakdown(s.timeCutting, s.timeG0, s.timeToolChange, s.timeDwell, s.timeTotal);
    const energy = energyEstimate(powerKw, summary.totalTimeMins, summary.totalTimeMins, qty);
    return { data, summary, batch, breakdown, energy };
  }, [data, props.costOverrides, qty, powerKw]);
  const { summary, batch, breakdown, energy } = figures;
  const name = summary.programName || 'Program';

  const print = () =>
    printCostReport({
      programName: summary.programName,
      summary,
      batch,
      quantity: qty,
      quantityText: groupedQuantity(qty),
      breakdown,
      energy,
      sections,
      powerKw,
      landscape,
    });

  const lifeText = (life: number | null, unit: string) =>
    life === null ? '—' : `${life} ${unit === 'minutes' ? 'min/edge' : 'parts/edge'}`;
  const share = (v: number) => (breakdown.total > 0 ? `${((v / breakdown.total) * 100).toFixed(1)}%` : '—');

  return (
    <div
      data-report="cost"
      style={{ position: 'fixed', inset: 0, zIndex: 1100, background: 'rgba(0,0,0,0.6)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
      onClick={(e) => {
        if (e.target === e.currentTarget) props.onClose();
      }}
    >
      <div
        role="dialog"
        style={{ width: '820px', maxWidth: '96vw', maxHeight: '90vh', display: 'flex', flexDirection: 'column', background: 'var(--panel, #1e1e1e)', color: 'var(--text, #ddd)', border: '1px solid var(--border, #333)', borderRadius: '8px', overflow: 'hidden' }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: '10px', padding: '10px 14px', borderBottom: '1px solid var(--border, #333)', flexWrap: 'wrap' }}>
          <strong>{'💰 ' + t('costAnalysisMode')}</strong>
          <span style={{ opacity: 0.8 }} data-field="program">{name}</span>
          <span style={{ flex: '1 1 auto' }} />
          <label style={{ display: 'flex', alignItems: 'center', gap: '4px', fontSize: '12px' }}>
            {t('rptQty')}
            <input {...numberFieldAttrs(qtyText)} placeholder="0" data-field="qty" value={qtyText} style={{ width: '80px' }} onInput={(e) => setQtyText((e.target as HTMLInputElement).value)} />
          </label>
          <label style={{ display: 'flex', alignItems: 'center', gap: '4px', fontSize: '12px' }}>
            <input type="checkbox" data-field="landscape" checked={landscape} onChange={(e) => setLandscape((e.target as HTMLInputElement).checked)} />
            {t('rptLandscapePdf')}
          </label>
          <div style={{ position: 'relative' }} ref={popover}>
            <button type="button" data-action="sections" onClick={() => setSectionsOpen((o) => !o)}>
              {t('rptSections')}
            </button>
            {sectionsOpen && (
              <div data-popover="sections" style={{ position: 'absolute', right: 0, top: '100%', zIndex: 2, width: '220px', padding: '10px', background: 'var(--panel, #1e1e1e)', border: '1px solid var(--border, #333)', borderRadius: '6px' }}>
                <div style={{ fontWeight: 600, marginBottom: '6px' }}>{t('rptSections')}</div>
                {(
                  [
                    ['chart', 'rptCycleBreakdownChart'],
                    ['energy', 'rptEnergyEstimate'],
                  ] as const
                ).map(([key, label]) => (
                  <label key={key} style={{ display: 'flex', gap: '6px', fontSize: '12px', padding: '2px 0' }}>
                    <input type="checkbox" data-section={key} checked={sections[key]} onChange={(e) => setSection(key, (e.target as HTMLInputElement).checked)} />
                    {t(label)}
                  </label>
                ))}
              </div>
            )}
          </div>
          <button type="button" data-action="print" onClick={print}>
            {t('rptPdfPrint')}
          </button>
          <button type="button" data-action="close" onClick={props.onClose}>
            ✕
          </button>
        </div>
        <div style={{ overflowY: 'auto', padding: '12px 16px' }}>
          <h4 style={sectionTitle}>{t('rptSummary')}</h4>
          <div style={{ display: 'flex', gap: '10px' }}>
            <div style={cardStyle} data-card="cycle-time">
              <div style={{ fontSize: '11px', opacity: 0.7 }}>{t('rptCycleTime')}</div>
              <div style={{ fontSize: '18px' }}>{formatMinutes(summary.totalTimeMins)}</div>
            </div>
            <div style={cardStyle} data-card="cost-per-part">
              <div style={{ fontSize: '11px', opacity: 0.7 }}>{t('rptCostPerPart')}</div>
              {summary.totalCostPerPart === null ? (
                <div style={{ fontSize: '12px', color: '#fbbf24' }} data-banner="fill-costs">
                  {t('rptFillCostFieldsBanner')}
                </div>
              ) : (
                <div style={{ fontSize: '18px' }}>{summary.totalCostPerPart.toFixed(4)}</div>
              )}
            </div>
          </div>

          <h4 style={sectionTitle}>{t('rptPerToolCostBreakdown')}</h4>
          <table style={{ width: '100%', borderCollapse: 'collapse', fontSize: '12px' }} data-table="tools">
            <thead>
              <tr>
                <th style={{ ...cellStyle, width: '80px' }}>Tool</th>
                <th style={{ ...cellStyle, width: '90px' }}>Est. Time</th>
                <th style={{ ...cellStyle, width: '110px' }}>Edges/Insert</th>
                <th style={{ ...cellStyle, width: '110px' }}>Cost/Insert</th>
                <th style={{ ...cellStyle, width: '130px' }}>Tool Life</th>
                <th style={cellStyle}>Cost / Part</th>
              </tr>
            </thead>
            <tbody>
              {summary.toolRows.map((r) => (
                <tr key={r.toolCode}>
                  <td style={cellStyle}>{r.toolCode}</td>
                  <td style={cellStyle}>{r.estTimeMinutes === null ? '—' : formatMinutes(r.estTimeMinutes)}</td>
                  <td style={cellStyle}>{r.cost.numEdges === null ? '—' : String(r.cost.numEdges)}</td>
                  <td style={cellStyle}>{money4(r.cost.costPerInsert)}</td>
                  <td style={cellStyle}>{lifeText(r.cost.toolLifePerEdge, r.cost.toolLifeUnit)}</td>
                  <td style={cellStyle}>{money4(r.cost.costPerPart)}</td>
                </tr>
              ))}
            </tbody>
          </table>

          <h4 style={sectionTitle}>
            {t('rptBatchSummary')}
            {batch ? ` (${groupedQuantity(qty)} pcs)` : ''}
          </h4>
          {!batch ? (
            <div style={{ fontSize: '12px', opacity: 0.8 }}>{t('rptEnterQtyBatch')}</div>
          ) : (
            <>
              <div style={{ display: 'flex', gap: '10px', marginBottom: '8px' }}>
                <div style={cardStyle}>
                  <div style={{ fontSize: '11px', opacity: 0.7 }}>{t('rptBatchCycleTime')}</div>
                  <div style={{ fontSize: '16px' }}>{formatMinutes(batch.batchTimeMins)}</div>
                </div>
                <div style={cardStyle}>
                  <div style={{ fontSize: '11px', opacity: 0.7 }}>{t('rptBatchToolingCost')}</div>
                  {batch.batchCost === null ? (
                    <div style={{ fontSize: '12px', color: '#fbbf24' }}>{t('rptFillCostFieldsBanner')}</div>
                  ) : (
                    <div style={{ fontSize: '16px' }}>{batch.batchCost.toFixed(2)}</div>
                  )}
                </div>
              </div>
              <table style={{ width: '100%', borderCollapse: 'collapse', fontSize: '12px' }}>
                <thead>
                  <tr>
                    <th style={{ ...cellStyle, width: '80px' }}>Tool</th>
                    <th style={cellStyle}>Inserts Needed</th>
                    <th style={cellStyle}>Batch Cost</th>
                  </tr>
                </thead>
                <tbody>
                  {batch.toolRows.map((r) => (
                    <tr key={r.toolCode}>
                      <td style={cellStyle}>{r.toolCode}</td>
                      <td style={cellStyle}>{r.insertsNeeded === null ? '—' : String(r.insertsNeeded)}</td>
                      <td style={cellStyle}>{money4(r.batchCost)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          )}

          {sections.chart && (
            <>
              <h4 style={sectionTitle}>{t('rptCycleBreakdownChart')}</h4>
              <BreakdownChart breakdown={breakdown} />
              <table style={{ minWidth: '360px', borderCollapse: 'collapse', fontSize: '12px' }} data-table="breakdown">
                <thead>
                  <tr>
                    <th style={{ ...cellStyle, width: '160px' }}>Category</th>
                    <th style={{ ...cellStyle, width: '90px' }}>Time</th>
                    <th style={{ ...cellStyle, width: '60px' }}>%</th>
                  </tr>
                </thead>
                <tbody>
                  {(
                    [
                      ['Cutting (G1/G2/G3)', breakdown.cutting],
                      ['Rapid / G0', breakdown.rapid],
                      ['Tool change', breakdown.toolChange],
                      ['Other / dwell', breakdown.other],
                    ] as const
                  ).map(([label, v]) => (
                    <tr key={label}>
                      <td style={cellStyle}>{label}</td>
                      <td style={cellStyle}>{formatMinutes(v)}</td>
                      <td style={cellStyle}>{share(v)}</td>
                    </tr>
                  ))}
                  <tr style={{ fontWeight: 'bold' }}>
                    <td style={cellStyle}>Total</td>
                    <td style={cellStyle}>{formatMinutes(breakdown.total)}</td>
                    <td style={cellStyle}>100%</td>
                  </tr>
                </tbody>
              </table>
            </>
          )}

          {sections.energy && (
            <>
              <h4 style={sectionTitle}>{t('rptEnergyEstimate')}</h4>
              <label style={{ display: 'flex', alignItems: 'center', gap: '6px', fontSize: '12px' }}>
                Machine power
                <input {...numberFieldAttrs(powerText)} data-field="power" value={powerText} style={{ width: '70px' }} onInput={(e) => setPowerText((e.target as HTMLInputElement).value)} />
                kW
                <span style={{ opacity: 0.7 }}>⚠ rough estimate — average power draw assumed</span>
              </label>
              <div style={{ display: 'flex', gap: '10px', marginTop: '8px' }}>
                <div style={cardStyle} data-card="energy-part">
                  <div style={{ fontSize: '11px', opacity: 0.7 }}>Per Part</div>
                  <div>{energy.origPerPartKwh.toFixed(4) + ' kWh'}</div>
                </div>
                {qty > 0 && (
                  <div style={cardStyle} data-card="energy-batch">
                    <div style={{ fontSize: '11px', opacity: 0.7 }}>{`Batch (${groupedQuantity(qty)} pcs)`}</div>
                    <div>{(energy.origBatchKwh ?? 0).toFixed(2) + ' kWh'}</div>
                  </div>
                )}
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
