// The turning cycle generator: the dialog's values, the generated block, the
// stock defaults, the corner check, the pass estimate and the block markers.
import { plainNumberText } from '../base/number-field';
import { callCore } from './runtime';
import type { ContourChain } from './contour';
import type { MachineConfig } from './interpreter';

/** The dialog's values; numbers are held as the typed text. */
export interface CamParams {
  camMode: 'roughingAndFinal' | 'roughing' | 'finalOnly';
  contourSide: 'OD' | 'ID';
  direction: 'Z' | 'X';
  reverseDir: boolean;
  stockXDia: string;
  stockZ: string;
  doc: string;
  docStrategy: 'constant' | 'even';
  noseRadius: string;
  feedrate: string;
  finalFeedSame: boolean;
  finalFeedrate: string;
  feedUnit: 'mm/rev' | 'mm/min';
  decimals: 3 | 2;
  xAllow: string;
  zAllow: string;
  zClearance: string;
  xClearance: string;
  angledEntry: boolean;
  entryAngle: string;
  entryFeedrate: string;
  uRetract: string;
  wRetract: string;
  tipCode: number;
  compMode: 'G40' | 'G41G42';
  compScope: 'finishing' | 'all';
  finalPassXOffset: string;
  finalPassZOffset: string;
  finishPassReverse: boolean;
  allowRadialGrooving: boolean;
  allowAxialGrooving: boolean;
}

/** Start values of every field but the stock, which comes from `defaultStock`. */
export const CAM_PARAM_DEFAULTS: CamParams = {
  camMode: 'roughingAndFinal', contourSide: 'OD', direction: 'Z', reverseDir: false, stockXDia: '', stockZ: '',
  doc: '1', docStrategy: 'constant', noseRadius: '0.4', feedrate: '0.2', finalFeedSame: true, finalFeedrate: '0.2',
  feedUnit: 'mm/rev', decimals: 3, xAllow: '0', zAllow: '0', zClearance: '2', xClearance: '1', angledEntry: false,
  entryAngle: '45', entryFeedrate: '', uRetract: '1', wRetract: '1', tipCode: 3, compMode: 'G40',
  compScope: 'finishing', finalPassXOffset: '0', finalPassZOffset: '0', finishPassReverse: false,
  allowRadialGrooving: false, allowAxialGrooving: false,
};

/** The generator's numbers, derived by the core from `CamParams`. */
export type CamGeneratorParams = Record<string, unknown>;

export interface CamResult {
  gcode: string;
  passCount: number;
  warnings: string[];
}
export interface CornerFinding {
  entityIndex: number;
  radius: number;
  noseRadius: number;
  compensated: number;
}
export interface CamBlockRange {
  /** null: a block written before markers existed. */
  id: string | null;
  startLine: number;
  endLine: number;
}

/** The fields of `CamParams` that hold a typed number. */
const NUMBER_FIELDS = [
  'stockXDia', 'stockZ', 'doc', 'noseRadius', 'feedrate', 'finalFeedrate', 'xAllow', 'zAllow', 'zClearance', 'xClearance',
  'entryAngle', 'entryFeedrate', 'uRetract', 'wRetract', 'finalPassXOffset', 'finalPassZOffset',
] as const;

/** The typed numbers go to the core in the plain form it reads; a text that is not a number as no number. */
export const camGeneratorParams = (
  params: CamParams, channel: 1 | 2, config: MachineConfig | null, restStock: ContourChain | null,
): CamGeneratorParams => {
  const plain: CamParams = { ...params };
  for (const key of NUMBER_FIELDS) plain[key] = plainNumberText(params[key]);
  return callCore('camGeneratorParams', [plain, channel, config, restStock]);
};
export const generateTurningCycle = (chain: ContourChain, params: CamGeneratorParams): CamResult =>
  callCore('generateTurningCycle', [chain, params]);
export const defaultStock = (chain: ContourChain, side: 'OD' | 'ID' = 'OD'): { xDia: string; z: string; chuckZ: string } =>
  callCore('defaultStock', [chain, side]);
export const cornerCheck = (
  chain: ContourChain, noseRadius: number, side: 'OD' | 'ID',
): { errors: CornerFinding[]; warnings: CornerFinding[] } => callCore('cornerCheck', [chain, noseRadius, side]);
export const estimatePasses = (chain: ContourChain, params: CamGeneratorParams): number =>
  callCore('estimatePasses', [chain, params]);
export const wrapCamBlock = (gcode: string, id: string): string => callCore('wrapCamBlock', [gcode, id]);
export const camBlockAtLine = (text: string, line: number): CamBlockRange | null =>
  callCore('camBlockAtLine', [text, line]);
export const camBlockById = (text: string, id: string): CamBlockRange | null => callCore('camBlockById', [text, id]);
export const spliceCamBlock = (
  text: string, range: { startLine: number; endLine: number } | null, block: string,
): string => callCore('spliceCamBlock', [text, range, block]);
