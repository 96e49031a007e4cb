// The documents' one entry to the WebAssembly core.
export { initCore, coreReady, coreModule, callCore, CoreError } from './runtime';
export * from './base';
export * from './workspace';
export * from './sync';
export * from './macro';
export * from './view';
export * from './interpreter';
export * from './playback';
export * from './pipeline';
export * from './calculator';
export * from './snippets';
export * from './setup-sheet';
export * from './drawing';
export * from './contour';
export * from './cam';
