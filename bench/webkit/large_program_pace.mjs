// The core's pace on the large-program benchmark's programs in node's V8,
// for the same figures the page measures in WebKit's JavaScriptCore: prints
// corePace's record as JSON.
//   node bench/webkit/large_program_pace.mjs velquor-core.js
import { loadCore } from '../../scripts/node-core.mjs';
import { corePace } from '../large-program.mjs';

const { call, setPipelineText } = await loadCore(process.argv[2]);
console.log(JSON.stringify(corePace(setPipelineText, () => call('runPipeline', [{ config: { mode: '2-channel' } }]), 100000)));
