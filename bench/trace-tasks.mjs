// The main-thread tasks of a Chromium trace: their lengths and, when the CPU
// profiler ran, the functions their samples spent most time in.

/** The renderer's main-thread tasks after `fromTs` (trace µs), each { ts, dur (ms) }, in order. */
export function mainTasks(events, fromTs = 0) {
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  return events
    .filter((e) => e.ph === 'X' && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'))
    .filter((e) => main.has(`${e.pid}:${e.tid}`) && e.ts >= fromTs)
    .map((e) => ({ ts: e.ts, dur: (e.dur ?? 0) / 1000 }))
    .sort((a, b) => a.ts - b.ts);
}

/** Adds to each task `top`: its first `n` functions by self time of the samples inside it, [name, ms]. */
export function topFunctions(events, tasks, n = 6) {
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  const nodes = new Map();
  const samples = [];
  const byId = new Map();
  for (const e of events) {
    if (e.name === 'Profile') byId.set(e.id, { t: e.args?.data?.startTime ?? 0, pid: e.pid, tid: e.tid });
  }
  for (const e of events) {
    if (e.name !== 'ProfileChunk') continue;
    const p = byId.get(e.id);
    if (!p || !main.has(`${p.pid}:${p.tid}`)) continue;
    const d = e.args?.data ?? {};
    for (const node of d.cpuProfile?.nodes ?? []) {
      const f = node.callFrame ?? {};
      nodes.set(`${e.id}:${node.id}`, `${f.functionName || '(anonymous)'}${f.url ? ` ${f.url.split('/').pop()}:${f.lineNumber + 1}` : ''}`);
    }
    const ids = d.cpuProfile?.samples ?? [];
    const deltas = d.timeDeltas ?? [];
    for (let i = 0; i < ids.length; i++) {
      p.t += deltas[i] ?? 0;
      samples.push({ t: p.t, node: `${e.id}:${ids[i]}` });
    }
  }
  samples.sort((a, b) => a.t - b.t);
  for (const task of tasks) {
    const self = new Map();
    let last = task.ts;
    for (const s of samples) {
      if (s.t < task.ts) continue;
      if (s.t > task.ts + task.dur * 1000) break;
      const name = nodes.get(s.node) ?? '?';
      self.set(name, (self.get(name) ?? 0) + (s.t - last) / 1000);
      last = s.t;
    }
    task.top = [...self].sort((a, b) => b[1] - a[1]).slice(0, n);
  }
  return tasks;
}
