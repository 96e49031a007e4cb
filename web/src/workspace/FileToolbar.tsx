// A channel's file bar: New, Load, Save new, Overwrite original, and the
// channel's undo and redo buttons.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { useLang } from '../i18n';
import { FileRefusedError, openWithPicker, readProgramFile, saveWithPicker, writeOrDownload, type SourceFile } from '../base/files';

export interface FileToolbarProps {
  accentColor: string;
  sourceFile: SourceFile | null;
  defaultSaveName: string;
  getContent(): string;
  onLoaded(text: string, source: SourceFile): void;
  /** A chosen file that was not loaded (not a program text, unreadable). */
  onRefused?(refusal: FileRefusedError): void;
  onSourceUpdate(source: SourceFile): void;
  /** The text was written to a file or offered as a download. */
  onSaved?(text: string): void;
  onNew?(): void;
  extraButtons?: ComponentChildren;
  noWrapper?: boolean;
  /** Names the bar in the document (the channel it serves). */
  channel?: string;
}

export function FileToolbar(props: FileToolbarProps) {
  const { t } = useLang();
  const inputRef = useRef<HTMLInputElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  const refused = (e: unknown) => {
    if (e instanceof FileRefusedError) propsRef.current.onRefused?.(e);
    else console.error(e);
  };
  const load = async () => {
    let r: Awaited<ReturnType<typeof openWithPicker>>;
    try {
      r = await openWithPicker();
    } catch (e) {
      refused(e);
      return;
    }
    if (r === 'cancelled') return;
    if (r) {
      propsRef.current.onLoaded(r.content, { filename: r.filename, handle: r.handle });
      return;
    }
    inputRef.current?.click();
  };
  const onInput = async (e: Event) => {
    const input = e.currentTarget as HTMLInputElement;
    const file = input.files?.[0];
    if (file) {
      try {
        propsRef.current.onLoaded(await readProgramFile(file), { filename: file.name, handle: null });
      } catch (err) {
        refused(err);
      }
    }
    input.value = '';
  };
  const saveNew = async () => {
    const p = propsRef.current;
    const text = p.getContent();
    const chosen = await saveWithPicker(text, p.sourceFile?.filename ?? p.defaultSaveName);
    if (chosen) {
      propsRef.current.onSourceUpdate(chosen);
      propsRef.current.onSaved?.(text);
    }
  };
  const overwrite = async () => {
    const p = propsRef.current;
    if (!p.sourceFile) return;
    const text = p.getContent();
    await writeOrDownload(text, p.sourceFile.filename, p.sourceFile.handle);
    propsRef.current.onSaved?.(text);
  };

  const src = props.sourceFile;
  const overwriteTip = !src
    ? t('loadFileFirst')
    : src.handle
      ? t('writeToFile')
      : `${t('downloadAs')} „${src.filename}"`;
  const btn = (label: string | undefined, onClick: () => void, extra: Record<string, unknown> = {}) => (
    <button
      type="button"
      class="vq-file-btn"
      onClick={onClick}
      {...extra}
      style={{
        background: 'transparent', border: 'none', padding: '2px 4px', fontSize: '11px', cursor: 'pointer', whiteSpace: 'nowrap',
        color: props.accentColor, opacity: extra.disabled ? 0.4 : 1,
      }}
    >
      {label}
    </button>
  );
  const sep = <span style={{ color: 'var(--text-muted)', fontSize: '11px' }}>│</span>;
  const bar = (
    <div class="vq-file-bar" data-channel={props.channel} style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '2px', minWidth: 0 }}>
      {props.onNew && (
        <>
          {btn(t('newFile'), props.onNew, { 'data-action': 'new' })}
          {sep}
        </>
      )}
      {btn(t('load'), () => void load(), { 'data-action': 'load' })}
      {sep}
      {btn(t('saveNew'), () => void saveNew(), { 'data-action': 'save-new' })}
      {sep}
      {btn(t('overwrite'), () => void overwrite(), { 'data-action': 'overwrite', disabled: !src, title: overwriteTip })}
      {!props.noWrapper && src && (
        <span
          title={src.filename}
          style={{ marginLeft: 'auto', fontSize: '9px', fontFamily: 'monospace', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
        >
          {src.filename}
        </span>
      )}
      {props.extraButtons}
      <input ref={inputRef} type="file" style={{ display: 'none' }} onChange={onInput} />
    </div>
  );
  if (props.noWrapper) return bar;
  return <div style={{ padding: '4px 8px', borderTop: `2px solid ${props.accentColor}` }}>{bar}</div>;
}
