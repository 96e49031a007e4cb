// The ISO 286 limits calculator window: hole or shaft, nominal size, letter
// and grade in; the limit deviations, limit sizes, mean size and tolerance of
// that one class out (no fits). A size typed before the core has loaded stays
// and is computed once it has.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  computeLimits, formatFixed, GRADE_NAMES, HOLE_LETTERS, rangeIndex, SHAFT_LETTERS, SIZE_RANGES, type ToleranceType,
} from '../core';
import { numberFieldAttrs, numberTextOrNaN } from '../base/number-field';
import { useLang } from '../i18n';
import { CalculatorWindow, FIELD_BOX, PAIR, ResetButton, ResultField, Section, UNIT_BOX } from './fields';
import { useCoreReady } from '../core/useCoreReady';

const DEFAULT_GRADE = GRADE_NAMES.indexOf('IT7');
const baseLetter = (type: ToleranceType) => (type === 'hole' ? 'H' : 'h');
const lettersOf = (type: ToleranceType) => (type === 'hole' ? HOLE_LETTERS : SHAFT_LETTERS);

const SELECT = {
  width: '100%',
  padding: '6px 8px',
  fontSize: '14px',
  border: '1px solid var(--border)',
  borderRadius: '6px',
  background: 'var(--bg-secondary)',
  color: 'var(--text-primary)',
};
const LABEL = { display: 'block', fontSize: '12px', marginBottom: '4px', color: 'var(--text-secondary)' };

export function IsoToleranceCalculator() {
  const { t } = useLang();
  const tx = t;
  const ready = useCoreReady(false);
  const [type, setType] = useState<ToleranceType>('hole');
  const [sizeText, setSizeText] = useState('');
  const [letter, setLetter] = useState(baseLetter('hole'));
  const [grade, setGrade] = useState(DEFAULT_GRADE);
  const sizeInput = useRef<HTMLInputElement>(null);
  const letterSelect = useRef<HTMLSelectElement>(null);
  const gradeSelect = useRef<HTMLSelectElement>(null);

  // Choices made in the served page before its script took over.
  useEffect(() => {
    if (sizeInput.current && sizeInput.current.value !== '') setSizeText(sizeInput.current.value);
    const l = letterSelect.current?.value;
    if (l && HOLE_LETTERS.includes(l)) setLetter(l);
    const g = GRADE_NAMES.indexOf(gradeSelect.current?.value ?? '');
    if (g >= 0) setGrade(g);
  }, []);

  const size = numberTextOrNaN(sizeText);
  const range = ready ? rangeIndex(size) : -1;
  const result = range >= 0 ? computeLimits(type, size, letter, grade) : null;
  const bounds = range >= 0 ? SIZE_RANGES[range] : null;
  const hole = type === 'hole';

  const chooseType = (next: ToleranceType) => {
    setType(next);
    setLetter(baseLetter(next));
  };
  const reset = () => {
    setSizeText('');
    setLetter(baseLetter(type));
    setGrade(DEFAULT_GRADE);
  };

  const typeButton = (value: ToleranceType, label: string) => {
    const chosen = type === value;
    return (
      <button
        type="button"
        data-type={value}
        aria-pressed={chosen}
        onClick={() => chooseType(value)}
        style={{
          flex: 1,
          padding: '7px 10px',
          fontSize: '13px',
          borderRadius: '6px',
          cursor: 'pointer',
          border: `1px solid ${chosen ? 'var(--accent)' : 'var(--border)'}`,
          background: chosen ? 'var(--accent)' : 'var(--bg-secondary)',
          color: chosen ? '#fff' : 'var(--text-primary)',
          fontWeight: chosen ? 600 : 400,
        }}
      >
        {label}
      </button>
    );
  };

  const dev = (v: number) => formatFixed(v, 1, true);
  const mm = (v: number) => formatFixed(v, 4);

  return (
    <CalculatorWindow icon="📐" title={tx('isoCalcTitle')}>
      <Section title={tx('isoCalcType')}>
        <div style={{ display: 'flex', gap: '8px' }}>
          {typeButton('hole', tx('isoCalcHole') + ' (A–ZC)')}
          {typeButton('shaft', tx('isoCalcShaft') + ' (a–zc)')}
        </div>
      </Section>
      <Section title={tx('isoCalcBasicSize')}>
        <div style={{ display: 'flex', alignItems: 'center', gap: '12px' }}>
          <span style={{ ...FIELD_BOX, flex: 1 }}>
            <input
              ref={sizeInput}
              {...numberFieldAttrs(sizeText)}
              data-field="size"
              placeholder="e.g. 25"
              value={sizeText}
              onInput={(e) => setSizeText((e.currentTarget as HTMLInputElement).value)}
              style={{ flex: 1, minWidth: 0, padding: '6px 8px', fontSize: '14px', border: 'none', outline: 'none', background: 'transparent', color: 'var(--text-primary)' }}
            />
            <span style={UNIT_BOX}>mm</span>
          </span>
          <span data-range style={{ flex: 1, fontSize: '12px', color: 'var(--text-secondary)' }}>
            {tx('isoCalcRange')}: {bounds ? `${bounds.lower}–${bounds.upper} mm` : '—'}
          </span>
        </div>
      </Section>
      <div style={{ ...PAIR, marginTop: '14px' }}>
        <label>
          <span style={LABEL}>{tx('isoCalcDeviation')}</span>
          <select
            ref={letterSelect}
            data-field="letter"
            value={letter}
            onChange={(e) => setLetter((e.currentTarget as HTMLSelectElement).value)}
            style={SELECT}
          >
            {lettersOf(type).map((l) => (
              <option key={l} value={l}>
                {l}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span style={LABEL}>{tx('isoCalcGrade')}</span>
          <select
            ref={gradeSelect}
            data-field="grade"
            value={GRADE_NAMES[grade]}
            onChange={(e) => setGrade(GRADE_NAMES.indexOf((e.currentTarget as HTMLSelectElement).value))}
            style={SELECT}
          >
            {GRADE_NAMES.map((g) => (
              <option key={g} value={g}>
                {g}
              </option>
            ))}
          </select>
        </label>
      </div>
      {bounds ? (
        <div data-designation style={{ marginTop: '16px', textAlign: 'center', fontSize: '26px', fontWeight: 700, color: 'var(--accent)' }}>
          {`ø${sizeText} ${letter}${GRADE_NAMES[grade].replace('IT', '')}`}
        </div>
      ) : null}
      <Section title={tx('isoCalcResults')}>
        {result ? (
          <div style={{ display: 'grid', gap: '10px' }}>
            <div style={PAIR}>
              <ResultField name="upperDeviation" label={hole ? 'ES' : 'es'} value={dev(result.upperDeviation)} unit="μm" />
              <ResultField name="lowerDeviation" label={hole ? 'EI' : 'ei'} value={dev(result.lowerDeviation)} unit="μm" />
            </div>
            <div style={PAIR}>
              <ResultField name="upperLimit" label={tx('isoCalcUpperLimit')} value={mm(result.upperLimit)} unit="mm" accent />
              <ResultField name="lowerLimit" label={tx('isoCalcLowerLimit')} value={mm(result.lowerLimit)} unit="mm" accent />
            </div>
            <div style={PAIR}>
              <ResultField name="midpoint" label={tx('isoCalcMidpoint')} value={mm(result.midpoint)} unit="mm" />
              <ResultField name="itWidth" label={tx('isoCalcTolerance')} value={formatFixed(result.itWidth, 1)} unit="μm" />
            </div>
          </div>
        ) : bounds ? (
          // The size is in range: what is missing is the class at that size.
          <p data-class-undefined style={{ margin: 0, fontStyle: 'italic', fontSize: '13px', color: 'var(--text-secondary)' }}>
            {tx('isoCalcClassUndefined')}
          </p>
        ) : (
          <p data-enter-size style={{ margin: 0, fontStyle: 'italic', fontSize: '13px', color: 'var(--text-secondary)' }}>
            {tx('isoCalcEnterSize')}
          </p>
        )}
      </Section>
      <p style={{ marginTop: '16px', marginBottom: 0, fontSize: '11px', color: 'var(--text-muted)' }}>{tx('isoCalcHint')}</p>
      <ResetButton label={tx('calcReset')} onClick={reset} />
    </CalculatorWindow>
  );
}
