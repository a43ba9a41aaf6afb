// Figures a benchmark script hands to the summary at the end of `make bench`: each is one line of
// its output, "figure " and a JSON object, printed beside the script's own table, so that a script
// still reads whole when run alone.
//
//   { kind: 'engine', engine, case, native, module, floor? }   ms for one case, the module's
//                                                      whole run against the native library's,
//                                                      and the engine's own search inside the
//                                                      module alone (see floors.mjs)
//   { kind: 'python', start: 'first-ever' | 'later', ms }   Python's first run on a start, ms
//   { kind: 'document', step, ms, mb, sizeMb, load }   opening or saving a large document: ms until
//                                                      done, the web process's peak above its
//                                                      resting memory, the text's size, the load
//   { kind: 'java', step, ms, target, load }           Java on the installed JDK in the program: the
//                                                      first run after the launch, or a case's run
//                                                      on 1 MB (ms), against its target (ms)
//   { kind: 'dotnet-load', where: 'node' | 'program', start: 'first' | 'later', ms }
//                                                      the .NET pack's first load to a first answer:
//                                                      in Node, a fresh process (the first, then
//                                                      with the files cached), or in the program
//                                                      from choosing the flavor to its first result
//   { kind: 'dotnet-memory', wasmMb, processMb }       the .NET runtime's WebAssembly memory, and
//                                                      what a process holding it takes above a bare one
//   { kind: 'dotnet-case', case, pack, interpreted, compiled }   one engine case in ms: the pack's
//                                                      whole run beside the machine's .NET with
//                                                      RegexOptions.None and with Compiled
//   { kind: 'dotnet-stop', step: 'stopped' | 'next', ms }   a runaway .NET run in the program: the
//                                                      edit to its stop shown, and the next edit
//                                                      to its result
//
// The Files tab's benchmark prints its figures as lines of its own,
// "files: <step> N ms, <grep or sed> N ms, ratio N×, load N", read as
//   { kind: 'files', step, ms, against, againstMs, load }

const marker = 'figure ';

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** Prints one figure for the summary. */
export function printFigure(figure) {
  console.log(marker + JSON.stringify(figure));
}

/**
 * The four cases every engine is measured on, from the names the scripts give them ("class +
 * quantifier", "global replacement", …); a name of another case stays as it is.
 */
export function engineCase(name) {
  if (/replace/i.test(name)) return 'replacement';
  if (/alternation|groups/i.test(name)) return 'alternation + groups';
  if (/class/i.test(name)) return 'class';
  return name;
}

/** Prints the figure of one engine case: best native, module and (when timed) floor times in ms. */
export function printEngineFigure(engine, caseName, native, module, floor) {
  printFigure({ kind: 'engine', engine, case: engineCase(caseName), native, module, ...(floor === undefined ? {} : { floor }) });
}

const filesLine = /^files: (.+) (\d+(?:\.\d+)?) ms, (\S+) (\d+(?:\.\d+)?) ms, ratio [^,]*, load (\d+(?:\.\d+)?)$/;

/** The figures in a script's output, in order; other lines are passed over. */
export function figuresIn(output) {
  const figures = [];
  for (const line of output.split('\n')) {
    const files = filesLine.exec(line);
    if (files) {
      figures.push({ kind: 'files', step: files[1], ms: Number(files[2]), against: files[3], againstMs: Number(files[4]), load: Number(files[5]) });
      continue;
    }
    if (!line.startsWith(marker)) continue;
    try {
      figures.push(JSON.parse(line.slice(marker.length)));
    } catch {
      // A line cut short by a script that died while printing says nothing.
    }
  }
  return figures;
}

const fixed = (ms) => (ms >= 100 ? ms.toFixed(0) : ms.toFixed(2));
const ratio = (a, b) => `${(a / b).toFixed(2)}×`;

const list = (values) => values.map((ms) => ms.toFixed(0)).join(', ');
const medianOf = (values) => (values.length > 0 ? `median ${median(values).toFixed(0)} ms (${list(values)})` : 'not measured');

/** The .NET pack's lines: its cases beside native .NET both ways, its loads, memory and stops. */
function dotnetSummary(figures) {
  const lines = [];
  const cases = figures.filter((f) => f.kind === 'dotnet-case');
  if (cases.length > 0) {
    lines.push('summary: .NET, the pack (IL interpreted by the web runtime) against the machine\'s .NET interpreted (RegexOptions.None) and Compiled, 1 MB (the log lines 293 KB), best of several runs (ms)');
    lines.push(`${'case'.padEnd(24)}${'pack'.padStart(10)}${'None'.padStart(10)}${'Compiled'.padStart(10)}${'÷ None'.padStart(10)}${'÷ Compiled'.padStart(12)}`);
    for (const f of cases) {
      lines.push(`${f.case.padEnd(24)}${fixed(f.pack).padStart(10)}${fixed(f.interpreted).padStart(10)}${fixed(f.compiled).padStart(10)}${ratio(f.pack, f.interpreted).padStart(10)}${ratio(f.pack, f.compiled).padStart(12)}`);
    }
  }
  const loads = (where, start) => figures.filter((f) => f.kind === 'dotnet-load' && f.where === where && f.start === start).map((f) => f.ms);
  for (const [where, label] of [['node', 'in Node, a fresh process'], ['program', 'in the program, choosing .NET to its first result']]) {
    const first = loads(where, 'first');
    const later = loads(where, 'later');
    if (first.length + later.length === 0) continue;
    lines.push(`summary: .NET's first load ${label}: first start ${first.length > 0 ? `${list(first)} ms` : 'not measured'}; later starts ${medianOf(later)}`);
  }
  const memory = figures.find((f) => f.kind === 'dotnet-memory');
  if (memory) lines.push(`summary: .NET's runtime memory: ${memory.wasmMb.toFixed(1)} MB of WebAssembly memory, the process ${memory.processMb.toFixed(1)} MB above a bare Node`);
  const stops = (step) => figures.filter((f) => f.kind === 'dotnet-stop' && f.step === step).map((f) => f.ms);
  if (stops('stopped').length + stops('next').length > 0) {
    lines.push(`summary: a runaway .NET run, edit to its stop shown ${medianOf(stops('stopped'))}; the next edit after the stop to its result ${medianOf(stops('next'))}`);
  }
  return lines;
}

/** The summary's lines: one table of every engine case, then the Files tab, documents, Java, Python's starts and .NET's figures. */
export function summaryOf(figures) {
  const lines = [];
  const engines = figures.filter((f) => f.kind === 'engine');
  if (engines.length > 0) {
    lines.push('summary: each engine against its native library, 1 MB, best of several runs (ms); floor: the engine\'s own search in the module alone');
    lines.push(`${'engine'.padEnd(14)}${'case'.padEnd(24)}${'native'.padStart(10)}${'floor'.padStart(10)}${'module'.padStart(10)}${'ratio'.padStart(9)}${'floor ratio'.padStart(13)}`);
    for (const f of engines) {
      const floor = f.floor === undefined ? ['-', '-'] : [fixed(f.floor), ratio(f.floor, f.native)];
      lines.push(`${f.engine.padEnd(14)}${f.case.padEnd(24)}${fixed(f.native).padStart(10)}${floor[0].padStart(10)}${fixed(f.module).padStart(10)}${ratio(f.module, f.native).padStart(9)}${floor[1].padStart(13)}`);
    }
  }
  const files = figures.filter((f) => f.kind === 'files');
  if (files.length > 0) {
    lines.push('summary: the Files tab against grep or sed, 10,000 files (s)');
    for (const f of files) {
      lines.push(`${f.step.padEnd(38)}${(f.ms / 1000).toFixed(2).padStart(8)}  ${f.against.padEnd(5)}${(f.againstMs / 1000).toFixed(2).padStart(8)}${ratio(f.ms, f.againstMs).padStart(9)}  load ${f.load.toFixed(2)}`);
    }
  }
  const documents = figures.filter((f) => f.kind === 'document');
  if (documents.length > 0) {
    lines.push('summary: large documents in the program (s; the web process\'s peak above its resting memory, and that against the text\'s size)');
    for (const f of documents) {
      lines.push(`${`${f.step} of ${f.sizeMb.toFixed(0)} MB`.padEnd(38)}${(f.ms / 1000).toFixed(2).padStart(8)}  +${f.mb.toFixed(0).padStart(4)} MB${`${(f.mb / f.sizeMb).toFixed(1)}×`.padStart(8)}  load ${f.load.toFixed(2)}`);
    }
  }
  const java = figures.filter((f) => f.kind === 'java');
  if (java.length > 0) {
    lines.push('summary: Java on the installed JDK in the program (ms, against the target)');
    for (const f of java) {
      lines.push(`${f.step.padEnd(38)}${fixed(f.ms).padStart(8)}  target ${String(f.target).padStart(5)}${ratio(f.ms, f.target).padStart(9)}  load ${f.load.toFixed(2)}`);
    }
  }
  const python = figures.filter((f) => f.kind === 'python');
  if (python.length > 0) {
    const first = python.filter((f) => f.start === 'first-ever').map((f) => f.ms);
    const later = python.filter((f) => f.start === 'later').map((f) => f.ms);
    lines.push(`summary: Python's first run, first start ever ${list(first)} ms; later starts ${medianOf(later)}`);
  }
  lines.push(...dotnetSummary(figures));
  return lines;
}
