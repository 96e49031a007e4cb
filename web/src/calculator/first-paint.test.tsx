// Both calculator windows paint their whole initial form without a browser.
import { describe, expect, it } from 'vitest';
import { renderFirstPaint } from '../app/first-paint';

describe('calculator first paint', () => {
  it('shows the machining fields empty, in Slovak', () => {
    expect(typeof window).toBe('undefined');
    const html = renderFirstPaint('calculator')!;
    for (const field of ['dia', 'vc', 'n', 'f', 'vf', 'lm', 'tc', 'r', 'ra', 'rz', 'rmax'])
      expect(html).toMatch(new RegExp(`<input[^>]*data-field="${field}" value[ />]`));
    for (const text of ['Kalkulačka rezných podmienok', 'Priemer D', 'ot/min', 'mm/ot', 'Rmax', 'μm', 'Vymazať'])
      expect(html).toContain(text);
    expect(html).toContain('title="Pri závitovaní sa posuv na otáčku rovná stúpaniu závitu."');
  });

  it('shows the limits form with a hole H7 and no size', () => {
    const html = renderFirstPaint('iso-tolerance')!;
    for (const text of ['Diera (A–ZC)', 'Hriadeľ (a–zc)', 'Rozsah: —', 'placeholder="e.g. 25"', '<option selected value="H">',
      '<option selected value="IT7">', 'Zadajte menovitý rozmer od 0 do 3150 mm.', 'Vymazať'])
      expect(html).toContain(text);
    expect(html).not.toContain('ø');
    expect(html.match(/<option/g)).toHaveLength(28 + 20);
  });
});
