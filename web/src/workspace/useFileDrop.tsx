// Program files dropped on the workspace: the half of the window a drop lands
// in picks the channel, the overlay shows it, and dialogs that cover the
// overlay turn drops off. In the shell the drag events and the dropped paths
// arrive from the shell; in a browser from the page's own drag events.
import { useCallback, useEffect, useRef, useState, type MutableRef } from 'preact/hooks';
import { useLang } from '../i18n';
import { DRAG_DROP_EVENT, inShell, invoke, listen, type DragDropPayload } from '../shell/bridge';
import type { Channel, DropBlocker } from './api';
import { K1_COLOR, K2_COLOR } from './channelColors';
import { checkProgramText, FileRefusedError, READ_SLICE_BYTES, readProgramFile, refusalText, shellReadRefusal, type SourceFile } from '../base/files';
import { DocBuilder, prepareDoc } from '../base/editor';
import { baseName, folderOf, isProgramFileName, normalizeLineEnds } from '../base/text';
import { dropSide, type DropTarget } from './text';

const isFileDrag = (e: DragEvent) => {
  const types = e.dataTransfer?.types;
  return !types || types.length === 0 || Array.from(types).includes('Files');
};

export interface FileDropInput {
  twoChannel: boolean;
  /** The channel count now, read when a drop arrives. */
  twoRef: MutableRef<boolean>;
  optimizeMode: boolean;
  channelName(channel: Channel): string | undefined;
  showToast(text: string): void;
  loadInto(channel: Channel, text: string, source: SourceFile): void;
  /** A file dropped into K1 through the shell came from this folder. */
  setK1Folder(folder: string): void;
}

export function useFileDrop(input: FileDropInput) {
  const { t } = useLang();
  const { twoRef, showToast, loadInto } = input;
  const rootRef = useRef<HTMLDivElement>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  // Dialogs that cover the drop overlay (offset, machine configuration, find);
  // their owners set these flags.
  const blockingDialogs = useRef<Record<DropBlocker, boolean>>({ offset: false, machineConfig: false, find: false });
  const dropsBlocked = () => {
    const b = blockingDialogs.current;
    return b.offset || b.machineConfig || b.find;
  };
  const sideAt = (clientX: number): DropTarget => {
    const r = rootRef.current?.getBoundingClientRect();
    return r ? dropSide(clientX, r.left, r.width, twoRef.current) : 'k1';
  };
  /** The extension rule and the multiple-files note; false when the drop is refused. */
  const acceptDropName = (name: string, count: number): boolean => {
    if (!isProgramFileName(name)) {
      showToast(t('dropInvalidExt'));
      return false;
    }
    if (count > 1) showToast(t('dropMultipleFiles'));
    return true;
  };

  const loadDroppedPaths = async (paths: readonly string[], position: { x: number; y: number } | undefined) => {
    if (paths.length === 0) return;
    const path = paths[0];
    if (!acceptDropName(path, paths.length)) return;
    const scale = window.devicePixelRatio || 1;
    const target = position ? sideAt(position.x / scale) : 'k1';
    const channel: Channel = target === 'k2' && twoRef.current ? 2 : 1;
    let text: string;
    try {
      text = checkProgramText(await invoke<string>('read_file_content', { path }), baseName(path));
    } catch (e) {
      showToast(refusalText(t, e instanceof FileRefusedError ? e : shellReadRefusal(baseName(path), e)));
      return;
    }
    // The channel keeps LF line ends; a long text's editor document is
    // built a slice per task before the editor takes it up.
    text = normalizeLineEnds(text);
    if (text.length > READ_SLICE_BYTES) await prepareDoc(text);
    loadInto(channel, text, { filename: baseName(path), handle: null });
    if (channel === 1) input.setK1Folder(folderOf(path));
  };
  const loadDropRef = useRef(loadDroppedPaths);
  loadDropRef.current = loadDroppedPaths;

  // Inside the shell the window's drag events arrive from the shell.
  useEffect(() => {
    if (!inShell()) return;
    let stop: (() => void) | null = null;
    let gone = false;
    listen<DragDropPayload>(DRAG_DROP_EVENT, (p) => {
      const scale = window.devicePixelRatio || 1;
      if (p.type === 'over') {
        if (!dropsBlocked() && p.position) setDropTarget(sideAt(p.position.x / scale));
      } else if (p.type === 'drop') {
        setDropTarget(null);
        if (!dropsBlocked()) void loadDropRef.current(p.paths ?? [], p.position);
      } else setDropTarget(null);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      (e) => console.error(e),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  // In a plain browser a file dragged anywhere in the window must never make
  // the browser open it in place of the editor.
  useEffect(() => {
    if (inShell()) return;
    const guard = (e: DragEvent) => {
      if (isFileDrag(e)) e.preventDefault();
    };
    window.addEventListener('dragover', guard);
    window.addEventListener('drop', guard);
    return () => {
      window.removeEventListener('dragover', guard);
      window.removeEventListener('drop', guard);
    };
  }, []);

  const onDragOver = (e: DragEvent) => {
    if (inShell() || !isFileDrag(e)) return;
    e.preventDefault();
    if (dropsBlocked()) {
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
      return;
    }
    const side = sideAt(e.clientX);
    if (side !== dropTarget) setDropTarget(side);
  };
  const onDragLeave = (e: DragEvent) => {
    if (inShell()) return;
    const to = e.relatedTarget as Node | null;
    if (!to || !rootRef.current?.contains(to)) setDropTarget(null);
  };
  const onDrop = async (e: DragEvent) => {
    if (inShell()) return;
    e.preventDefault();
    const target = dropTarget ?? sideAt(e.clientX);
    setDropTarget(null);
    if (dropsBlocked()) return;
    const dt = e.dataTransfer;
    let file: File | null = dt?.files?.[0] ?? null;
    if (!file && dt?.items) {
      for (const item of Array.from(dt.items)) {
        if (item.kind === 'file') {
          file = item.getAsFile();
          if (file) break;
        }
      }
    }
    if (!file) {
      console.warn('Drop: no file received');
      return;
    }
    if (!acceptDropName(file.name, dt?.files?.length ?? 1)) return;
    let text: string;
    // The editor's document is built as the file is read, a slice per task.
    const doc = new DocBuilder();
    try {
      // Read with LF line ends: the channel keeps them so, and a long file's line ends are then done slice by slice as it is read.
      text = await readProgramFile(file, true, (piece) => doc.add(piece));
    } catch (err) {
      if (err instanceof FileRefusedError) showToast(refusalText(t, err));
      else console.error(err);
      return;
    }
    if (text === '') return;
    const channel: Channel = target === 'k2' && twoRef.current ? 2 : 1;
    doc.offer(text);
    loadInto(channel, text, { filename: file.name, handle: null });
  };

  /** A dialog that covers the overlay opened or closed; opening one takes a shown overlay down. */
  const setDropBlocker = useCallback((dialog: DropBlocker, open: boolean) => {
    blockingDialogs.current[dialog] = open;
    if (open) setDropTarget(null);
  }, []);

  const overlayHalf = (channel: Channel) => {
    const lit = dropTarget === (channel === 1 ? 'k1' : 'k2');
    const color = channel === 1 ? K1_COLOR : K2_COLOR;
    return (
      <div
        class="vq-drop-half"
        data-channel={channel === 1 ? 'k1' : 'k2'}
        data-lit={lit ? 'true' : 'false'}
        style={{
          flex: 1, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: '8px',
          background: lit ? `${color}1a` : 'transparent', border: lit ? `2px solid ${color}b3` : '2px solid transparent',
          color, fontWeight: 700,
        }}
      >
        {lit && (
          <>
            <div style={{ fontSize: '48px' }}>⬇</div>
            <div>{`${input.channelName(channel) ?? ''}${input.optimizeMode ? '' : ` — ${t(channel === 1 ? 'leftTurret' : 'rightTurret')}`}`}</div>
            <div style={{ fontSize: '12px', fontWeight: 400 }}>{t('dropForLoad')}</div>
          </>
        )}
      </div>
    );
  };
  const element = dropTarget !== null && (
    <div class="vq-drop-overlay" style={{ position: 'absolute', inset: 0, display: 'flex', pointerEvents: 'none', zIndex: 50 }}>
      {overlayHalf(1)}
      {input.twoChannel && overlayHalf(2)}
    </div>
  );

  return {
    element,
    rootRef,
    /** The workspace root's drag handlers (a browser's drops). */
    rootProps: { onDragOver, onDragLeave, onDrop },
    /** Set during the render by the dialogs the workspace mounts itself. */
    blockingDialogs,
    setDropBlocker,
  };
}
