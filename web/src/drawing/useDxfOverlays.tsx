// The workspace's drawing overlays (memory only): one per channel, the
// zero-set mode, the overlay panel, the hidden file chooser and the import
// dialog. Drawings stay in the core under their handles, which are freed
// whenever an overlay is replaced or removed.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { BinaryDxfError, freeDxf, importDxfFile, type DxfDocument, type DxfOverlay } from '../core/drawing';
import { fillPlaceholders, useLang } from '../i18n';
import { extraText } from '../i18n/extra-texts';
import type { ToolpathCanvasHandle } from '../view';
import { DxfImportDialog, type DxfImportChoice } from './DxfImportDialog';
import { DxfOverlayPanel } from './DxfOverlayPanel';
import { DXF_MAX_BYTES, megabytes, newOverlay, withZeroPoint, type DxfChannel } from './state';

const FIT_AFTER_IMPORT_MS = 50;

export interface DxfOverlaysInput {
  twoChannel: boolean;
  canvas(): ToolpathCanvasHandle | null;
  /** Called on every change made through the panel or the import (not on a zero click). */
  onOverlayEdited?(): void;
}

export interface DxfOverlays {
  overlay1: DxfOverlay | null;
  overlay2: DxfOverlay | null;
  hasOverlay: boolean;
  panelOpen: boolean;
  togglePanel(): void;
  openPanel(): void;
  /** Properties of the lathe view. */
  canvasProps: {
    dxfOverlay1: DxfOverlay | null;
    dxfOverlay2: DxfOverlay | null;
    dxfZeroSetMode: DxfChannel | null;
    onDxfZeroClick(channel: DxfChannel, x: number, y: number): void;
  };
  /** Escape ends the zero-set mode before the view's own keys see it. */
  canvasKeysBefore(e: { key?: string; preventDefault(): void }): boolean;
  /** New of a channel: its overlay goes (both in 1-channel mode). */
  removeForNew(channel: DxfChannel): void;
  element: ComponentChildren;
}

export function useDxfOverlays(input: DxfOverlaysInput): DxfOverlays {
  const { t, lang } = useLang();
  const latest = useRef(input);
  latest.current = input;
  const [overlays, setOverlays] = useState<[DxfOverlay | null, DxfOverlay | null]>([null, null]);
  const overlaysRef = useRef(overlays);
  const [zeroSetMode, setZeroSetMode] = useState<DxfChannel | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<{ doc: DxfDocument; channel: DxfChannel } | null>(null);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;
  const inputRef = useRef<HTMLInputElement>(null);
  const importChannel = useRef<DxfChannel>(1);

  // The one place overlays change, so a drawing no overlay uses is freed.
  const setOverlay = useCallback((channel: DxfChannel, next: DxfOverlay | null) => {
    const cur = overlaysRef.current;
    const old = cur[channel - 1];
    if (old && old.dxf !== next?.dxf && old.dxf !== cur[2 - channel]?.dxf) freeDxf(old.dxf);
    const out: [DxfOverlay | null, DxfOverlay | null] = channel === 1 ? [next, cur[1]] : [cur[0], next];
    overlaysRef.current = out;
    setOverlays(out);
  }, []);
  useEffect(
    () => () => {
      const [a, b] = overlaysRef.current;
      freeDxf(a?.dxf);
      if (b?.dxf !== a?.dxf) freeDxf(b?.dxf);
      freeDxf(pendingRef.current?.doc);
    },
    [],
  );

  const edited = (channel: DxfChannel, next: DxfOverlay | null) => {
    setOverlay(channel, next);
    latest.current.onOverlayEdited?.();
  };

  const onImport = (channel: DxfChannel) => {
    importChannel.current = channel;
    inputRef.current?.click();
  };
  const onFileChosen = async (e: Event) => {
    const el = e.target as HTMLInputElement;
    const file = el.files?.[0] ?? null;
    el.value = ''; // the same file can be chosen again
    if (!file) return;
    const channel = importChannel.current;
    if (file.size > DXF_MAX_BYTES) {
      setError(fillPlaceholders(t('dxfFileTooLarge'), { size: megabytes(file.size), limit: '20' }));
      return;
    }
    setError(null);
    try {
      const doc = await importDxfFile(file, file.name || 'overlay.dxf');
      freeDxf(pendingRef.current?.doc);
      setPending({ doc, channel });
    } catch (err) {
      if (err instanceof BinaryDxfError) setError(extraText(lang, 'dxfBinaryNotSupported'));
      else {
        console.error(err);
        setError(err instanceof Error ? err.message : String(err));
      }
    }
  };

  const confirmImport = (choice: DxfImportChoice) => {
    const p = pendingRef.current;
    if (!p) return;
    setPending(null);
    const overlay = newOverlay(p.doc, choice.scale, choice.diameterMode, choice.visibleLayers);
    edited(p.channel, overlay);
    const [o1, o2] = overlaysRef.current;
    setTimeout(() => latest.current.canvas()?.fitToDxf(o1, o2), FIT_AFTER_IMPORT_MS);
  };
  const cancelImport = useCallback(() => {
    freeDxf(pendingRef.current?.doc);
    setPending(null);
  }, []);

  const onDxfZeroClick = useCallback((channel: DxfChannel, x: number, y: number) => {
    const o = overlaysRef.current[channel - 1];
    if (o) setOverlay(channel, withZeroPoint(o, x, y));
    setZeroSetMode(null);
  }, []);

  const togglePanel = useCallback(() => {
    setPanelOpen((open) => !open);
    setZeroSetMode(null);
  }, []);
  const openPanel = useCallback(() => setPanelOpen(true), []);
  const zeroRef = useRef(zeroSetMode);
  zeroRef.current = zeroSetMode;
  const canvasKeysBefore = useCallback((e: { key?: string; preventDefault(): void }) => {
    if (e.key !== 'Escape' || zeroRef.current === null) return false;
    e.preventDefault();
    setZeroSetMode(null);
    return true;
  }, []);
  const removeForNew = useCallback((channel: DxfChannel) => {
    if (latest.current.twoChannel) setOverlay(channel, null);
    else {
      setOverlay(1, null);
      setOverlay(2, null);
    }
  }, []);

  const [overlay1, overlay2] = overlays;
  const element = (
    <>
      <input ref={inputRef} type="file" accept=".dxf" data-input="dxf-file" style={{ display: 'none' }} onChange={onFileChosen} />
      {panelOpen && (
        <DxfOverlayPanel
          overlay1={overlay1}
          overlay2={overlay2}
          onChange1={(o) => edited(1, o)}
          onChange2={(o) => edited(2, o)}
          zeroSetMode={zeroSetMode}
          onZeroSetMode={setZeroSetMode}
          onClose={() => {
            setPanelOpen(false);
            setZeroSetMode(null);
          }}
          singleChannel={!input.twoChannel}
          onImport={onImport}
          error={error}
          onClearError={() => setError(null)}
        />
      )}
      {pending && (
        <DxfImportDialog
          filename={pending.doc.filename}
          layers={pending.doc.layers}
          channel={pending.channel}
          onConfirm={confirmImport}
          onCancel={cancelImport}
        />
      )}
    </>
  );

  return {
    overlay1,
    overlay2,
    hasOverlay: !!(overlay1 || overlay2),
    panelOpen,
    togglePanel,
    openPanel,
    canvasProps: { dxfOverlay1: overlay1, dxfOverlay2: overlay2, dxfZeroSetMode: zeroSetMode, onDxfZeroClick },
    canvasKeysBefore,
    removeForNew,
    element,
  };
}
