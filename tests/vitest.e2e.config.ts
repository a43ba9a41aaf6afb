import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real program; they run one file at a time.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    environment: 'node',
    // Vitest's runner, letting a progress report's late acknowledgement on a busy machine go.
    runner: './tools/vitest-runner.ts',
    // A test's own waits give up after a minute each; the whole test may take several on a busy machine.
    testTimeout: 300000,
    hookTimeout: 300000,
    fileParallelism: false,
  },
});
