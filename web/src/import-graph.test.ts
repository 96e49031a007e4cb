// No two files of the documents import each other, directly or round a
// longer loop. Type-only imports count: TypeScript erases them, so they make
// no loop at run time, but a file that takes a type from the file that
// imports it is tied to it all the same (neither can be moved, read or
// tested apart), which is the knot this test keeps out.
import { describe, expect, it } from 'vitest';

// Every source file of web/src as text, keyed by its path from here ("./base/text.ts").
const SOURCES = import.meta.glob(['./**/*.ts', './**/*.tsx', '!./**/*.d.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

// Static imports and re-exports of a relative path, over several lines too:
// `import x from './a'`, `import type { T } from '../b'`, `export * from './c'`, `import './d'`.
const IMPORT = /^\s*(?:import|export)\s+(?:[^'";]*?\sfrom\s*)?['"](\.{1,2}\/[^'"]*)['"]/gm;

/** The relative imports of one file's text. */
function importedPaths(text: string): string[] {
  return [...text.matchAll(IMPORT)].map((m) => m[1]);
}

/** `spec` taken from the folder of `from`, both written from here ("./a/b.ts", "../c"). */
function joinPath(from: string, spec: string): string {
  const parts = from.split('/').slice(0, -1);
  for (const part of spec.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.') parts.push(part);
  }
  return ['.', ...parts.filter((p) => p !== '.')].join('/');
}

/** The file an import names, as Vite resolves it, or null for an asset or a file outside. */
function resolveImport(files: Record<string, string>, from: string, spec: string): string | null {
  const base = joinPath(from, spec);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (c in files) return c;
  }
  return null;
}

function importGraph(files: Record<string, string>): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const [path, text] of Object.entries(files)) {
    const targets = importedPaths(text)
      .map((spec) => resolveImport(files, path, spec))
      .filter((t): t is string => t !== null);
    graph.set(path, [...new Set(targets)]);
  }
  return graph;
}

/** Each loop of the graph once, as the files round it (Tarjan's strongly connected components of more than one file, or one that imports itself). */
function importLoops(graph: Map<string, string[]>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const loops: string[][] = [];
  let next = 0;
  const visit = (v: string) => {
    index.set(v, next);
    low.set(v, next);
    next++;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v)!, index.get(w)!));
      }
    }
    if (low.get(v) === index.get(v)) {
      const part: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        onStack.delete(w);
        part.push(w);
      } while (w !== v);
      if (part.length > 1 || (graph.get(v) ?? []).includes(v)) loops.push(part.sort());
    }
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return loops;
}

describe('import graph of the documents', () => {
  it('reads every form of a relative import and nothing else', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      'import {',
      '  c,',
      '  type D,',
      "} from './c/index';",
      "export * from './e';",
      "export { f } from './f';",
      "import './g.css';",
      "import { h } from 'preact/hooks';",
      "const s = 'import x from \"./not-at-line-start\"';",
    ].join('\n');
    expect(importedPaths(text)).toEqual(['./a', '../b', './c/index', './e', './f', './g.css']);
  });

  it('finds a loop of two files, a longer one, and none in a tree', () => {
    const g = (edges: Record<string, string[]>) => new Map(Object.entries(edges));
    expect(importLoops(g({ a: ['b'], b: ['a'], c: ['a'] }))).toEqual([['a', 'b']]);
    expect(importLoops(g({ a: ['b'], b: ['c'], c: ['a'], d: [] }))).toEqual([['a', 'b', 'c']]);
    expect(importLoops(g({ a: ['b', 'c'], b: ['c'], c: [] }))).toEqual([]);
  });

  it('has no loop in web/src', () => {
    const graph = importGraph(SOURCES);
    expect(graph.size).toBeGreaterThan(100);
    expect(graph.get('./shell/windows.ts')).toEqual(['./shell/bridge.ts']);
    expect(importLoops(graph)).toEqual([]);
  });
});
