// The one reader of the documents' number fields. Four of the five interface
// languages write decimals with a comma, so "0,25" and "0.25" are the same
// number; a text that is not one plain number is refused as a whole instead
// of being read up to its first odd character ("1,2,3" is not 1.2).
import type { JSX } from 'preact';

const isDigit = (c: string): boolean => c >= '0' && c <= '9';

/**
 * The number a field's text holds: optional sign, digits with at most one
 * decimal separator ("," or "."), optional exponent, blanks around it
 * allowed. Empty or anything else gives null.
 */
export function readNumberText(text: string): number | null {
  const t = text.trim();
  let i = 0;
  let plain = '';
  if (t[i] === '+' || t[i] === '-') plain += t[i++];
  let digits = 0;
  while (i < t.length && isDigit(t[i])) {
    plain += t[i++];
    digits++;
  }
  if (t[i] === ',' || t[i] === '.') {
    plain += '.';
    i++;
    while (i < t.length && isDigit(t[i])) {
      plain += t[i++];
      digits++;
    }
  }
  if (digits === 0) return null;
  if (t[i] === 'e' || t[i] === 'E') {
    plain += 'e';
    i++;
    if (t[i] === '+' || t[i] === '-') plain += t[i++];
    let expDigits = 0;
    while (i < t.length && isDigit(t[i])) {
      plain += t[i++];
      expDigits++;
    }
    if (expDigits === 0) return null;
  }
  if (i !== t.length) return null;
  // The text is now in the form JavaScript reads exactly.
  const v = Number(plain);
  return Number.isFinite(v) ? v : null;
}

/** The reading, or NaN for an empty or unreadable text (for rules that test NaN). */
export const numberTextOrNaN = (text: string): number => readNumberText(text) ?? Number.NaN;

/**
 * A field's text for a reader that takes the number at the start of a text
 * (the core's): the plain form of the reading ("0.25" for "0,25"), a blank
 * text as it is, and "NaN", which such a reader reads as no number, for a
 * text that is not one ("1,2,3" would otherwise be read as 1).
 */
export function plainNumberText(text: string): string {
  if (text.trim() === '') return text;
  const v = readNumberText(text);
  return v === null ? 'NaN' : String(v);
}

/** True when a field holds text that is not a number (an empty field is only empty). */
export const isInvalidNumberText = (text: string): boolean => text.trim() !== '' && readNumberText(text) === null;

/**
 * The attributes of a number field showing `text`: a text input (a number
 * input drops a typed comma, or empties its value, before the page sees it),
 * the decimal keyboard, and the invalid mark the stylesheet draws.
 */
export const numberFieldAttrs = (text: string): JSX.InputHTMLAttributes<HTMLInputElement> => ({
  type: 'text',
  inputMode: 'decimal',
  'aria-invalid': isInvalidNumberText(text) ? 'true' : undefined,
});

/** The input handler of fields whose text the page does not keep: the invalid mark from the field itself. */
export function markNumberInput(e: Event): void {
  const input = e.currentTarget as HTMLInputElement;
  if (isInvalidNumberText(input.value)) input.setAttribute('aria-invalid', 'true');
  else input.removeAttribute('aria-invalid');
}
