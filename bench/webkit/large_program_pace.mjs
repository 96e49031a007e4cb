// The core's pace on the large-program benchmark's programs in node's V8,
// for the same figures the page measures in WebKit's JavaScriptCore: prints
// corePace's record as JSON for programs of the shape given (shop or across).
//   node bench/webkit/large_program_pace.mjs velquor-core.js shop|across
import { loadCore } from '../../scripts/node-core.mjs';
import { chosenShapes, corePace } from '../large-program.mjs';

const [shape] = chosenShapes(process.argv[3]);
const { call, setPipelineText } = await loadCore(process.argv[2]);
console.log(JSON.stringify(corePace(setPipelineText, () => call('runPipeline', [{ config: { mode: '2-channel' } }]), 100000, shape.make)));
