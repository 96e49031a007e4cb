// The offset dialog: X and Z offsets, arc centre reading, number format and
// the lines and channels to shift. Offsets, channel and selection-only are
// remembered.
import { useState } from 'preact/hooks';
import { isInvalidNumberText, numberFieldAttrs, readNumberText } from '../base/number-field';
import type { ArcType, TranslateOptions } from '../core/tools';
import { useLang, type TextKey } from '../i18n';
import { writeStorage } from '../base/storage';
import { Check, ChannelRadios, Radio, Section, ToolDialogFrame, buttonStyle, fieldStyle, noteStyle } from './ToolDialogFrame';
import {
  TRANSLATE_KEYS, clampTranslatePosition, linesFor, openingScope, readTranslateStart, storeTranslateChannel, translateSummary,
  type SelectionSource, type ToolChannel,
} from './textToolsModel';

export interface TranslateDialogProps {
  is2ch: boolean;
  onClose(): void;
  onApply(options: TranslateOptions): void;
  k1Ref: { current: SelectionSource | null };
  k2Ref: { current: SelectionSource | null };
}

const ARC_TYPES: { value: ArcType; key: TextKey; desc: TextKey }[] = [
  { value: 'auto', key: 'arcAuto', desc: 'arcAutoDesc' },
  { value: 'relative_start', key: 'arcRelStart', desc: 'arcRelStartDesc' },
  { value: 'relative_end', key: 'arcRelEnd', desc: 'arcRelEndDesc' },
  { value: 'absolute', key: 'arcAbsolute', desc: 'arcAbsoluteDesc' },
];
const EXAMPLES = ['52.5', '52.50', '52.500', '52.5000'];

export function TranslateDialog(props: TranslateDialogProps) {
  const { t } = useLang();
  const text = t;
  const [start] = useState(() => {
    const stored = readTranslateStart(props.is2ch);
    const scope = openingScope(stored, props.is2ch, props.k1Ref.current, props.k2Ref.current);
    if (scope.switched) storeTranslateChannel(scope.channel);
    return { ...stored, ...scope };
  });
  const [offsetX, setOffsetX] = useState(start.offsetX);
  const [offsetZ, setOffsetZ] = useState(start.offsetZ);
  const [arcType, setArcType] = useState<ArcType>('auto');
  const [decimals, setDecimals] = useState<1 | 2 | 3 | 4>(3);
  const [strip, setStrip] = useState(true);
  const [assumeG91, setAssumeG91] = useState(false);
  const [nonModalXZ, setNonModalXZ] = useState(false);
  const [selectionOnly, setSelectionOnly] = useState(start.selectionOnly);
  const [channel, setChannel] = useState<ToolChannel>(start.channel);
  // An empty field is no offset; a text that is not a number holds Apply back.
  const x = readNumberText(offsetX) ?? 0;
  const z = readNumberText(offsetZ) ?? 0;
  const unreadable = isInvalidNumberText(offsetX) || isInvalidNumberText(offsetZ);

  const offsetField = (name: string, value: string, set: (v: string) => void, key: TextKey) => (
    <label style={{ display: 'flex', alignItems: 'center', gap: '6px', flex: 1 }}>
      <span style={{ whiteSpace: 'nowrap' }}>{text(key)}</span>
      <input
        {...numberFieldAttrs(value)}
        data-field={name}
        placeholder="0"
        value={value}
        style={{ ...fieldStyle, flex: 1, width: '80px' }}
        onFocus={(e) => (e.target as HTMLInputElement).select()}
        onInput={(e) => {
          const v = (e.target as HTMLInputElement).value;
          set(v);
          writeStorage(name === 'x' ? TRANSLATE_KEYS.offsetX : TRANSLATE_KEYS.offsetZ, v);
        }}
      />
    </label>
  );

  const apply = () => {
    const options: TranslateOptions = {
      offsetX: x, offsetZ: z, arcType, decimals, strip, assumeG91, nonModalXZ, selectionOnly, channel,
    };
    if (selectionOnly) options.selectedLines = linesFor(channel, props.k1Ref.current, props.k2Ref.current);
    props.onApply(options);
  };

  const footer = (
    <>
      <span data-role="summary" style={{ flex: 1, fontFamily: 'monospace', fontSize: '11px', color: 'var(--text-secondary)' }}>
        {translateSummary(x, z)}
      </span>
      <button type="button" data-action="cancel" style={buttonStyle()} onClick={() => props.onClose()}>{text('cancel')}</button>
      <button type="button" data-action="apply" style={buttonStyle('primary')} disabled={unreadable} onClick={apply}>{text('apply')}</button>
    </>
  );

  return (
    <ToolDialogFrame
      name="translate"
      icon="↔"
      title={text('translateTitle')}
      closeTitle={text('close')}
      width={400}
      initial={{ x: 20, y: 80 }}
      clamp={(px, py) => clampTranslatePosition(px, py, window.innerWidth, window.innerHeight)}
      onClose={props.onClose}
      footer={footer}
    >
      <Section title={text('offset')}>
        <div style={{ display: 'flex', gap: '8px' }}>
          {offsetField('x', offsetX, setOffsetX, 'xOffsetLabel')}
          {offsetField('z', offsetZ, setOffsetZ, 'zOffsetLabel')}
        </div>
      </Section>
      <Section title={text('arcType')}>
        <div style={{ display: 'flex', gap: '10px', flexWrap: 'wrap' }}>
          {ARC_TYPES.map((a) => (
            <Radio key={a.value} group="arcType" value={a.value} current={arcType} label={text(a.key)} onPick={setArcType} />
          ))}
        </div>
        <div style={noteStyle}>{text(ARC_TYPES.find((a) => a.value === arcType)!.desc)}</div>
      </Section>
      <Section title={text('outputFormat')}>
        <label style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
          <span>{text('decimals')}</span>
          <select
            data-field="decimals"
            value={String(decimals)}
            style={fieldStyle}
            onChange={(e) => setDecimals(Number((e.target as HTMLSelectElement).value) as 1 | 2 | 3 | 4)}
          >
            {EXAMPLES.map((eg, i) => (
              <option key={eg} value={String(i + 1)}>{`${i + 1} (${text('egAbbrev')} ${eg})`}</option>
            ))}
          </select>
        </label>
        <Check name="strip" label={text('stripZeros')} checked={strip} onChange={setStrip} />
      </Section>
      <Section title={text('advanced')}>
        <Check name="assumeG91" label={text('assumeG91')} desc={text('assumeG91Desc')} checked={assumeG91} onChange={setAssumeG91} />
        <Check name="nonModalXZ" label={text('nonModalXZ')} desc={text('nonModalXZDesc')} checked={nonModalXZ} onChange={setNonModalXZ} />
        <Check
          name="selectionOnly"
          label={text('selectionOnly')}
          desc={text('selectionOnlyDesc')}
          checked={selectionOnly}
          onChange={(on) => {
            setSelectionOnly(on);
            writeStorage(TRANSLATE_KEYS.onlySelected, on ? 'true' : 'false');
          }}
        />
      </Section>
      {props.is2ch && (
        <Section title={text('channel')}>
          <ChannelRadios
            group="translate-channel"
            names={{ k1: text('k1Name'), k2: text('k2Name') }}
            current={channel}
            onPick={(c) => {
              setChannel(c);
              storeTranslateChannel(c);
            }}
          />
        </Section>
      )}
    </ToolDialogFrame>
  );
}
