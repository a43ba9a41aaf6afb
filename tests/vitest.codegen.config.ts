import { defineConfig } from 'vitest/config';

// Builds and runs generated code with each language's own toolchain.
export default defineConfig({
  test: {
    include: ['tests/codegen/**/*.test.ts'],
    environment: 'node',
    // Vitest's runner, letting a progress report's late acknowledgement on a busy machine go.
    runner: './tools/vitest-runner.ts',
    testTimeout: 600000,
    maxConcurrency: 1,
    // The two files share built libraries (Rust's regex crate, Go's cache).
    fileParallelism: false,
  },
});
