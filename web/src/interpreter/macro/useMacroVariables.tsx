// The macro variables as the workspace holds them: the scope and the applied
// user values (memory only, for the pipeline), the panel's flag and the panel
// while it is open.
import { useCallback, useMemo, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { extractMacroVars, type MacroScope } from '../../core/macro';
import { parseRParameters } from '../../core/interpreter';
import { MacroVariablesPanel } from './MacroVariablesPanel';

const NO_VALUES: ReadonlyMap<number, number> = new Map();

export interface MacroVariablesMount {
  scope: MacroScope;
  userValuesK1: ReadonlyMap<number, number>;
  userValuesK2: ReadonlyMap<number, number>;
  isOpen: boolean;
  toggle(): void;
  /** The panel while open, else nothing. */
  element: ComponentChildren;
}

function rParameters(text: string, siemens: boolean): Record<number, number> | null {
  if (!siemens || text.trim() === '') return null;
  try {
    return parseRParameters(text);
  } catch (e) {
    console.error(e);
    return null;
  }
}

/** `textK1`/`textK2` are the texts the pipeline interprets (they follow typing with its delay). */
export function useMacroVariables(props: { textK1: string; textK2: string; is2ch: boolean; dialect: string | null; ready: boolean }): MacroVariablesMount {
  const [scope, setScope] = useState<MacroScope>('global');
  const [applied, setApplied] = useState<[ReadonlyMap<number, number>, ReadonlyMap<number, number>]>([NO_VALUES, NO_VALUES]);
  const [isOpen, setOpen] = useState(false);
  const toggle = useCallback(() => setOpen((o) => !o), []);
  const { textK1, textK2, is2ch, ready } = props;
  const siemens = props.dialect === 'siemens';

  // Only an open panel reads the programs.
  const live = isOpen && ready;
  const extractK1 = useMemo(() => (live ? extractMacroVars(textK1) : null), [live, textK1]);
  const extractK2 = useMemo(() => (live ? extractMacroVars(textK2) : null), [live, textK2]);
  const rK1 = useMemo(() => (live ? rParameters(textK1, siemens) : null), [live, textK1, siemens]);
  const rK2 = useMemo(() => (live && is2ch ? rParameters(textK2, siemens) : null), [live, textK2, siemens, is2ch]);

  const element =
    live && extractK1 && extractK2 ? (
      <MacroVariablesPanel
        extractK1={extractK1}
        extractK2={extractK2}
        is2ch={is2ch}
        scope={scope}
        onScopeChange={setScope}
        appliedVals={applied[0]}
        appliedValsK2={applied[1]}
        onApply={(k1, k2) => setApplied([k1, k2])}
        onClose={() => setOpen(false)}
        rVarsK1={rK1}
        rVarsK2={rK2}
      />
    ) : null;
  return { scope, userValuesK1: applied[0], userValuesK2: applied[1], isOpen, toggle, element };
}
