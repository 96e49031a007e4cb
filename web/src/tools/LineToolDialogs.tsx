// The dialogs of the three line tools: renumber (and delete numbers), remove
// spaces and the formatter. None remembers its options.
import { useState } from 'preact/hooks';
import {
  DEFAULT_FORMATTER_OPTIONS, DEFAULT_REMOVE_SPACES_OPTIONS, type FormatterOptions, type LineSelection,
  type RemoveSpacesOptions, type RenumberOptions,
} from '../core/tools';
import { useLang } from '../i18n';
import { Check, ChannelRadios, Radio, Section, ToolDialogFrame, buttonStyle, fieldStyle, noteStyle } from './ToolDialogFrame';
import { numberFieldAttrs } from '../base/number-field';
import { linesFor, openingScope, readIntField, type SelectionSource, type ToolChannel } from './textToolsModel';

interface LineToolProps {
  is2ch: boolean;
  isOptimizeMode: boolean;
  onClose(): void;
  k1Ref: { current: SelectionSource | null };
  k2Ref: { current: SelectionSource | null };
}

export interface RenumberDialogProps extends LineToolProps {
  onApply(channel: ToolChannel, options: RenumberOptions): void;
  onDelete(channel: ToolChannel, options: LineSelection): void;
}
export interface RemoveSpacesDialogProps extends LineToolProps {
  onApply(channel: ToolChannel, options: RemoveSpacesOptions): void;
}
export interface FormatterDialogProps extends LineToolProps {
  onApply(channel: ToolChannel, options: FormatterOptions): void;
}

/** Channel and selection-only as the dialog opens, and the pieces every dialog shows. */
function useLineTool(props: LineToolProps) {
  const { t } = useLang();
  const text = t;
  const [start] = useState(() =>
    openingScope({ channel: props.is2ch ? 'BOTH' : 'K1', selectionOnly: false }, props.is2ch, props.k1Ref.current, props.k2Ref.current),
  );
  const [channel, setChannel] = useState<ToolChannel>(start.channel);
  const [selectionOnly, setSelectionOnly] = useState(start.selectionOnly);
  const selection = (): LineSelection =>
    selectionOnly
      ? { selectionOnly, selectedLines: linesFor(channel, props.k1Ref.current, props.k2Ref.current) }
      : { selectionOnly };
  const names = props.isOptimizeMode
    ? { k1: text('rptOriginal'), k2: text('rptOptimized') }
    : { k1: text('k1Name'), k2: text('k2Name') };
  const channelSection = props.is2ch && (
    <Section title={text('channel')}>
      <ChannelRadios group="tool-channel" names={names} current={channel} onPick={setChannel} />
    </Section>
  );
  const selectionBox = (
    <Check name="selectionOnly" label={text('renumberSel')} desc={text('selectionOnlyDesc')} checked={selectionOnly} onChange={setSelectionOnly} />
  );
  const button = (name: string, label: string, run: () => void, kind: 'plain' | 'primary' | 'danger' = 'plain') => (
    <button
      type="button"
      data-action={name}
      style={buttonStyle(kind)}
      onClick={() => {
        run();
        props.onClose();
      }}
    >
      {label}
    </button>
  );
  // Cancel and Apply, both closing the dialog.
  const footer = (apply: () => void) => (
    <>
      <span style={{ flex: 1 }} />
      {button('cancel', text('cancel'), () => {})}
      {button('apply', text('apply'), apply, 'primary')}
    </>
  );
  const initial = (y: number) => ({ x: Math.max(0, window.innerWidth / 2 - 190), y });
  return { text, channel, selection, channelSection, selectionBox, button, footer, initial };
}

function NumberField(props: { name: string; label: string; value: string; onInput(v: string): void }) {
  return (
    <label style={{ display: 'flex', alignItems: 'center', gap: '6px', flex: 1 }}>
      <span style={{ whiteSpace: 'nowrap' }}>{props.label}</span>
      <input
        {...numberFieldAttrs(props.value)}
        data-field={props.name}
        value={props.value}
        style={{ ...fieldStyle, flex: 1, width: '70px' }}
        onFocus={(e) => (e.target as HTMLInputElement).select()}
        onInput={(e) => props.onInput((e.target as HTMLInputElement).value)}
      />
    </label>
  );
}

export function RenumberDialog(props: RenumberDialogProps) {
  const tool = useLineTool(props);
  const { text } = tool;
  const [start, setStart] = useState('10');
  const [step, setStep] = useState('10');
  const [numberCommentLines, setNumberCommentLines] = useState(false);
  const [spaceAfterN, setSpaceAfterN] = useState(true);
  const [toolBlockNumbering, setToolBlockNumbering] = useState(false);
  const [toolBase, setToolBase] = useState('1');
  const apply = () =>
    props.onApply(tool.channel, {
      start: readIntField(start, 0, 0),
      step: readIntField(step, 1, 1),
      numberCommentLines,
      spaceAfterN,
      toolBlockNumbering,
      toolBase: readIntField(toolBase, 1, 1),
      ...tool.selection(),
    });
  return (
    <ToolDialogFrame
      name="renumber"
      icon="🔢"
      title={text('renumberTitle')}
      closeTitle={text('close')}
      width={360}
      initial={tool.initial(120)}
      onClose={props.onClose}
      footer={
        <>
          <span style={{ flex: 1 }} />
          {tool.button('cancel', text('cancel'), () => {})}
          {tool.button('delete-numbers', text('renumberDeleteNumbers'), () => props.onDelete(tool.channel, tool.selection()), 'danger')}
          {tool.button('apply', text('apply'), apply, 'primary')}
        </>
      }
    >
      <Section title={text('renumberTitle')}>
        <div style={{ display: 'flex', gap: '8px' }}>
          <NumberField name="start" label={text('renumberStart')} value={start} onInput={setStart} />
          <NumberField name="step" label={text('renumberStep')} value={step} onInput={setStep} />
        </div>
      </Section>
      <Section title={text('renumberScope')}>
        {tool.selectionBox}
        <Check name="numberCommentLines" label={text('renumberComments')} desc={text('renumberCommentsDesc')} checked={numberCommentLines} onChange={setNumberCommentLines} />
        <Check name="spaceAfterN" label={text('renumberSpaceAfterN')} desc={text('renumberSpaceAfterNDesc')} checked={spaceAfterN} onChange={setSpaceAfterN} />
        <Check name="toolBlockNumbering" label={text('renumberToolBlock')} desc={text('renumberToolBlockDesc')} checked={toolBlockNumbering} onChange={setToolBlockNumbering} />
        {toolBlockNumbering && <NumberField name="toolBase" label={text('renumberToolBlockBase')} value={toolBase} onInput={setToolBase} />}
      </Section>
      {tool.channelSection}
    </ToolDialogFrame>
  );
}

export function RemoveSpacesDialog(props: RemoveSpacesDialogProps) {
  const tool = useLineTool(props);
  const { text } = tool;
  const [mode, setMode] = useState<RemoveSpacesOptions['mode']>(DEFAULT_REMOVE_SPACES_OPTIONS.mode);
  const [removeEmptyLines, setRemoveEmptyLines] = useState(false);
  const [applyInsideComments, setApplyInsideComments] = useState(false);
  const apply = () => props.onApply(tool.channel, { mode, removeEmptyLines, applyInsideComments, ...tool.selection() });
  return (
    <ToolDialogFrame
      name="remove-spaces"
      icon="␣"
      title={text('removeSpacesTitle')}
      closeTitle={text('close')}
      width={360}
      initial={tool.initial(120)}
      onClose={props.onClose}
      footer={tool.footer(apply)}
    >
      <Section title={text('removeSpacesMode')}>
        <Radio group="spaces-mode" value="extra" current={mode} label={text('removeSpacesModeExtra')} onPick={setMode} />
        <Radio group="spaces-mode" value="all" current={mode} label={text('removeSpacesModeAll')} onPick={setMode} />
      </Section>
      <Section title={text('renumberScope')}>
        {tool.selectionBox}
        <Check name="removeEmptyLines" label={text('removeSpacesEmptyLines')} desc={text('removeSpacesEmptyLinesDesc')} checked={removeEmptyLines} onChange={setRemoveEmptyLines} />
        <Check name="applyInsideComments" label={text('removeSpacesComments')} desc={text('removeSpacesCommentsDesc')} checked={applyInsideComments} onChange={setApplyInsideComments} />
      </Section>
      {tool.channelSection}
    </ToolDialogFrame>
  );
}

// A formatter switch's label key; its description is the key with "Desc" after it.
type CheckLabel = 'beautifyUppercase' | 'beautifyWordSpacing' | 'beautifyTrimLines' | 'beautifyRemoveBlankLines' | 'beautifyLeadingZero';

export function FormatterDialog(props: FormatterDialogProps) {
  const tool = useLineTool(props);
  const { text } = tool;
  const [o, setO] = useState<Omit<FormatterOptions, 'selectionOnly' | 'selectedLines'>>(() => {
    const { selectionOnly: _s, ...rest } = DEFAULT_FORMATTER_OPTIONS;
    return rest;
  });
  const set = <K extends keyof typeof o>(key: K) => (v: (typeof o)[K]) => setO((cur) => ({ ...cur, [key]: v }));
  const apply = () => props.onApply(tool.channel, { ...o, ...tool.selection() });
  const check = (key: 'uppercaseAddresses' | 'wordSpacing' | 'trimLines' | 'removeBlankLines' | 'leadingZero', label: CheckLabel) => (
    <Check name={key} label={text(label)} desc={text(`${label}Desc` as const)} checked={o[key]} onChange={set(key)} />
  );
  return (
    <ToolDialogFrame
      name="formatter"
      icon="✨"
      title={text('beautifyTitle')}
      closeTitle={text('close')}
      width={380}
      initial={tool.initial(100)}
      onClose={props.onClose}
      footer={tool.footer(apply)}
    >
      <div style={noteStyle}>{text('beautifyDesc')}</div>
      <Section title={text('beautifyFormatting')}>
        {check('uppercaseAddresses', 'beautifyUppercase')}
        {check('wordSpacing', 'beautifyWordSpacing')}
        {check('trimLines', 'beautifyTrimLines')}
        {check('removeBlankLines', 'beautifyRemoveBlankLines')}
      </Section>
      <Section title={text('beautifyNumbers')}>
        <label style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
          <span>{text('beautifyDecimalPlaces')}</span>
          <input
            type="range"
            data-field="decimalPlaces"
            min={0}
            max={4}
            step={1}
            value={o.decimalPlaces}
            onInput={(e) => set('decimalPlaces')(Number((e.target as HTMLInputElement).value) as FormatterOptions['decimalPlaces'])}
          />
          <span data-role="decimal-places">{o.decimalPlaces === 0 ? text('beautifyDecimalOff') : String(o.decimalPlaces)}</span>
        </label>
        <div style={noteStyle}>{text('beautifyDecimalDesc')}</div>
        {check('leadingZero', 'beautifyLeadingZero')}
      </Section>
      <Section title={text('beautifyGMPadding')}>
        <Radio group="gm-padding" value="off" current={o.gmPadding} label={text('beautifyGMOff')} onPick={set('gmPadding')} />
        <Radio group="gm-padding" value="pad" current={o.gmPadding} label={text('beautifyGMPad')} onPick={set('gmPadding')} />
        <Radio group="gm-padding" value="unpad" current={o.gmPadding} label={text('beautifyGMUnpad')} onPick={set('gmPadding')} />
      </Section>
      <Section title={text('beautifyCommentSpacing')}>
        <Radio group="comment-spacing" value="off" current={o.commentSpacing} label={text('beautifyCommentOff')} onPick={set('commentSpacing')} />
        <Radio group="comment-spacing" value="spaces" current={o.commentSpacing} label={text('beautifyCommentSpaces')} onPick={set('commentSpacing')} />
        <Radio group="comment-spacing" value="compact" current={o.commentSpacing} label={text('beautifyCommentCompact')} onPick={set('commentSpacing')} />
      </Section>
      <Section title={text('renumberScope')}>{tool.selectionBox}</Section>
      {tool.channelSection}
    </ToolDialogFrame>
  );
}
