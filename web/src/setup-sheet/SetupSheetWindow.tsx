// The setup sheet window: the main window's programs as a printable tool list
// with editable cells, hidden and hand-added rows, cost inputs in the cost
// modes, cycle times and a tool path drawing.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  formatMinutes,
  initCore,
  setupSheetPrintout,
  setupSheetRowTexts,
  setupSheetXls,
  setupSheetView,
  setupSheetXlsName,
  type CostOverrideMap,
  type ManualToolRow,
  type RowTexts,
  type SetupSheetState,
  type SetupSheetView,
  type ToolEntry,
} from '../core';
import { markNumberInput } from '../base/number-field';
import { readStorage, writeStorage } from '../base/storage';
import { sheetText } from '../i18n/sheet-text';
import { COST_OVERRIDES_KEY, parseOverrides } from './overrides';
import { HandoverReceiver, type HandoverProblem } from './handover';
import { errorText, printInFrame, saveXls } from './outputs';
import {
  COLUMN_GROUPS,
  COLUMNS,
  COLUMNS_KEY,
  applyCostEdit,
  automaticText,
  channelTitle,
  costFieldText,
  defaultColumns,
  localDate,
  newManualRow,
  readColumns,
  toolCountText,
  visibleColumns,
  type ColumnDef,
  type CostField,
  type SetupSheetColumns,
  type TextOverrideField,
  type TextOverrides,
} from './sheet-state';
import { SHEET_CSS } from './sheet-css';

interface Header {
  program: string;
  date: string;
  operator: string;
  stock: string;
  notes: string;
}

const ACCENT = { 1: '#00CFFF', 2: '#FF7A00' } as const;
const DASH = '—';

function Waiting(props: { problem: HandoverProblem | null }) {
  return (
    <div class="ss-root">
      <style>{SHEET_CSS}</style>
      {props.problem ? (
        <div class="ss-waiting" data-state="handover-failed" data-problem={props.problem}>
          <div class="ss-waiting-icon">⚠</div>
          <div class="ss-waiting-title">{sheetText(props.problem)}</div>
        </div>
      ) : (
        <div class="ss-waiting" data-state="waiting">
          <div class="ss-waiting-icon">📋</div>
          <div class="ss-waiting-title">Opening Setup Sheet from the main window…</div>
          <div class="ss-muted">Waiting for G-code data.</div>
        </div>
      )}
    </div>
  );
}

const addRowText = () => '+ ' + sheetText('ssAddToolRow').replace(/^\+ /, '');

/** A cell whose text can be overridden by the user: click to edit, "↺" back to the automatic value. */
function OverridableCell(props: {
  value: string;
  overridden: boolean;
  onCommit(text: string): void;
  onReset(): void;
}) {
  const [editing, setEditing] = useState(false);
  const closed = useRef(false);
  if (editing) {
    const finish = (text: string | null) => {
      if (closed.current) return;
      closed.current = true;
      setEditing(false);
      if (text !== null) props.onCommit(text);
    };
    return (
      <input
        class="ss-inline"
        value={props.value}
        ref={(el) => {
          if (el && document.activeElement !== el) {
            el.focus();
            el.select();
          }
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish((e.currentTarget as HTMLInputElement).value);
          else if (e.key === 'Escape') finish(null);
        }}
        onBlur={(e) => finish((e.currentTarget as HTMLInputElement).value)}
      />
    );
  }
  const open = () => {
    closed.current = false;
    setEditing(true);
  };
  return (
    <span class="ss-ov-wrap">
      <span class="ss-ov" title={props.value || undefined} onClick={open} onDblClick={open} data-overridden={props.overridden}>
        {props.value === '' ? <i class="ss-dash">{DASH}</i> : props.value}
      </span>
      {props.overridden && (
        <button type="button" class="ss-reset" title="Reset to auto" data-action="reset" onClick={props.onReset}>
          ↺
        </button>
      )}
    </span>
  );
}

function Lines(props: { parts: [string, string][] }) {
  const shown = props.parts.filter(([v]) => v !== '');
  if (shown.length === 0) return <>{DASH}</>;
  return (
    <>
      {shown.map(([v, unit], i) => (
        <div key={i}>
          {v} <small class="ss-unit">{unit}</small>
        </div>
      ))}
    </>
  );
}

interface TableProps {
  channel: 1 | 2;
  title: string;
  tools: ToolEntry[];
  manual: ManualToolRow[];
  columns: ColumnDef[];
  texts: Map<string, RowTexts>;
  overrides: TextOverrides;
  costs: CostOverrideMap;
  onOverride(rowKey: string, field: TextOverrideField, text: string | null): void;
  onCost(rowKey: string, field: CostField, value: string): void;
  onHide(rowKey: string): void;
  onManualEdit(id: string, field: keyof ManualToolRow, value: string | boolean): void;
  onManualRemove(id: string): void;
  onAdd(): void;
}

function ChannelTable(p: TableProps) {
  const key = p.channel === 1 ? 'ch1' : 'ch2';
  const accent = ACCENT[p.channel];
  const count = p.tools.length + p.manual.length;
  const toolCell = (c: ColumnDef, tool: ToolEntry, rowKey: string): ComponentChildren => {
    const r = p.texts.get(rowKey);
    const cost = p.costs[rowKey] ?? {};
    switch (c.key) {
      case 'offsetNum':
        return tool.offsetNum || DASH;
      case 'description': case 'insertPlate': case 'radius': case 'insertGrade': case 'holderType': case 'note':
      case 'holderIdInternal': case 'toolIdInternal': case 'insertIdInternal': {
        const field = c.key;
        const own = p.overrides[rowKey]?.[field];
        return (
          <OverridableCell
            value={own ?? automaticText(tool, field)}
            overridden={own !== undefined}
            onCommit={(text) => p.onOverride(rowKey, field, text)}
            onReset={() => p.onOverride(rowKey, field, null)}
          />
        );
      }
      case 'speed':
        return <Lines parts={[[r?.speedRpm ?? '', 'RPM'], [r?.speedVc ?? '', 'm/min']]} />;
      case 'feed':
        return <Lines parts={[[r?.feedRev ?? '', 'mm/rev'], [r?.feedMin ?? '', 'mm/min']]} />;
      case 'maxRpm':
        return (
          <>
            {r?.maxRpm ?? DASH}
            {tool.noG50Warning && (
              <span class="ss-warn" title="G96 without G50 — overspeed risk">
                {' '}⚠
              </span>
            )}
          </>
        );
      case 'xRange':
        return !r || r.xRange === DASH ? DASH : (
          <>
            <small class="ss-unit">Ø</small>
            {r.xRange}
          </>
        );
      case 'zRange':
        return r?.zRange ?? DASH;
      case 'spindleDir':
        return tool.spindleDir === 'CW/CCW' ? <span class="ss-warn">CW/CCW</span> : (tool.spindleDir ?? DASH);
      case 'coolant':
        if (tool.coolant === true) return <span class="ss-cool">✓</span>;
        if (tool.coolant === 'partial') return <span class="ss-warn">✓~</span>;
        return <span class="ss-muted">✗</span>;
      case 'estTime':
        return r?.estTime ?? DASH;
      case 'numEdges':
        return (
          <input type="text" inputMode="decimal" onInput={markNumberInput} class="ss-num" min={1} step={1} placeholder={DASH} data-cost="numEdges"
            value={costFieldText(cost.numEdges)}
            onChange={(e) => p.onCost(rowKey, 'numEdges', (e.currentTarget as HTMLInputElement).value)} />
        );
      case 'costPerInsert':
        return (
          <input type="text" inputMode="decimal" onInput={markNumberInput} class="ss-num" min={0} step={0.01} placeholder={DASH} data-cost="costPerInsert"
            value={costFieldText(cost.costPerInsert)}
            onChange={(e) => p.onCost(rowKey, 'costPerInsert', (e.currentTarget as HTMLInputElement).value)} />
        );
      case 'toolLife':
        return (
          <span class="ss-life">
            <input type="text" inputMode="decimal" onInput={markNumberInput} class="ss-num" min={0} step={1} placeholder={DASH} data-cost="toolLifePerEdge"
              value={costFieldText(cost.toolLifePerEdge)}
              onChange={(e) => p.onCost(rowKey, 'toolLifePerEdge', (e.currentTarget as HTMLInputElement).value)} />
            <select data-cost="toolLifeUnit" value={cost.toolLifeUnit === 'minutes' ? 'minutes' : 'parts'}
              onChange={(e) => p.onCost(rowKey, 'toolLifeUnit', (e.currentTarget as HTMLSelectElement).value)}>
              <option value="parts">parts</option>
              <option value="minutes">min</option>
            </select>
          </span>
        );
      case 'costPerPart':
        return r?.costPerPart ?? DASH;
    }
  };
  const manualCell = (c: ColumnDef, row: ManualToolRow): ComponentChildren => {
    if (c.cost) return <span class="ss-muted">{DASH}</span>;
    if (c.key === 'coolant') {
      return (
        <input type="checkbox" checked={row.coolant}
          onChange={(e) => p.onManualEdit(row.id, 'coolant', (e.currentTarget as HTMLInputElement).checked)} />
      );
    }
    const field = c.key as keyof ManualToolRow;
    return (
      <input class={'ss-text' + (c.centred ? ' ss-centred' : '')} placeholder={DASH} value={String(row[field] ?? '')}
        data-field={c.key}
        onInput={(e) => p.onManualEdit(row.id, field, (e.currentTarget as HTMLInputElement).value)} />
    );
  };
  return (
    <section class="ss-channel" data-channel={key}>
      <div class="ss-channel-title">
        <span style={{ color: accent }}>{p.title}</span>
        <span class="ss-muted">{toolCountText(count)}</span>
      </div>
      <div class="ss-table-wrap">
        <table class="ss-table">
          <thead>
            <tr>
              <th style={{ minWidth: '72px' }}>T-code</th>
              {p.columns.map((c) => (
                <th key={c.key} style={{ minWidth: `${c.minWidth}px` }} data-col={c.key}>
                  {c.head}
                </th>
              ))}
              <th style={{ width: '28px', minWidth: '28px' }} />
            </tr>
          </thead>
          <tbody>
            {p.tools.map((tool) => {
              const rowKey = `${key}:${tool.toolCode}`;
              return (
                <tr key={rowKey} data-row={rowKey}>
                  <td class="ss-code" style={{ color: accent }}>{tool.toolCode}</td>
                  {p.columns.map((c) => (
                    <td key={c.key} data-col={c.key} class={c.centred ? 'ss-centred' : undefined}>
                      {toolCell(c, tool, rowKey)}
                    </td>
                  ))}
                  <td>
                    <button type="button" class="ss-x" data-action="hide"
                      title="Hide this row from Setup Sheet (row-level override — does not edit the G-code)"
                      onClick={() => p.onHide(rowKey)}>
                      ×
                    </button>
                  </td>
                </tr>
              );
            })}
            {p.manual.map((row) => (
              <tr key={row.id} data-row={row.id} data-manual="true">
                <td>
                  <input class="ss-text ss-code" style={{ color: accent }} placeholder="T____" value={row.toolCode}
                    data-field="toolCode"
                    onInput={(e) => p.onManualEdit(row.id, 'toolCode', (e.currentTarget as HTMLInputElement).value)} />
                </td>
                {p.columns.map((c) => (
                  <td key={c.key} data-col={c.key} class={c.centred ? 'ss-centred' : undefined}>
                    {manualCell(c, row)}
                  </td>
                ))}
                <td>
                  <button type="button" class="ss-x" data-action="remove" title="Remove manually-added row"
                    onClick={() => p.onManualRemove(row.id)}>
                    ×
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <button type="button" class="ss-add" data-action="add-row" onClick={p.onAdd}>
        {addRowText()}
      </button>
    </section>
  );
}

function ColumnPicker(props: {
  columns: SetupSheetColumns;
  showCost: boolean;
  onToggle(key: ColumnDef['key'], on: boolean): void;
  onClose(): void;
  anchor: { current: HTMLElement | null };
}) {
  const box = useRef<HTMLDivElement>(null);
  const { onClose, anchor } = props;
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (box.current?.contains(target) || anchor.current?.contains(target)) return;
      onClose();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [onClose, anchor]);
  return (
    <div class="ss-picker" ref={box} data-panel="columns">
      <div class="ss-picker-title">{sheetText('ssVisibleColumns')}</div>
      {COLUMN_GROUPS.filter((g) => g !== 'ssGroupCostToolLife' || props.showCost).map((g) => (
        <div key={g} class="ss-picker-group" data-group={g}>
          <div class="ss-picker-group-label">{sheetText(g)}</div>
          {COLUMNS.filter((c) => c.group === g).map((c) => (
            <label key={c.key} class="ss-picker-item">
              <input type="checkbox" data-column={c.key} checked={props.columns[c.key]}
                onChange={(e) => props.onToggle(c.key, (e.currentTarget as HTMLInputElement).checked)} />
              {c.labelKey ? sheetText(c.label) : c.label}
            </label>
          ))}
        </div>
      ))}
    </div>
  );
}

export function SetupSheetWindow() {
  // The hand-over text stays as it came: the printout and the workbook hand it back to the core.
  const [handover, setHandover] = useState<string | null>(null);
  const [view, setView] = useState<SetupSheetView | null>(null);
  const [waiting, setWaiting] = useState(true);
  const [problem, setProblem] = useState<HandoverProblem | null>(null);
  const [header, setHeader] = useState<Header>({ program: '', date: '', operator: '', stock: '', notes: '' });
  const [includeDrawing, setIncludeDrawing] = useState(true);
  const [landscape, setLandscape] = useState(true);
  const [columns, setColumns] = useState<SetupSheetColumns>(defaultColumns);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [overrides, setOverrides] = useState<TextOverrides>({});
  const [costs, setCosts] = useState<CostOverrideMap>({});
  const [hidden, setHidden] = useState<ReadonlySet<string>>(() => new Set());
  const [manual, setManual] = useState<ManualToolRow[]>([]);
  const costsRef = useRef<CostOverrideMap>({});
  const counter = useRef(0);
  const programFilled = useRef(false);
  const pickerAnchor = useRef<HTMLDivElement>(null);

  useEffect(() => {
    counter.current = Date.now();
    setHeader((h) => ({ ...h, date: localDate() }));
    setColumns(readColumns(readStorage(COLUMNS_KEY)));
    const loadCosts = (raw: string | null) => {
      costsRef.current = parseOverrides(raw) ?? {};
      setCosts(costsRef.current);
    };
    loadCosts(readStorage(COST_OVERRIDES_KEY));

    let ready = false;
    let alive = true;
    let lastRaw: string | null = null;
    const takeHandover = (raw: string) => {
      if (raw === lastRaw) {
        setWaiting(false);
        setProblem(null);
        return;
      }
      let next: SetupSheetView;
      try {
        next = setupSheetView(raw);
      } catch {
        return; // unreadable or of the wrong shape: what is shown stays
      }
      lastRaw = raw;
      setHandover(raw);
      setView(next);
      setWaiting(false);
      setProblem(null);
      if (!programFilled.current) {
        programFilled.current = true;
        setHeader((h) => ({ ...h, program: next.data.programName }));
      }
    };
    const receiver = new HandoverReceiver({
      read: readStorage,
      onText: (raw) => {
        if (ready) takeHandover(raw);
      },
      // The main window removes the old record before writing the new one:
      // until it arrives the sheet shows no program as if it were current.
      onWaiting: () => {
        if (!ready) return;
        setWaiting(true);
        setProblem(null);
      },
      onProblem: (p) => {
        if (!ready) return;
        setWaiting(true);
        setProblem(p);
      },
    });
    void initCore().then(
      () => {
        if (!alive) return;
        ready = true;
        receiver.readAll();
      },
      (e) => console.error(e),
    );
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === COST_OVERRIDES_KEY) loadCosts(readStorage(COST_OVERRIDES_KEY));
      receiver.storageEvent(e.key, e.key === null ? null : e.newValue);
    };
    window.addEventListener('storage', onStorage);
    return () => {
      alive = false;
      receiver.close();
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  const data = view?.data ?? null;
  const svg = view?.svg ?? '';
  const optimize = view?.isOptimizeMode === true;
  const showCost = optimize || view?.isCostAnalysisMode === true;
  const dual = data?.isDual === true;
  const shown = useMemo(() => visibleColumns(columns, showCost), [columns, showCost]);

  // Shown as an image: a drawing of ten thousand elements would otherwise be
  // laid out and styled as part of the page on every hand-over. A data
  // address, as the documents' content policy allows no blob images.
  const drawingUrl = useMemo(() => (svg === '' ? '' : 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg)), [svg]);

  const texts = useMemo(() => {
    const m = new Map<string, RowTexts>();
    if (!data) return m;
    const add = (key: string, tools: ToolEntry[]) => {
      for (const t of tools) {
        const rowKey = `${key}:${t.toolCode}`;
        try {
          m.set(rowKey, setupSheetRowTexts(t, costs[rowKey]));
        } catch (e) {
          console.error(e);
        }
      }
    };
    add('ch1', data.ch1Tools);
    add('ch2', data.ch2Tools);
    return m;
  }, [data, costs]);

  if (waiting || !data || handover === null) return <Waiting problem={problem} />;

  const setField = (field: keyof Header, value: string) => setHeader((h) => ({ ...h, [field]: value }));
  const toggleColumn = (key: ColumnDef['key'], on: boolean) =>
    setColumns((c) => {
      const next = { ...c, [key]: on };
      writeStorage(COLUMNS_KEY, JSON.stringify(next));
      return next;
    });
  const setFeedTime = (on: boolean) =>
    setColumns((c) => {
      const next = { ...c, feed: on, estTime: on };
      writeStorage(COLUMNS_KEY, JSON.stringify(next));
      return next;
    });
  const onOverride = (rowKey: string, field: TextOverrideField, text: string | null) =>
    setOverrides((o) => {
      const row = { ...(o[rowKey] ?? {}) };
      if (text === null) delete row[field];
      else row[field] = text;
      return { ...o, [rowKey]: row };
    });
  const onCost = (rowKey: string, field: CostField, value: string) => {
    const next = applyCostEdit(costsRef.current, rowKey, field, value);
    costsRef.current = next;
    setCosts(next);
    writeStorage(COST_OVERRIDES_KEY, JSON.stringify(next));
  };
  const onHide = (rowKey: string) => setHidden((h) => new Set([...h, rowKey]));
  const addRow = (channelKey: 'ch1' | 'ch2') => {
    const id = `m-${counter.current++}`;
    setManual((rows) => [...rows, newManualRow(id, channelKey)]);
  };
  const onManualEdit = (id: string, field: keyof ManualToolRow, value: string | boolean) => {
    if (field === 'id' || field === 'channelKey') return;
    setManual((rows) => rows.map((r) => (r.id === id ? { ...r, [field]: value } : r)));
  };
  const onManualRemove = (id: string) => setManual((rows) => rows.filter((r) => r.id !== id));

  const sheetState = (): SetupSheetState => ({
    input: handover,
    header,
    columns,
    overrides: overrides as Record<string, Record<string, string>>,
    costOverrides: costs,
    hidden: [...hidden],
    manualRows: manual,
    channelTitles: [channelTitle(1, optimize), channelTitle(2, optimize)],
    includeDrawing,
    landscape,
  });
  const print = () => {
    try {
      printInFrame(setupSheetPrintout(sheetState()));
    } catch (e) {
      console.error(e);
    }
  };
  const exportXls = async () => {
    try {
      await saveXls(setupSheetXls(sheetState()), setupSheetXlsName(header.program));
    } catch (e) {
      window.alert('Excel export error: ' + errorText(e));
    }
  };

  const channelRows = (ch: 1 | 2) => {
    const key = ch === 1 ? 'ch1' : 'ch2';
    const tools = (ch === 1 ? data.ch1Tools : data.ch2Tools).filter((t) => !hidden.has(`${key}:${t.toolCode}`));
    return { tools, manual: manual.filter((m) => m.channelKey === key) };
  };
  const noTools = data.ch1Tools.length === 0 && (!dual || data.ch2Tools.length === 0) && manual.length === 0;
  const table = (ch: 1 | 2) => {
    const rows = channelRows(ch);
    if (rows.tools.length + rows.manual.length === 0) return null;
    return (
      <ChannelTable
        channel={ch}
        title={dual ? channelTitle(ch, optimize) : 'CH1'}
        tools={rows.tools}
        manual={rows.manual}
        columns={shown}
        texts={texts}
        overrides={overrides}
        costs={costs}
        onOverride={onOverride}
        onCost={onCost}
        onHide={onHide}
        onManualEdit={onManualEdit}
        onManualRemove={onManualRemove}
        onAdd={() => addRow(ch === 1 ? 'ch1' : 'ch2')}
      />
    );
  };
  const caption = optimize
    ? 'Original: cool tones · Optimized: warm tones · cutting moves only (G0 hidden)'
    : dual
      ? 'CH1: cool tones · CH2: warm tones · cutting moves only (G0 hidden)'
      : 'Cutting moves only (G0 rapids hidden)';

  return (
    <div class="ss-root" data-state="data">
      <style>{SHEET_CSS}</style>
      <div class="ss-top">
        <div class="ss-top-title">
          <span>📋 </span>
          <span>Setup Sheet</span>
          {header.program !== '' && <span class="ss-top-program"> — {header.program}</span>}
        </div>
        <div class="ss-actions">
          <button type="button" data-action="export-xls" onClick={() => void exportXls()}>
            {sheetText('ssExportXls')}
          </button>
          <div class="ss-picker-anchor" ref={pickerAnchor}>
            <button type="button" data-action="columns" onClick={() => setPickerOpen((o) => !o)}>
              {sheetText('ssColumns')}
            </button>
          </div>
          {pickerOpen && (
            <ColumnPicker columns={columns} showCost={showCost} onToggle={toggleColumn}
              onClose={() => setPickerOpen(false)} anchor={pickerAnchor} />
          )}
          <button type="button" data-action="print" onClick={print}>
            {sheetText('ssPrintPdf')}
          </button>
        </div>
      </div>

      <div class="ss-header">
        <label class="ss-hf">
          <span>Program</span>
          <input data-field="program" placeholder="O1234" value={header.program}
            onInput={(e) => setField('program', (e.currentTarget as HTMLInputElement).value)} />
        </label>
        <label class="ss-hf">
          <span>Date</span>
          <input type="date" data-field="date" value={header.date}
            onInput={(e) => setField('date', (e.currentTarget as HTMLInputElement).value)} />
        </label>
        <label class="ss-hf">
          <span>Operator</span>
          <input data-field="operator" placeholder={DASH} value={header.operator}
            onInput={(e) => setField('operator', (e.currentTarget as HTMLInputElement).value)} />
        </label>
        <label class="ss-hf">
          <span>Stock / Material</span>
          <input data-field="stock" placeholder={DASH} value={header.stock}
            onInput={(e) => setField('stock', (e.currentTarget as HTMLInputElement).value)} />
        </label>
        <label class="ss-hf ss-span2">
          <span>Notes / Revision</span>
          <input data-field="notes" placeholder={DASH} value={header.notes}
            onInput={(e) => setField('notes', (e.currentTarget as HTMLInputElement).value)} />
        </label>
      </div>

      {noTools ? (
        <div class="ss-no-tools" data-state="no-tools">
          <div class="ss-muted">{sheetText('ssNoTools')}</div>
          <button type="button" class="ss-add" data-action="add-row" onClick={() => addRow('ch1')}>
            {addRowText()}
          </button>
        </div>
      ) : (
        <>
          {table(1)}
          {dual && table(2)}
        </>
      )}

      <h3 class="ss-h3">{sheetText('ssEstCycleTime')}</h3>
      <div class="ss-times">
        <div class="ss-ti" data-time="ch1">
          <span>{dual ? channelTitle(1, optimize) : sheetText('rptCycleTime')}</span>
          <strong>{formatMinutes(data.stats.ch1.timeTotal)}</strong>
        </div>
        {dual && (
          <div class="ss-ti" data-time="ch2">
            <span>{channelTitle(2, optimize)}</span>
            <strong>{formatMinutes(data.stats.ch2.timeTotal)}</strong>
          </div>
        )}
        {dual && !optimize && (
          <div class="ss-ti ss-ti-total" data-time="total">
            <span>{sheetText('ssTotalSync')}</span>
            <strong>{formatMinutes(data.stats.combined.timeTotal)}</strong>
          </div>
        )}
      </div>

      {svg !== '' && (
        <section class="ss-drawing" data-section="drawing">
          <div class="ss-drawing-head">
            <h3 class="ss-h3">{sheetText('ssToolpathDiagram')}</h3>
            <label>
              <input type="checkbox" data-option="include-drawing" checked={includeDrawing}
                onChange={(e) => setIncludeDrawing((e.currentTarget as HTMLInputElement).checked)} />
              {sheetText('ssIncludeInPdf')}
            </label>
          </div>
          <div class="ss-svg">
            <img src={drawingUrl} alt={sheetText('ssToolpathDiagram')} data-drawing="" />
          </div>
          <div class="ss-caption ss-muted">{caption}</div>
        </section>
      )}

      <div class="ss-bottom">
        <label>
          <input type="checkbox" data-option="landscape" checked={landscape}
            onChange={(e) => setLandscape((e.currentTarget as HTMLInputElement).checked)} />
          {sheetText('ssLandscapePdf')}
        </label>
        <label>
          <input type="checkbox" data-option="feed-time" checked={columns.feed || columns.estTime}
            onChange={(e) => setFeedTime((e.currentTarget as HTMLInputElement).checked)} />
          {sheetText('ssShowFeedTime')}
        </label>
      </div>
    </div>
  );
}
