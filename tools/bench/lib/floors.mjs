// The floor of an engine's run: its own search (or replacement) inside the module and nothing
// around it. The benches time it beside the whole run, in the same session, by calling the
// glue's plain search export directly: the subject already in module memory, the pattern already
// compiled, every match's byte offsets (UTF-16 offsets for ICU) and each piece written into the
// glue's own buffer, and no mapping of offsets, no packing, no copy out of the module, no
// decoding and no records. What a whole run takes beyond it is the glue's and the page's share.

import { performance } from 'node:perf_hooks';

const encoder = new TextEncoder();

/** The module's exports and its memory, and how to allocate and free in it, for each adapter. */
const modules = {
  // Adapters over GlueAdapter keep their instance as `reactor`, with allocation exports by prefix.
  glue: (prefix) => (engine) => {
    const x = engine.reactor.exports;
    return { x, memory: () => x.memory.buffer, alloc: (n) => x[`${prefix}_alloc`](n), free: (p) => x[`${prefix}_free`](p) };
  },
  rust: (engine) => {
    const x = engine.instance.x;
    return { x, memory: () => x.memory.buffer, alloc: (n) => x.alloc(n), free: (p, n) => x.dealloc(p, n) };
  },
};

/**
 * Per engine: its module, the adapter method whose arguments tell the plain call what the run
 * asked for (the limit and the template as the adapter hands them on), and the plain call, given
 * the copies of the subject and the template ({ pointer, length }, template null without one).
 */
const plainCalls = {
  cpp: { module: modules.glue('cx'), method: 'findPacked', call: (x, s, t, limit) => x.cx_find(s.pointer, s.length, limit, t?.pointer ?? 0, t?.length ?? 0, BigInt(1 << 30)) },
  posix: { module: modules.glue('px'), method: 'findPacked', call: (x, s, t, limit) => x.px_find(s.pointer, s.length, limit, t?.pointer ?? 0, t?.length ?? 0) },
  lua: {
    module: modules.glue('lu'),
    method: 'findPacked',
    texts: (engine) => [engine.pattern],
    call: (x, s, t, limit, [pattern]) => x.lu_find(s.pointer, s.length, pattern.pointer, pattern.length, limit !== 1 ? 1 : 0, limit, t?.pointer ?? 0, t?.length ?? 0),
  },
  vim: {
    module: modules.glue('vm'),
    method: 'findPacked',
    call: (x, s, t, limit, _texts, engine) => x.vm_find(s.pointer, s.length, engine.all || limit === 1 ? 1 : 0, limit, t?.pointer ?? 0, t?.length ?? 0),
  },
  ruby: { module: modules.glue('rb'), method: 'findPacked', call: (x, s, t, limit) => x.rb_find(s.pointer, s.length, limit, t?.pointer ?? 0, t?.length ?? 0) },
  // A negative keep answers byte offsets, unmapped.
  re2: { module: modules.glue('r2'), method: 'findPacked', call: (x, s, t, limit) => x.r2_find(s.pointer, s.length, limit, t?.pointer ?? 0, t?.length ?? 0, BigInt(1 << 30), -1) },
  rust: { module: modules.rust, method: 'findPacked', call: (x, s, t, limit) => x.find(s.pointer, s.length, limit, t?.pointer ?? 0, t ? t.length : 0xffffffff, BigInt(1 << 30), -1) },
  // ICU works in UTF-16: the subject and template go in as the page's own code units.
  icu: { module: modules.glue('ic'), method: 'search', utf16: true, call: (x, s, t, limit) => x.ic_find(s.pointer, s.length, limit, t?.pointer ?? 0, t?.length ?? 0, BigInt(1 << 30)) },
  perl: {
    module: modules.glue('pl'),
    method: 'find',
    call: (x, s, t, limit) => {
      x.pl_find(s.pointer, s.length, limit === 1 ? 0 : 1, limit, t?.pointer ?? 0, t?.length ?? 0);
      if (t) x.pl_replaced();
    },
  },
};

/** The best time of `rounds` calls of `run`, in ms. */
export function bestOf(run, rounds) {
  let best = Infinity;
  for (let round = 0; round < rounds; round++) {
    const began = performance.now();
    run();
    best = Math.min(best, performance.now() - began);
  }
  return best;
}

/** Whether the bench can time the floor of the engine `key`. */
export const hasFloor = (key) => key in plainCalls;

/** Copies `text` into module memory (UTF-8, or UTF-16 units), zero-terminated. */
function copyIn(module, text, utf16) {
  const bytes = utf16 ? new Uint8Array(Uint16Array.from({ length: text.length }, (_, k) => text.charCodeAt(k)).buffer) : encoder.encode(text);
  const pointer = module.alloc(bytes.length + 2);
  if (pointer === 0) throw new Error('floor: out of module memory');
  const view = new Uint8Array(module.memory(), pointer, bytes.length + 2);
  view.set(bytes);
  view[bytes.length] = 0;
  view[bytes.length + 1] = 0;
  return { pointer, length: utf16 ? text.length : bytes.length, room: bytes.length + 2 };
}

/**
 * The floor of the whole run `run` of the engine `key` (its adapter `engine`), and the run again:
 * the best of `rounds` of each in ms, taken in turns so that a busy machine slows both alike. The
 * run is made once first to learn the limit and template the adapter hands the glue; the plain
 * call is then warmed up by `warm`.
 */
export function floorTime(key, engine, run, warm, rounds) {
  const plain = plainCalls[key];
  const method = engine[plain.method];
  let asked = null;
  engine[plain.method] = function (text, limit, template, ...rest) {
    asked = { text, limit, template };
    return method.call(this, text, limit, template, ...rest);
  };
  try {
    const result = run();
    if (!result.ok) throw new Error(`floor: ${result.error}`);
  } finally {
    engine[plain.method] = method;
  }
  if (asked === null) throw new Error(`floor: the ${key} adapter made no ${plain.method} call`);
  const module = plain.module(engine);
  const copies = [asked.text, ...(asked.template === undefined ? [] : [asked.template]), ...(plain.texts?.(engine) ?? [])].map((text) => copyIn(module, text, plain.utf16));
  const [subject, ...others] = copies;
  const template = asked.template === undefined ? null : others.shift();
  try {
    const once = () => plain.call(module.x, subject, template, asked.limit, others, engine);
    warm(once);
    let floor = Infinity;
    let whole = Infinity;
    for (let round = 0; round < rounds; round++) {
      floor = Math.min(floor, bestOf(once, 1));
      whole = Math.min(whole, bestOf(run, 1));
    }
    return { floor, module: whole };
  } finally {
    for (const copy of copies) module.free(copy.pointer, copy.room);
  }
}
