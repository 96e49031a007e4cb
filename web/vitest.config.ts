// Unit tests of the documents' logic, run in node against the real wasm core.
import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      include: ['src/**/*.test.{ts,tsx}'],
      setupFiles: ['./src/test-setup.ts'],
      environment: 'node',
      testTimeout: 20000,
    },
  }),
);
