// A Vitest reporter that writes the run's unhandled errors (an error thrown or a promise rejected
// outside any test, which fails the run without failing a test) to the file that
// UNHANDLED_ERRORS_FILE names, so that the summary of a long run can say what failed it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

export default class UnhandledReporter {
  outputFile = process.env.UNHANDLED_ERRORS_FILE ?? 'build/vitest-unhandled.json';

  onFinished(_files, errors = []) {
    const found = errors.map((error) => ({
      message: `${error?.name ?? 'Error'}: ${error?.message ?? String(error)}`,
      file: error?.VITEST_TEST_PATH ?? '',
      test: error?.VITEST_TEST_NAME ?? '',
      stack: String(error?.stack ?? '').split('\n').slice(0, 8).join('\n'),
    }));
    mkdirSync(dirname(this.outputFile), { recursive: true });
    writeFileSync(this.outputFile, JSON.stringify(found, null, 2));
  }
}
