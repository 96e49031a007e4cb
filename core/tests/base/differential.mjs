// The core's number helpers against node's own String(x), toFixed,
// Math.round, parseFloat, parseInt, Number and trim, byte for byte.
//   node differential.mjs --native path/to/numfmt_dump
//   node differential.mjs --wasm path/to/velquor-core.js
// Exits 0 when every answer matches, 1 on a mismatch, 77 (skipped) when the
// wasm module has not been built yet.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';

import { loadCore } from '../../../scripts/node-core.mjs';
import { makeCases } from './cases.mjs';

const SKIP = 77;


async function answersFrom(kind, target, requestText) {
  if (kind === '--native') {
    const run = spawnSync(target, [], { input: requestText, maxBuffer: 1 << 30, encoding: 'utf8' });
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`${target} exited with ${run.status}: ${run.stderr}`);
    return run.stdout;
  }
  const { call } = await loadCore(target);
  // Single exports, once each, so their argument handling is exercised too.
  const checks = [
    [call('jsNumberToString', [1e21]), '1e+21'],
    [call('jsToFixed', [0.125, 2]), '0.13'],
    [call('jsRound', [-2.5]), -2],
    [call('jsParseFloat', ['1.2.3']), 1.2],
    [call('jsNumberToString', ['NaN']), 'NaN'],
  ];
  for (const [got, want] of checks) {
    if (got !== want) throw new Error(`single export gave ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);
  }
  return call('numberHelpersBatch', [requestText]);
}

async function main() {
  const [kind, target] = process.argv.slice(2);
  if ((kind !== '--native' && kind !== '--wasm') || !target) {
    console.error('usage: differential.mjs --native <numfmt_dump> | --wasm <velquor-core.js>');
    process.exit(2);
  }
  if (kind === '--wasm' && !fs.existsSync(target)) {
    console.log(`SKIPPED: the wasm module ${target} is not built yet (scripts/build-wasm.sh builds it)`);
    process.exit(SKIP);
  }
  const { requests, answers, doubleCount, textCount } = makeCases();
  const got = (await answersFrom(kind, target, requests.join('\n') + '\n')).split('\n');
  got.pop();
  let mismatches = 0;
  for (let i = 0; i < requests.length; i++) {
    if (got[i] !== answers[i]) {
      if (++mismatches <= 25) console.log(`MISMATCH ${requests[i]}: core "${got[i]}", node "${answers[i]}"`);
    }
  }
  if (got.length !== requests.length) {
    console.log(`answer count ${got.length} differs from request count ${requests.length}`);
    mismatches++;
  }
  const which = kind === '--native' ? 'native' : 'wasm';
  console.log(`${which}: ${requests.length} requests over ${doubleCount} doubles and ${textCount} texts, ${mismatches} mismatches`);
  process.exit(mismatches === 0 ? 0 : 1);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  await main();
}
