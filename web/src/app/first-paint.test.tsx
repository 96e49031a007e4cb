// Every window's first paint renders without a browser, in Slovak.
import { describe, expect, it } from 'vitest';
import { renderFirstPaint } from './first-paint';

describe('first paint', () => {
  it('renders each window document without a browser window', () => {
    expect(typeof window).toBe('undefined');
    const main = renderFirstPaint('index')!;
    expect(main).toContain('>v1.5.8<');
    expect(main).toContain('title="Nahlásiť chybu"');
    expect(main).toContain('Velquor CNC Editor by');
    expect(main).toContain('data-two-channel="true"'); // the default configuration's layout
    expect(renderFirstPaint('calculator')).toContain('Kalkulačka rezných podmienok');
    expect(renderFirstPaint('iso-tolerance')).toContain('ISO 286 tolerancie');
    expect(renderFirstPaint('setup-sheet')).toContain('Setup Sheet');
    expect(renderFirstPaint('404')).toBeNull();
  });
});
