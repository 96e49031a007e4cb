// The workflow around the cycle dialog: picking the contour and the rest
// stock on a drawing overlay, the start point, inserting the generated block
// between marker lines, the in-memory block registry and regeneration.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import {
  camBlockAtLine, camBlockById, extendChain, spliceCamBlock, wrapCamBlock,
  type CamParams, type ContourChain, type DxfOverlay, type MachineConfig,
} from '../core';
import { fillPlaceholders, useLang, type TextKey } from '../i18n';
import type { EditorHandle } from '../base/editor';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { CamRoughingDialog } from './CamRoughingDialog';
import { newBlockId } from './params';

type Channel = 1 | 2;

export interface CamBlockRecord {
  id: string;
  channel: Channel;
  chain: ContourChain;
  params: CamParams;
  /** The rest-stock contour the block was generated with (empty: none). */
  stockChain: ContourChain;
}
export interface CamRegenTarget {
  channel: Channel;
  chain: ContourChain;
  params: CamParams | null;
  oldId: string | null;
  legacyRange: { startLine: number; endLine: number } | null;
  /** Where the clicked copy of a marked block was (none from the Misc menu). */
  range?: { startLine: number; endLine: number } | null;
  stockChain?: ContourChain;
}
interface PendingRegenerate {
  gcode: string;
  storedParams: CamParams;
  channel: Channel;
  range: { startLine: number; endLine: number } | null;
  oldId: string | null;
  chain: ContourChain;
  stockChain: ContourChain;
}

export interface CamWorkflowInput {
  overlay1: DxfOverlay | null;
  overlay2: DxfOverlay | null;
  config: MachineConfig | null;
  twoChannel: boolean;
  texts: [string, string];
  editor(channel: Channel): EditorHandle | null;
  setChannelText(channel: Channel, text: string): void;
  openMachineConfig(): void;
}

const NO_CHAIN: ContourChain = [];

/** Offsets of lines startLine..endLine (1-based, inclusive), without the last line's LF. */
function lineSpan(text: string, startLine: number, endLine: number): { from: number; to: number } {
  let from = 0;
  for (let l = 1; l < startLine; l++) {
    const nl = text.indexOf('\n', from);
    if (nl < 0) return { from: text.length, to: text.length };
    from = nl + 1;
  }
  let to = from;
  for (let l = startLine; l <= endLine; l++) {
    const nl = text.indexOf('\n', to);
    if (nl < 0) return { from, to: text.length };
    to = l === endLine ? nl : nl + 1;
  }
  return { from, to };
}

export function useCamWorkflow(input: CamWorkflowInput) {
  const { t } = useLang();
  const tx = t;
  const latest = useRef(input);
  latest.current = input;
  const [camChannel, setCamChannel] = useState<Channel>(1);
  const [selectMode, setSelectMode] = useState<Channel | null>(null);
  const [chain, setChain] = useState<ContourChain>(NO_CHAIN);
  const [stockChain, setStockChain] = useState<ContourChain>(NO_CHAIN);
  const [stockPickMode, setStockPickMode] = useState(false);
  const [startPickMode, setStartPickMode] = useState(false);
  const [pickedPoint, setPickedPoint] = useState<{ z: number; x: number } | null>(null);
  const [lastChain, setLastChain] = useState<ContourChain>(NO_CHAIN);
  const [lastStockChain, setLastStockChain] = useState<ContourChain>(NO_CHAIN);
  const [dialogOpen, setDialogOpen] = useState(false);
  // The dialog stays mounted (hidden) while the rest stock is picked, so it keeps its values.
  const [dialogKey, setDialogKey] = useState(0);
  const [dialogMounted, setDialogMounted] = useState(false);
  const [target, setTarget] = useState<CamRegenTarget | null>(null);
  const [pending, setPending] = useState<PendingRegenerate | null>(null);
  const registry = useRef(new Map<string, CamBlockRecord>());
  const lastBlockId = useRef<{ 1: string | null; 2: string | null }>({ 1: null, 2: null });
  const [noOverlayHint, setNoOverlayHint] = useState(false);
  const [mirroredHint, setMirroredHint] = useState(false);
  const [menuTarget, setMenuTarget] = useState<CamRegenTarget | null>(null);
  // The last click's element joins neither end of the chain.
  const [notJoined, setNotJoined] = useState(false);
  const [, bump] = useState(0);

  useEffect(() => setNotJoined(false), [selectMode, stockPickMode]);

  const state = useRef({ selectMode, stockPickMode, startPickMode, chain, stockChain, camChannel });
  state.current = { selectMode, stockPickMode, startPickMode, chain, stockChain, camChannel };

  useEffect(() => {
    if (!noOverlayHint) return;
    const id = setTimeout(() => setNoOverlayHint(false), 5000);
    return () => clearTimeout(id);
  }, [noOverlayHint]);

  const overlayOf = (ch: Channel) => (ch === 1 ? latest.current.overlay1 : latest.current.overlay2);

  const openDialog = (fresh: boolean) => {
    if (fresh) setDialogKey((k) => k + 1);
    setDialogMounted(true);
    setDialogOpen(true);
  };
  const closeDialog = () => {
    setDialogOpen(false);
    setDialogMounted(false);
  };

  const beginPicking = (channel: Channel) => {
    setCamChannel(channel);
    setChain(NO_CHAIN);
    setStockChain(NO_CHAIN);
    setSelectMode(channel);
    closeDialog();
  };
  const startCamSelection = useCallback((channel: Channel) => {
    const cfg = latest.current.config;
    const ch = channel === 1 ? cfg?.k1 : cfg?.k2;
    if (ch?.zDirection === 'mirrored') {
      setMirroredHint(true);
      return;
    }
    // A fresh start is not a regeneration.
    setTarget(null);
    beginPicking(channel);
  }, []);
  const start = useCallback(() => {
    const { overlay1, overlay2 } = latest.current;
    if (!overlay1 && !overlay2) {
      setNoOverlayHint(true);
      return;
    }
    startCamSelection(overlay1 ? 1 : 2);
  }, [startCamSelection]);

  const addCamChainEntity = (entityIndex: number) => {
    const overlay = overlayOf(state.current.camChannel);
    if (!overlay) return;
    // Every click answers: one that changes nothing says why.
    const current = state.current.stockPickMode ? state.current.stockChain : state.current.chain;
    const r = extendChain(current, entityIndex, overlay);
    setNotJoined(!r.connected && r.chain.length === current.length);
    if (state.current.stockPickMode) setStockChain(r.chain);
    else setChain(r.chain);
  };

  const clearAll = () => {
    setPending(null);
    setTarget(null);
    setChain(NO_CHAIN);
    setStockChain(NO_CHAIN);
    setPickedPoint(null);
    setStartPickMode(false);
    setSelectMode(null);
    setStockPickMode(false);
  };
  const cancelCam = () => {
    closeDialog();
    clearAll();
  };
  const endContourPicking = () => {
    // A dialog hidden for reselecting goes with the picking.
    closeDialog();
    setSelectMode(null);
    setChain(NO_CHAIN);
    setStockChain(NO_CHAIN);
    // Cancelled picking is no regeneration either.
    setTarget(null);
  };
  const cancelStockPick = () => {
    setStockPickMode(false);
    setSelectMode(null);
    openDialog(false);
  };

  const keysBefore = useCallback((e: { key?: string; preventDefault(): void }) => {
    if (e.key !== 'Escape') return false;
    const s = state.current;
    if (s.stockPickMode) {
      e.preventDefault();
      cancelStockPick();
      return true;
    }
    if (s.selectMode != null) {
      e.preventDefault();
      if (s.chain.length > 0) setChain(s.chain.slice(0, -1));
      else endContourPicking();
      return true;
    }
    if (s.startPickMode) {
      e.preventDefault();
      setStartPickMode(false);
      return true;
    }
    return false;
  }, []);

  const writeBlock = (channel: Channel, block: string) => {
    const { editor, twoChannel, texts, setChannelText } = latest.current;
    const ed = channel === 2 && !twoChannel ? null : editor(channel);
    if (!ed) {
      setChannelText(channel, spliceCamBlock(texts[channel - 1], null, block));
      return;
    }
    // Whole lines: at the caret's line start, else after its line.
    const text = ed.text();
    const caret = ed.selection().from;
    const lineStart = text.lastIndexOf('\n', caret - 1) + 1;
    if (caret === lineStart) {
      ed.insertAt(caret, caret, caret < text.length ? block + '\n' : block);
    } else {
      const nl = text.indexOf('\n', caret);
      const end = nl < 0 ? text.length : nl;
      ed.insertAt(end, end, '\n' + block);
    }
  };

  const onConfirm = (gcode: string, params: CamParams) => {
    const channel = state.current.camChannel;
    if (target) {
      let range: { startLine: number; endLine: number } | null = null;
      const text = latest.current.texts[channel - 1];
      if (target.oldId) {
        // The clicked copy when it is still there, else the first with that id.
        const here = target.range ? camBlockAtLine(text, target.range.startLine) : null;
        const r = here && here.id === target.oldId && here.startLine === target.range?.startLine ? here : camBlockById(text, target.oldId);
        range = r ? { startLine: r.startLine, endLine: r.endLine } : null;
      } else if (target.legacyRange) {
        // The block keeps its range when it is still a block there, else it is searched again.
        const r = camBlockAtLine(text, target.legacyRange.startLine);
        range = r && r.id === null ? { startLine: r.startLine, endLine: r.endLine } : null;
      }
      setPending({ gcode, storedParams: params, channel, range, oldId: target.oldId, chain: state.current.chain, stockChain: state.current.stockChain });
      closeDialog();
      return;
    }
    const id = newBlockId();
    writeBlock(channel, wrapCamBlock(gcode, id));
    registry.current.set(id, { id, channel, chain: state.current.chain, params, stockChain: state.current.stockChain });
    lastBlockId.current[channel] = id;
    closeDialog();
    setChain(NO_CHAIN);
    setStockChain(NO_CHAIN);
    setPickedPoint(null);
    setStartPickMode(false);
    setSelectMode(null);
    bump((n) => n + 1);
  };

  const confirmRegenerate = () => {
    const p = pending;
    if (!p) return;
    const id = newBlockId();
    const block = wrapCamBlock(p.gcode, id);
    const { editor, twoChannel, texts, setChannelText } = latest.current;
    const ed = p.channel === 2 && !twoChannel ? null : editor(p.channel);
    const text = ed ? ed.text() : texts[p.channel - 1];
    if (ed) {
      if (p.range) {
        const span = lineSpan(text, p.range.startLine, p.range.endLine);
        ed.insertAt(span.from, span.to, block);
      } else {
        ed.insertAt(text.length, text.length, (text !== '' && !text.endsWith('\n') ? '\n' : '') + block);
      }
    } else {
      setChannelText(p.channel, spliceCamBlock(text, p.range, block));
    }
    if (p.oldId) registry.current.delete(p.oldId);
    registry.current.set(id, { id, channel: p.channel, chain: p.chain, params: p.storedParams, stockChain: p.stockChain });
    lastBlockId.current[p.channel] = id;
    clearAll();
    bump((n) => n + 1);
  };

  const findCamBlockAtLine = (hit: { channel: Channel; lineNumber: number }): CamRegenTarget | null => {
    const text = latest.current.texts[hit.channel - 1];
    const r = camBlockAtLine(text, hit.lineNumber);
    if (!r) return null;
    if (r.id !== null) {
      const rec = registry.current.get(r.id);
      return {
        channel: hit.channel, chain: rec?.chain ?? NO_CHAIN, params: rec?.params ?? null, oldId: r.id, legacyRange: null,
        range: { startLine: r.startLine, endLine: r.endLine }, stockChain: rec?.stockChain,
      };
    }
    return { channel: hit.channel, chain: NO_CHAIN, params: null, oldId: null, legacyRange: { startLine: r.startLine, endLine: r.endLine } };
  };

  const startCamRegenerate = (tg: CamRegenTarget) => {
    setTarget(tg);
    setCamChannel(tg.channel);
    if (tg.chain.length > 0) {
      setChain(tg.chain);
      setStockChain(tg.stockChain ?? NO_CHAIN);
      setSelectMode(null);
      openDialog(true);
    } else {
      setChain(NO_CHAIN);
      setStockChain(NO_CHAIN);
      setSelectMode(tg.channel);
      closeDialog();
    }
  };

  const onDone = () => {
    setLastChain(chain);
    setSelectMode(null);
    // After "Reselect contour" the hidden dialog comes back with its values.
    openDialog(!dialogMounted);
  };
  // Picking starts again as a fresh selection does, but the dialog only hides.
  const reselect = () => {
    setChain(NO_CHAIN);
    setStockChain(NO_CHAIN);
    setSelectMode(state.current.camChannel);
    setDialogOpen(false);
  };
  const onStockDone = () => {
    setStockPickMode(false);
    setSelectMode(null);
    if (stockChain.length > 0) setLastStockChain(stockChain);
    openDialog(false);
  };

  const onOverlayEdited = useCallback(() => {
    setChain(NO_CHAIN);
    setStockChain(NO_CHAIN);
    setSelectMode(null);
    setStockPickMode(false);
    setStartPickMode(false);
    closeDialog();
  }, []);

  // The Misc menu's entry: the newest block of channel 1 (with an overlay), else channel 2.
  const miscChannel: Channel = input.overlay1 || !input.overlay2 ? 1 : 2;
  const miscId = lastBlockId.current[miscChannel];
  const miscRecord = miscId ? registry.current.get(miscId) : undefined;
  const miscRegenerate = miscRecord
    ? () => startCamRegenerate({
      channel: miscRecord.channel, chain: miscRecord.chain, params: miscRecord.params, oldId: miscRecord.id, legacyRange: null,
      stockChain: miscRecord.stockChain,
    })
    : undefined;

  const bar = (heading: string, empty: string, list: ContourChain, last: ContourChain, reloadTitle: string,
    onCancel: () => void, onUndo: () => void, onReload: () => void, doneLabel: string, onDoneClick: () => void) => (
    <div data-cam-bar style={{ position: 'fixed', top: '8px', left: '50%', transform: 'translateX(-50%)', minWidth: '380px',
      border: '2px solid #facc15', background: 'var(--panel, #1f2937)', color: 'var(--text, #e5e7eb)', padding: '6px 10px',
      borderRadius: '6px', zIndex: 61, fontSize: '12px' }}>
      <div><span>⚙ </span><strong>{heading}</strong> <span>{'CH' + camChannel}</span></div>
      <div>{list.length === 0 ? empty : list.length + ' ' + (list.length === 1 ? 'entity' : 'entities') + ' selected'}</div>
      {notJoined && <div data-cam-pick-note style={{ color: '#fbbf24' }}>{'⚠ ' + tx('camPickNotJoined')}</div>}
      <div style={{ display: 'flex', gap: '6px', marginTop: '4px' }}>
        <button type="button" onClick={onCancel}>✕ Cancel</button>
        {list.length > 0 && <button type="button" onClick={onUndo}>↩ Undo last</button>}
        {last.length > 0 && <button type="button" title={reloadTitle} onClick={onReload}>↺ Reload last</button>}
        <button type="button" data-cam-done disabled={list.length === 0} onClick={onDoneClick}>{doneLabel}</button>
      </div>
    </div>
  );

  const regenMessage = (p: PendingRegenerate) => {
    if (!p.range) return tx('regenConfirmMsgMissing');
    const n = p.range.endLine - p.range.startLine + 1;
    const unit = tx(n === 1 ? 'regenLineUnit1' : n < 5 ? 'regenLineUnit24' : 'regenLineUnit5');
    return fillPlaceholders(tx('regenConfirmMsg'), { n: String(n), unit });
  };

  const element: ComponentChildren = (
    <>
      {selectMode != null && !stockPickMode &&
        bar('CAM: Select Contour', '👆 Click DXF entities on canvas to build a contour chain', chain, lastChain,
          'Reload the last confirmed contour into the current selection (all entities)', endContourPicking,
          () => setChain((c) => c.slice(0, -1)), () => setChain(lastChain), 'Done → Open Parameters', onDone)}
      {stockPickMode &&
        bar('CAM: Select Rest Stock Contour', '👆 Click DXF entities on canvas to define the input stock boundary',
          stockChain, lastStockChain, 'Reload the last confirmed stock contour', cancelStockPick,
          () => setStockChain((c) => c.slice(0, -1)), () => setStockChain(lastStockChain), 'Done → Back to Parameters', onStockDone)}
      {dialogMounted && (
        <CamRoughingDialog
          key={dialogKey}
          hidden={!dialogOpen}
          chain={chain}
          channel={camChannel}
          machineConfig={input.config}
          onConfirm={onConfirm}
          onCancel={cancelCam}
          onRequestPick={() => setStartPickMode(true)}
          pickedPoint={pickedPoint}
          onRequestStockPick={() => {
            setDialogOpen(false);
            setStockPickMode(true);
            setSelectMode(camChannel);
          }}
          stockChain={stockChain}
          initialParams={target?.params ?? null}
          onReselect={reselect}
        />
      )}
      {pending && (
        <ConfirmDialog
          title={tx('regenerateToolpath')}
          message={regenMessage(pending)}
          confirmLabel={tx('regenerateAction')}
          cancelLabel={tx('cancel')}
          onConfirm={confirmRegenerate}
          onCancel={clearAll}
        />
      )}
      {noOverlayHint && (
        <div data-cam-hint="no-overlay" style={{ position: 'fixed', bottom: '16px', left: '50%', transform: 'translateX(-50%)', zIndex: 62,
          background: 'var(--panel, #1f2937)', border: '1px solid #facc15', padding: '6px 10px', borderRadius: '6px', fontSize: '12px' }}>
          <span>📐 </span><strong>{tx('dxfOverlayRequiredTitle')}</strong>{' '}
          <span>Open <b>DXF Overlay</b> first, load and align a DXF file, then use <i>Generate Roughing Toolpath</i> from the overlay panel or this menu.</span>
          <button type="button" onClick={() => setNoOverlayHint(false)}>✕</button>
        </div>
      )}
      {mirroredHint && (
        <div data-cam-hint="mirrored" style={{ position: 'fixed', bottom: '16px', left: '50%', transform: 'translateX(-50%)', zIndex: 62,
          background: 'var(--panel, #1f2937)', border: '1px solid #dc2626', padding: '6px 10px', borderRadius: '6px', fontSize: '12px' }}>
          <span>⚠️ </span><strong>Z axis is Mirrored</strong>{' '}
          <span>CAM toolpath generation requires <b>Z axis = Normal</b>. Your current Machine Configuration has Z axis set to <b>Mirrored</b> — this will produce an incorrect toolpath.</span>
          <button type="button" onClick={() => {
            setMirroredHint(false);
            latest.current.openMachineConfig();
          }}>Open Machine Configuration →</button>
          <button type="button" onClick={() => setMirroredHint(false)}>✕</button>
        </div>
      )}
    </>
  );

  return {
    start,
    keysBefore,
    onOverlayEdited,
    /** The right-clicked move's block, kept for the canvas menu. */
    onCanvasHit: (hit: { channel: Channel; lineNumber: number } | null) => setMenuTarget(hit ? findCamBlockAtLine(hit) : null),
    canvasMenuRegenerate: menuTarget ? () => startCamRegenerate(menuTarget) : undefined,
    miscRegenerate,
    canvasProps: {
      camSelectMode: selectMode,
      camChain: chain,
      camStockChain: stockChain,
      onCamEntityClick: addCamChainEntity,
      camStartPickMode: startPickMode,
      onCamStartPick: (z: number, x: number) => {
        setPickedPoint({ z, x });
        setStartPickMode(false);
      },
    },
    element,
  };
}
