// Figures over the final moves the pipeline holds, for the panels and
// hand-overs that would otherwise need a copy of the move lists: a channel's
// program priced on its own and the setup sheet's hand-over text.
import { callCore, coreModule, CoreError, type CoreModule } from './runtime';
import type { SetupSheetData, SetupSheetHandover } from './setup-sheet';

/**
 * The setup data of `text` over the moves the pipeline holds for `channel`,
 * as one program (one channel, no sync points): what buildSetupSheetData
 * gives for the text and a copy of those moves.
 */
export function pipelineProgramSetupData(channel: 1 | 2, text: string): SetupSheetData {
  return callCore<SetupSheetData>('pipelineProgramSetupData', [channel, text]);
}

/** The setup sheet's hand-over apart from its move lists. */
export type HandoverFields = Omit<SetupSheetHandover, 'movesK1' | 'movesK2'>;

interface FiguresCore extends CoreModule {
  _vq_pipeline_setup_sheet_input(fields: number): number;
}

/**
 * The hand-over record as the setup sheet reads it, written by the core with
 * the pipeline's final moves (K2's only with `isDual`). Only the named fields
 * of `f` are sent, so a record that also carries move lists costs nothing more.
 */
export function pipelineSetupSheetInput(f: HandoverFields): string {
  const fields = JSON.stringify({
    rawK1: f.rawK1,
    rawK2: f.rawK2,
    isDual: f.isDual,
    k1t: f.k1t,
    k2t: f.k2t,
    syncPoints: f.syncPoints,
    isOptimizeMode: f.isOptimizeMode,
    isCostAnalysisMode: f.isCostAnalysisMode,
    dialect: f.dialect,
    mitsubishiGCodeList: f.mitsubishiGCodeList,
  });
  const mod = coreModule() as FiguresCore;
  const cap = fields.length * 3 + 1;
  const ptr = mod._malloc(cap);
  try {
    mod.stringToUTF8(fields, ptr, cap);
    const out = mod._vq_pipeline_setup_sheet_input(ptr);
    if (!out) throw new CoreError('the hand-over could not be written');
    try {
      return mod.UTF8ToString(out);
    } finally {
      mod._vq_result_free(out);
    }
  } finally {
    mod._free(ptr);
  }
}
