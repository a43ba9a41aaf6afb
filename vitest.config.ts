import { defineConfig } from 'vitest/config';

// Unit tests live beside the code they test; end-to-end tests have their own config.
export default defineConfig({
  test: {
    include: ['{page,workbench,flavors,engines,files,emulated,tools}/**/*.test.ts'],
    environment: 'node',
    // Vitest's runner, letting a progress report's late acknowledgement on a busy machine go.
    runner: './tools/vitest-runner.ts',
    setupFiles: ['./tools/vitest-setup.ts'],
    // Generous: some cases build texts of 64 Mi units, and a busy machine slows them several times over.
    testTimeout: 120000,
  },
});
