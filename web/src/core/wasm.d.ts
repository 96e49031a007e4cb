declare module '@wasm/velquor-core.js' {
  const createVelquorCore: (options?: Record<string, unknown>) => Promise<unknown>;
  export default createVelquorCore;
}
