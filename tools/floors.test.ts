import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { checkImports, importsOf, readProgram } from './floors';

const top = fileURLToPath(new URL('..', import.meta.url));

describe("the program's imports", () => {
  const report = checkImports(readProgram(top));

  it("run down the floors and down page/'s rooms, and into tools/ and tests/ only from tests", () => {
    expect(report.upward).toEqual([]);
  });

  it('make no circle', () => {
    expect(report.circles).toEqual([]);
  });
});

describe('the import check', () => {
  const check = (modules: Record<string, string>) => checkImports(new Map(Object.entries(modules)));

  it('reads static, type-only, re-exported and dynamic imports', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      "export { c } from './c';",
      "import './d';",
      "const e = () => import('./e');",
      "import { readFileSync } from 'node:fs';",
    ].join('\n');
    expect(importsOf(text)).toEqual(['./a', '../b', './c', './d', './e', 'node:fs']);
  });

  it.each([
    ['flavors/x.ts', "import type { Y } from '../engines/y';", ['flavors/x.ts imports engines/y.ts, a floor above it']],
    ['engines/x.ts', "const y = () => import('../emulated/y');", ['engines/x.ts imports emulated/y.ts, a floor above it']],
    ['files/x.ts', "export { y } from '../page/y';", ['files/x.ts imports page/y.ts, a floor above it']],
    ['engines/x.ts', "import { y } from '../tools/y';", ['engines/x.ts imports tools/y, outside the program']],
    ['page/x.ts', "import { y } from '../tests/e2e/y';", ['page/x.ts imports tests/e2e/y, outside the program']],
    ['engines/x.test.ts', "import { y } from '../tools/y';", []],
    ['engines/x.testing.ts', "import { y } from '../tools/y';", []],
    ['files/x.ts', "import { y } from '../emulated/y';", []],
    ['page/panels/x.ts', "import { y } from '../../flavors/y';", []],
    ['page/widgets/x.ts', "import type { Y } from '../panels/y';", ['page/widgets/x.ts imports page/panels/y.ts, a room above it']],
    ['page/panels/x.ts', "import { y } from '../widgets/y';", []],
    ['page/panels/x.ts', "import { y } from '../y';", ['page/panels/x.ts imports page/y.ts, a room above it']],
    ['page/x.ts', "import { y } from './panels/y';", []],
    ['page/nowhere/x.ts', "import { y } from '../widgets/y';", ['page/nowhere/x.ts stands in no room of page/']],
    ['workbench/x.ts', "import { EditorView } from '@codemirror/view';", ['workbench/x.ts imports @codemirror/view, a view']],
    ['workbench/x.ts', "import { EditorState } from '@codemirror/state';", []],
    ['workbench/x.ts', "import { y } from '../page/y';", ['workbench/x.ts imports page/y.ts, a floor above it']],
    ['page/panels/x.ts', "import { y } from '../../workbench/y';", []],
    ['engines/x-worker.ts', "import { y } from '../emulated/y';", []],
    ['engines/fake-worker.ts', "import { y } from '../emulated/y';", ['engines/fake-worker.ts imports emulated/y.ts, a floor above it']],
    ['page/x.test.ts', "import { y } from '../engines/fake-worker';", []],
    ['engines/x-worker.ts', "import { y } from '../tools/y';", ['engines/x-worker.ts imports tools/y, outside the program']],
    ['page/x.ts', "import '../engines/y-worker';", ['page/x.ts imports engines/y-worker.ts, a worker\'s entry']],
  ])('judges %s importing with `%s`', (path, text, faults) => {
    const others = {
      'engines/y.ts': '', 'engines/y-worker.ts': '', 'engines/fake-worker.ts': '', 'emulated/y.ts': '', 'page/y.ts': '', 'flavors/y.ts': '',
      'page/panels/y.ts': '', 'page/widgets/y.ts': '', 'workbench/y.ts': '',
    };
    expect(check({ ...others, [path]: text }).upward).toEqual(faults);
  });

  it('names each circle once, as the chain that closes it', () => {
    const report = check({
      'flavors/a.ts': "import type { B } from './b';",
      'flavors/b.ts': "import { c } from './c';",
      'flavors/c.ts': "import { a } from './a';",
      'flavors/d.ts': "import { a } from './a';",
      'engines/e.ts': "import { e } from './e';",
      'engines/f.ts': "import { g } from './g/index';",
      'engines/g/index.ts': "import { f } from '../f';",
    });
    expect(report.circles.sort()).toEqual([
      'engines/e.ts → engines/e.ts',
      'engines/f.ts → engines/g/index.ts → engines/f.ts',
      'flavors/a.ts → flavors/b.ts → flavors/c.ts → flavors/a.ts',
    ]);
  });
});
