import { describe, expect, it } from 'vitest';
import { renderToString } from 'preact-render-to-string';
import { extractMacroVars } from '../../core/macro';
import { parseRParameters } from '../../core/interpreter';
import { MacroVariablesPanel, type MacroVariablesPanelProps } from './MacroVariablesPanel';

const noop = () => {};
const textOf = (html: string) => html.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim();

function render(k1: string, k2: string, over: Partial<MacroVariablesPanelProps> = {}) {
  return renderToString(
    <MacroVariablesPanel
      extractK1={extractMacroVars(k1)}
      extractK2={extractMacroVars(k2)}
      is2ch
      scope="global"
      onScopeChange={noop}
      appliedVals={new Map()}
      appliedValsK2={new Map()}
      onApply={noop}
      onClose={noop}
      {...over}
    />,
  );
}

describe('macro variables panel', () => {
  it('lists R parameters of both channels in one row per number, shown only', () => {
    const html = render('', '', { rVarsK1: parseRParameters('R1=5'), rVarsK2: parseRParameters('R1=7\nR2=1') });
    const rows = [...html.matchAll(/class="vq-macro-r-row"[^>]*>(.*?)<\/div>/g)].map((m) => textOf(m[1]));
    expect(rows).toEqual(['R1 K1 5 K2 7', 'R2 K2 1']);
    expect(html).toContain('R-premenné (Siemens)');
  });

  it('has no R section without parameters and says when no variables were found', () => {
    const html = render('G1 X1', '', { rVarsK1: {}, rVarsK2: null });
    expect(html).not.toContain('class="vq-macro-r"');
    expect(html).not.toContain('class="vq-macro-row"');
    expect(textOf(html)).toContain('Nenašli sa žiadne makro premenné');
  });

  it('shows one chooser and no scope outside two-channel mode, two choosers in independent scope', () => {
    expect(render('#1=5', '', { is2ch: false }).match(/vq-macro-chooser/g)).toHaveLength(1);
    expect(render('#1=5', '', { is2ch: false })).not.toContain('vq-macro-scope');
    expect(render('#1=5', '', { scope: 'independent' }).match(/vq-macro-chooser/g)).toHaveLength(2);
  });
});
