import { describe, expect, it } from 'vitest';
import { engineCase, figuresIn, summaryOf } from './figures.mjs';

describe('the figures benchmark scripts hand to the summary', () => {
  it.each([
    ['literal', 'literal'],
    ['class + quantifier', 'class'],
    ['classes', 'class'],
    ['alternation, groups', 'alternation + groups'],
    ['alternation with groups', 'alternation + groups'],
    ['groups', 'alternation + groups'],
    ['global replacement', 'replacement'],
    ['backtracking-heavy', 'backtracking-heavy'],
  ])('the case "%s" is "%s"', (name, expected) => {
    expect(engineCase(name)).toBe(expected);
  });

  it('reads only the figure lines and the Files tab’s lines, passing over one cut short', () => {
    const output = [
      'RE2 bench: module 556612 bytes',
      'figure {"kind":"engine","engine":"RE2","case":"literal","native":2,"module":5}',
      'literal  9095  2.00  5.00  2.50×',
      'figure {"kind":"engine","engine":"RE2","ca',
      'files: search digits+ 620 ms, grep 310 ms, ratio 2.0×, load 2.30',
      'files-tab: open folder to first summary: 4.10 s (grep 0.35 s)',
      'figure {"kind":"python","start":"later","ms":900}',
    ].join('\n');
    expect(figuresIn(output)).toEqual([
      { kind: 'engine', engine: 'RE2', case: 'literal', native: 2, module: 5 },
      { kind: 'files', step: 'search digits+', ms: 620, against: 'grep', againstMs: 310, load: 2.3 },
      { kind: 'python', start: 'later', ms: 900 },
    ]);
  });

  it('gives each engine case its ratio and its floor\'s where timed, and the median of the later Python starts', () => {
    const lines = summaryOf([
      { kind: 'engine', engine: 'Go', case: 'class', native: 60, module: 150 },
      { kind: 'engine', engine: 'RE2', case: 'literal', native: 2, module: 5, floor: 3 },
      { kind: 'files', step: 'open', ms: 3000, against: 'grep', againstMs: 1000, load: 1.5 },
      { kind: 'document', step: 'open a project', ms: 1250, mb: 98, sizeMb: 49, load: 0.75 },
      { kind: 'java', step: 'first run after the launch', ms: 1800, target: 1500, load: 1.25 },
      { kind: 'java', step: 'keystroke on 1 MB: class', ms: 8, target: 16, load: 1.25 },
      { kind: 'python', start: 'first-ever', ms: 5000 },
      { kind: 'python', start: 'later', ms: 700 },
      { kind: 'python', start: 'later', ms: 900 },
      { kind: 'python', start: 'later', ms: 800 },
      { kind: 'python', start: 'later', ms: 4000 },
    ]).map((line) => line.replace(/\s+/g, ' '));
    expect(lines).toContain('Go class 60.00 - 150 2.50× -');
    expect(lines).toContain('RE2 literal 2.00 3.00 5.00 2.50× 1.50×');
    expect(lines).toContain('open 3.00 grep 1.00 3.00× load 1.50');
    expect(lines).toContain('open a project of 49 MB 1.25 + 98 MB 2.0× load 0.75');
    expect(lines).toContain('first run after the launch 1800 target 1500 1.20× load 1.25');
    expect(lines).toContain('keystroke on 1 MB: class 8.00 target 16 0.50× load 1.25');
    expect(lines.at(-1)).toBe("summary: Python's first run, first start ever 5000 ms; later starts median 850 ms (700, 900, 800, 4000)");
  });

  it('gathers .NET\'s figures from both of its scripts: each case beside native .NET both ways, its loads, memory and stops', () => {
    const lines = summaryOf([
      { kind: 'engine', engine: '.NET', case: 'literal', native: 2, module: 40 },
      { kind: 'dotnet-load', where: 'node', start: 'first', ms: 2100 },
      { kind: 'dotnet-load', where: 'node', start: 'later', ms: 1500 },
      { kind: 'dotnet-load', where: 'node', start: 'later', ms: 1300 },
      { kind: 'dotnet-memory', wasmMb: 40, processMb: 96.5 },
      { kind: 'dotnet-case', case: 'literal', pack: 40, interpreted: 2, compiled: 1 },
      { kind: 'dotnet-case', case: 'replacement', pack: 900, interpreted: 30, compiled: 20 },
      { kind: 'dotnet-load', where: 'program', start: 'first', ms: 3200 },
      { kind: 'dotnet-load', where: 'program', start: 'later', ms: 2600 },
      { kind: 'dotnet-stop', step: 'stopped', ms: 2100 },
      { kind: 'dotnet-stop', step: 'next', ms: 60 },
      { kind: 'dotnet-stop', step: 'stopped', ms: 2300 },
      { kind: 'dotnet-stop', step: 'next', ms: 80 },
    ]).map((line) => line.replace(/\s+/g, ' '));
    expect(lines).toContain('.NET literal 2.00 - 40.00 20.00× -');
    const table = lines.findIndex((line) => line.startsWith('summary: .NET, the pack'));
    expect(lines.slice(table + 1, table + 4)).toEqual([
      'case pack None Compiled ÷ None ÷ Compiled',
      'literal 40.00 2.00 1.00 20.00× 40.00×',
      'replacement 900 30.00 20.00 30.00× 45.00×',
    ]);
    expect(lines.slice(table + 4)).toEqual([
      "summary: .NET's first load in Node, a fresh process: first start 2100 ms; later starts median 1400 ms (1500, 1300)",
      "summary: .NET's first load in the program, choosing .NET to its first result: first start 3200 ms; later starts median 2600 ms (2600)",
      "summary: .NET's runtime memory: 40.0 MB of WebAssembly memory, the process 96.5 MB above a bare Node",
      'summary: a runaway .NET run, edit to its stop shown median 2200 ms (2100, 2300); the next edit after the stop to its result median 70 ms (60, 80)',
    ]);
  });

  it('says which .NET figures were not measured, and prints no .NET lines without any', () => {
    const lines = summaryOf([{ kind: 'dotnet-stop', step: 'stopped', ms: 2100 }]);
    expect(lines).toEqual(['summary: a runaway .NET run, edit to its stop shown median 2100 ms (2100); the next edit after the stop to its result not measured']);
    expect(summaryOf([{ kind: 'engine', engine: 'RE2', case: 'literal', native: 2, module: 5 }]).join('\n')).not.toMatch(/NET/);
  });
});
