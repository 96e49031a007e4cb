// The pipeline input the tests of the pipeline and its move lists run:
// global macro scope, no user values, tool-change dwells of 2 s.
import { defaultMachineConfig } from '../interpreter';
import type { PipelineInput } from '../pipeline';

export const pipelineInput = (textK1: string, textK2 = ''): PipelineInput => ({
  textK1,
  textK2,
  config: { ...defaultMachineConfig(), toolChangeTimeEnabled: true, toolChangeTimeSeconds: 2 },
  optimizeMode: false,
  macroScope: 'global',
  userValuesK1: new Map(),
  userValuesK2: new Map(),
});
