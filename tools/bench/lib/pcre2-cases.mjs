// The PCRE2 benchmark's cases, shared by its Node side and its JavaScriptCore side.

// A deterministic log-like text of about `bytes` characters.
export function logText(bytes) {
  let seed = 0x9e3779b9;
  const next = (n) => {
    // xorshift32: every bit is usable, unlike a small LCG's low bits.
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  const words = ['user', 'request', 'error', 'timeout', 'session', 'cache', 'warning', 'disk', 'retry', 'connection', 'closed', 'value'];
  const lines = [];
  let length = 0;
  while (length < bytes) {
    const day = String(1 + next(28)).padStart(2, '0');
    let line = `2026-12-${day} ${String(next(24)).padStart(2, '0')}:${String(next(60)).padStart(2, '0')} `;
    const count = 3 + next(6);
    for (let k = 0; k < count; k++) line += words[next(words.length)] + (next(9) === 0 ? `${next(1000)} ` : ' ');
    if (next(20) === 0) line += `mail ${words[next(words.length)]}.${next(100)}@example${next(10)}.org`;
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join('\n') + '\n';
}

const MiB = 1 << 20;

/** The benchmark's cases: a name, a pattern with its flag letters, the text searched, and for a replacement its template. */
export function pcre2Cases() {
  const oneMiB = logText(MiB);
  const fourMiB = logText(4 * MiB);
  return [
    { name: 'literal', pattern: 'error', flags: '', text: oneMiB },
    { name: 'class-heavy', pattern: '[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}|\\b[a-z]+\\d+\\b', flags: '', text: oneMiB },
    { name: 'backtracking-heavy', pattern: '^.*\\b(\\w+)\\b.*\\b\\1\\b.*$', flags: 'm', text: oneMiB },
    { name: 'over 1 MB (4 MiB)', pattern: '(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d)', flags: '', text: fourMiB },
    { name: 'global replacement', pattern: '(\\d\\d):(\\d\\d)', flags: '', text: oneMiB, template: '$2h$1' },
  ];
}

/**
 * V8 and JavaScriptCore compile a module with a fast baseline compiler first and optimise hot
 * functions later, in the background; untimed passes over every case let the timed rounds run
 * optimised code. JavaScriptCore's optimising compile of PCRE2's matcher (one function of 57 KB)
 * takes seconds of a core, so the passes go on for at least `settleMs` by `clock` (milliseconds).
 */
export function warmUp(engine, cases, clock = () => 0, settleMs = 0) {
  const started = clock();
  for (let pass = 0; pass < 3 || clock() - started < settleMs; pass++) {
    for (const test of cases) {
      if (test.template !== undefined) bestModuleTime(engine, test, 1, clock);
      else {
        engine.compile(test.pattern, test.flags, true);
        for (const _ of engine.matches(test.text, true));
      }
    }
  }
}

/**
 * The best of `rounds` iterations of every match of `test` through the module, the subject copied
 * in once and the matches' offsets reported in batches, as a run takes them: milliseconds by
 * `clock` and the number of matches.
 */
export function bestModuleTime(engine, test, rounds, clock) {
  engine.compile(test.pattern, test.flags, true);
  const subject = engine.copyIn(test.text);
  const template = test.template === undefined ? 0 : engine.copyIn(test.template);
  let best = Infinity;
  let matches = 0;
  try {
    for (let round = 0; round < rounds; round++) {
      const started = clock();
      matches = 0;
      if (test.template === undefined) engine.eachMatch(subject, test.text.length, true, () => ++matches > 0);
      else matches = replaceAll(engine, subject, test.text.length, template, test.template.length);
      best = Math.min(best, clock() - started);
    }
  } finally {
    engine.free(template);
    engine.free(subject);
  }
  return { ms: best, matches };
}

// PCRE2's own option values.
const NO_UTF_CHECK = 0x40000000;
const SUBSTITUTE_UNSET_EMPTY = 0x400;

/**
 * A replacement as the module makes it for a run (every match substituted into one text in module
 * memory, every match kept), with nothing read out of it: the answer's count of matches.
 */
function replaceAll(engine, subject, length, template, templateLength) {
  const count = engine.reactor.exports.gm_replace_all(subject, length, template, templateLength, SUBSTITUTE_UNSET_EMPTY | NO_UTF_CHECK, NO_UTF_CHECK, 1, 1_000_000, 1 << 30);
  if (count < 0) throw new Error(`pcre2 bench: the replacement failed (${count})`);
  return count;
}
