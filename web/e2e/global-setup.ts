// Starts the server of the built documents once for all document tests: the
// shell's loopback serve mode (the same bytes and headers the window gets),
// or a plain static server when VQ_SERVE=static or the shell is not built.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { TestProject } from 'vitest/node';
import { startStaticServer } from './static-server';

const repo = resolve(import.meta.dirname, '../..');
const shellBinary = process.env.VQ_SHELL ?? resolve(repo, 'build/native/shell/velquor');

declare module 'vitest' {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

function waitForLine(child: ChildProcess, pattern: RegExp, timeoutMs: number): Promise<string> {
  return new Promise((resolvePromise, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`server did not start: ${seen}`)), timeoutMs);
    const onData = (chunk: Buffer) => {
      seen += chunk.toString();
      const m = pattern.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolvePromise(m[1]);
      }
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}: ${seen}`));
    });
  });
}

export default async function setup(project: TestProject) {
  const useShell = process.env.VQ_SERVE !== 'static' && existsSync(shellBinary);
  if (useShell) {
    const child = spawn(shellBinary, ['--serve', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const url = await waitForLine(child, /serving on (http:\/\/127\.0\.0\.1:\d+)\//, 15000);
    project.provide('baseUrl', url);
    return () => {
      child.kill('SIGTERM');
    };
  }
  const server = await startStaticServer(resolve(repo, 'web/dist'));
  project.provide('baseUrl', server.url);
  return () => server.close();
}
