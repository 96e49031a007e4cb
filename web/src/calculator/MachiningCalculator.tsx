// The machining data calculator window: speeds, feeds, cut time and surface
// roughness, recomputed by the core on every edit. Edits made before the core
// has loaded are shown as typed and computed, in order, once it has.
import { useEffect, useRef, useState } from 'preact/hooks';
import { CALC_INITIAL_STATE, recomputeMachining, type CalcInputField, type CalcState } from '../core';
import { readNumberText } from '../base/number-field';
import { useLang } from '../i18n';
import { CalculatorField, CalculatorWindow, PAIR, ResetButton, Section } from './fields';
import { useCoreReady } from '../core/useCoreReady';

type Edit = [CalcInputField, string];

const INPUT_FIELDS: readonly CalcInputField[] = ['dia', 'vc', 'n', 'f', 'vf', 'lm', 'r'];

// The core reads a field's text as the number at its start, so it gets the
// plain form of the reading ("0.25" for "0,25") and nothing for a text that
// is not a number, while the field keeps showing what the user typed.
const coreText = (text: string): string => {
  const v = readNumberText(text);
  return v === null ? '' : String(v);
};

/** True while `field` holds the user's entry rather than a computed value. */
const isEntered = (s: CalcState, field: CalcInputField): boolean =>
  field === 'vc' || field === 'n' ? s.lastSpeed === field : field === 'f' || field === 'vf' ? s.lastFeed === field : true;

export function MachiningCalculator() {
  const { t } = useLang();
  const tx = t;
  const ready = useCoreReady(false);
  const [state, setState] = useState<CalcState>(CALC_INITIAL_STATE);
  // Edits waiting for the core, applied to the initial state in order.
  const waiting = useRef<Edit[]>([]);
  const inputs = useRef<Partial<Record<CalcInputField, HTMLInputElement | null>>>({});
  // The texts as typed, each beside the text the core was given for it.
  const typed = useRef<Partial<Record<CalcInputField, { shown: string; read: string }>>>({});

  const edit = (field: CalcInputField, shown: string) => {
    const text = coreText(shown);
    typed.current[field] = { shown, read: text };
    if (ready) {
      setState((s) => recomputeMachining(s, field, text));
    } else {
      waiting.current.push([field, text]);
      setState((s) => ({ ...s, [field]: text }));
    }
  };
  // Until the core has loaded nothing is computed: every field shows its entry.
  const shownText = (field: CalcInputField): string => {
    const own = typed.current[field];
    return own && (!ready || isEntered(state, field)) && state[field] === own.read ? own.shown : state[field];
  };

  // Text typed into the served page before its script took over.
  useEffect(() => {
    for (const field of INPUT_FIELDS) {
      const el = inputs.current[field];
      if (el && el.value !== '') edit(field, el.value);
    }
  }, []);

  useEffect(() => {
    if (!ready || waiting.current.length === 0) return;
    const edits = waiting.current;
    waiting.current = [];
    setState(edits.reduce<CalcState>((s, [field, text]) => recomputeMachining(s, field, text), CALC_INITIAL_STATE));
  }, [ready]);

  const reset = () => {
    waiting.current = [];
    typed.current = {};
    setState(CALC_INITIAL_STATE);
  };

  const input = (field: CalcInputField, label: string, unit: string, hint?: string) => (
    <CalculatorField
      name={field}
      label={label}
      unit={unit}
      value={shownText(field)}
      hint={hint}
      onChange={(text) => edit(field, text)}
      inputRef={(el) => {
        inputs.current[field] = el;
      }}
    />
  );
  const result = (field: 'tc' | 'rmax' | 'rz' | 'ra', label: string, unit: string, hint?: string) => (
    <CalculatorField name={field} label={label} unit={unit} value={state[field]} readOnly accent="var(--accent)" hint={hint} />
  );

  return (
    <CalculatorWindow icon="🧮" title={tx('calcTitle')}>
      <div style={{ marginTop: '14px' }}>{input('dia', tx('calcDiameter'), 'mm')}</div>
      <Section title={tx('calcSpeedSection')}>
        <div style={PAIR}>
          {input('vc', tx('calcVc'), 'm/min')}
          {input('n', tx('calcN'), tx('calcUnitRpm'))}
        </div>
      </Section>
      <Section title={tx('calcFeedSection')}>
        <div style={PAIR}>
          {input('f', tx('calcF'), tx('calcUnitFeedRev'), tx('calcFeedThreadHint'))}
          {input('vf', tx('calcVf'), 'mm/min')}
        </div>
      </Section>
      <Section title={tx('calcResultSection')}>
        <div style={PAIR}>
          {input('lm', tx('calcLm'), 'mm')}
          {result('tc', tx('calcTc'), 's')}
        </div>
      </Section>
      <Section title={tx('calcRoughnessSection')}>
        {input('r', tx('calcNoseRadius'), 'mm')}
        <div style={{ ...PAIR, gridTemplateColumns: '1fr 1fr 1fr', marginTop: '10px' }}>
          {result('ra', 'Ra', 'μm', tx('calcRoughnessHint'))}
          {result('rz', 'Rz', 'μm', tx('calcRoughnessHint'))}
          {result('rmax', 'Rmax', 'μm', tx('calcRoughnessHint'))}
        </div>
      </Section>
      <ResetButton label={tx('calcReset')} onClick={reset} />
    </CalculatorWindow>
  );
}
