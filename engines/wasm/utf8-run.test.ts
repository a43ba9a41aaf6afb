import { beforeAll, describe, expect, it } from 'vitest';
import { utf16FromUtf8, type RunRequest } from '../contract';
import { CppRegex } from '../cpp/cpp';
import { GoRegex } from '../go/go';
import { LuaRegex } from '../lua/lua';
import { PosixRegex } from '../posix/posix';
import { Re2Regex } from '../re2/re2';
import { RubyRegex } from '../ruby/ruby';
import { RustRegex } from '../rust/rust';
import { VimRegex } from '../vim/vim';
import { builtModule } from './built-module';
import { decodedOffsets, runUtf8, Utf8Answer, Utf8Positions, type Utf8FindingEngine } from './utf8-run';

const encoder = new TextEncoder();
const pieces = ['a', 'é', '€', '😀', '\ud800', '\udc00', 'x\r\n'];

/** A seeded generator of small whole numbers. */
function seeded(seed: number): (n: number) => number {
  let state = seed;
  return (n) => ((state = (state * 1103515245 + 12345) >>> 0) >>> 8) % n;
}

describe('Utf8Positions', () => {
  it('agrees with the table map, in any order, inside characters and past the end', () => {
    const next = seeded(11);
    for (let k = 0; k < 2000; k++) {
      let text = '';
      for (let i = next(12); i > 0; i--) text += pieces[next(pieces.length)];
      const bytes = encoder.encode(text);
      const positions = new Utf8Positions(bytes, bytes.length, text.length);
      const map = utf16FromUtf8(text);
      const offsets = Array.from({ length: next(10) }, () => next(bytes.length + 3));
      expect(offsets.map((offset) => positions.at(offset)), JSON.stringify(text)).toEqual(offsets.map(map));
    }
  });
});

describe('decodedOffsets', () => {
  it.each<[string, number[], number[], number[]]>([
    ['é whole', [0xc3, 0xa9], [0, 1, 2], [0, 0, 1]],
    ['é cut by another lead', [0xc3, 0xc3, 0xa9], [0, 1, 2, 3], [0, 1, 1, 2]],
    ['a lone continuation byte', [0x61, 0xa9, 0x62], [1, 2, 3], [1, 2, 3]],
    ['an astral character counts two units', [0xf0, 0x9f, 0x98, 0x80, 0x78], [0, 2, 4, 5], [0, 0, 2, 3]],
    ['a cut four-byte sequence is one U+FFFD', [0xf0, 0x9f, 0x78], [0, 1, 2, 3], [0, 0, 1, 2]],
    ['E0 needs A0 or more next', [0xe0, 0x80, 0x80], [1, 2, 3], [1, 2, 3]],
  ])('%s', (_name, bytes, offsets, expected) => {
    const mapped = Float64Array.from(offsets);
    const total = decodedOffsets(Uint8Array.from(bytes), bytes.length, mapped, mapped.length);
    expect([...mapped]).toEqual(expected);
    expect(total).toBe(new TextDecoder().decode(Uint8Array.from(bytes)).length);
  });

  it('counts what the platform decoder makes of any bytes', () => {
    const next = seeded(5);
    const likely = [0x61, 0x80, 0xa9, 0xbf, 0xc2, 0xc3, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff, 0x9f, 0x90, 0x8f];
    for (let k = 0; k < 3000; k++) {
      const bytes = Uint8Array.from({ length: next(9) }, () => likely[next(likely.length)]);
      const none = new Float64Array(0);
      expect(decodedOffsets(bytes, bytes.length, none, 0), String(bytes)).toBe(new TextDecoder().decode(bytes).length);
    }
  });
});

describe('Utf8Answer', () => {
  // The replaced text of `text` with the byte spans `spans` replaced by `pieces`.
  // A piece given as numbers is those bytes.
  function replace(text: string, spans: [number, number][], pieces: (string | number[])[], keep = 100) {
    const answer = new Utf8Answer(text, [undefined], keep, true);
    const bytes = encoder.encode(text);
    answer.subject(bytes, bytes.length);
    for (const [start, end] of spans) answer.match(start, end);
    pieces.forEach((piece, k) => (typeof piece === 'string' ? answer.pieceText(k, piece) : answer.piece(k, Uint8Array.from(piece), 0, piece.length)));
    return answer.replaced();
  }

  it.each<[string, string, [number, number][], (string | number[])[], string, [number, number][]]>([
    ['whole characters', 'aéb', [[1, 3]], ['E'], 'aEb', [[1, 2]]],
    ['the bytes of é as two pieces join', 'é', [[0, 1], [1, 2]], [[0xc3], [0xa9]], 'é', [[0, 0], [0, 1]]],
    ['the first byte of é dropped', 'éa', [[0, 1]], [''], '\ufffda', [[0, 0]]],
    ['a lone surrogate between pieces stays itself', 'a\ud800b', [[0, 1], [4, 5]], ['x', 'y'], 'x\ud800y', [[0, 1], [2, 3]]],
    ['no match leaves the text as it is', 'a\udc00', [], [], 'a\udc00', []],
  ])('%s', (_name, text, spans, pieces, expected, expectedSpans) => {
    const replaced = replace(text, spans, pieces);
    expect(replaced.text).toBe(expected);
    expect(replaced.spans.map((s) => [s.start, s.end])).toEqual(expectedSpans);
  });

  it('keeps the spans of the first matches only, and counts them all', () => {
    const replaced = replace('abc', [[0, 1], [1, 2], [2, 3]], ['x', 'y', 'z'], 2);
    expect(replaced).toEqual({ text: 'xyz', spans: [{ start: 0, end: 1 }, { start: 1, end: 2 }], count: 3 });
  });
});

describe('the answer a module makes ready for the page', () => {
  const engines: Record<string, Utf8FindingEngine & { run: typeof Re2Regex.prototype.run }> = {};
  beforeAll(async () => {
    engines.re2 = await Re2Regex.load(builtModule('re2.wasm'));
    engines.rust = await RustRegex.load(builtModule('rust.wasm'));
    engines.go = await GoRegex.load(builtModule('go.wasm'));
    engines.ruby = await RubyRegex.load(builtModule('ruby.wasm'));
    engines.lua = await LuaRegex.load(builtModule('lua.wasm'));
    engines.vim = await VimRegex.load(builtModule('vim.wasm'));
    // C++ in its default grammar (ECMAScript) on bytes; POSIX in its basic syntax.
    engines['cpp-ecmascript'] = await CppRegex.load(builtModule('cpp.wasm'));
    engines['posix-bre'] = await PosixRegex.load(builtModule('posix.wasm'));
  });

  // The same search answered by bytes and mapped here, as the modules that map nothing themselves are.
  const byBytes = (engine: Utf8FindingEngine, request: RunRequest, maxMatches: number) =>
    runUtf8({ compile: (source, flags) => engine.compile(source, flags), findInto: (...args) => engine.findInto(...args), everyLine: engine.everyLine }, request, maxMatches);

  const shared: [string, string, string, string, string | undefined][] = [
    ['ASCII with groups, one named', '(a)(x)?|(?P<n>b)', 'g', 'abcab', undefined],
    ['two-, three- and four-byte characters', '\\w+|.', 'g', 'é東😀 x😀y', undefined],
    ['empty matches between astral characters', 'x*', 'g', '😀😀a', undefined],
    ['matches far apart in a long mixed text', 'x', 'g', `${'aé東😀 '.repeat(9)}x${'😀b'.repeat(7)}x`, undefined],
    ['a replacement in a long mixed text', 'x', 'g', `${'aé東😀 '.repeat(9)}x${'😀b'.repeat(7)}x`, '[$0]'],
    ['a lone surrogate is one unit', '.', 'g', 'a\ud800b', undefined],
    ['more matches than are kept', 'a', 'g', 'aaaaa', undefined],
    ['a replacement with astral pieces', '(\\d)', 'g', '1é2😀3', '<😀$1>'],
    ['a replacement of empty matches', '', 'g', 'é😀', '-'],
    ['a replacement of more matches than are kept', 'a', 'g', 'aaaaa', 'bb'],
    ['a replacement beside a lone surrogate', 'a', 'g', '\ud800a😀', '$0$0'],
    ['only the first without g', 'é', '', 'aéé', 'e'],
  ];
  // RE2's \C takes one byte, so its matches and groups may begin inside a character.
  const re2Only: typeof shared = [
    ['a match that begins inside a character moves to its start', '\\C', 'g', 'aé😀', undefined],
    ['groups inside characters', '(\\C)(\\C)', 'g', 'é😀', undefined],
    ['a replacement that cuts characters', '\\C', 'g', 'aé', '[\\0]'],
    ['a replacement whose pieces join halves of characters', '(\\C)(\\C)', 'g', 'éü', '\\2\\1'],
  ];
  // Onigmo's groups may lie outside the match, before it.
  const rubyOnly: typeof shared = [
    ['a group before the match', '(?<=(é))😀', 'g', 'aé😀é😀', undefined],
    ['a piece with the text before and after the match', 'é', 'g', 'aé😀', "[\\`|\\']"],
  ];
  // Engines whose glue works on bytes (Lua's patterns and std::regex on a std::string), whose
  // matches, groups and pieces may cut characters, and which maps its own offsets since the
  // shared answer (utf16-answer.h) took over; then Vim and POSIX, whose pieces are made in the
  // glue by :s's and sed's rules.
  const long = `${'aé東😀 '.repeat(9)}x${'😀b'.repeat(7)}x`;
  const lua: typeof shared = [
    ['ASCII with groups', '(a)(x?)', 'g', 'abcab', undefined],
    ['bytes of characters', '.', 'g', 'aé😀', undefined],
    ['position captures between characters', '()a', 'g', 'éa😀a', undefined],
    ['a replacement that cuts characters', '.', 'g', 'aé', '[%0]'],
    ['a replacement whose pieces join halves of characters', '(.)(.)', 'g', 'éü', '%2%1'],
    ['a replacement with astral pieces', '(%d)', 'g', '1é2😀3', '<😀%1>'],
    ['a replacement of empty matches', 'x*', 'g', 'é😀', '-'],
    ['a replacement in a long mixed text', 'x', 'g', long, '[%0]'],
    ['a replacement of more matches than are kept', 'a', 'g', 'aaaaa', 'bb'],
    ['a replacement beside a lone surrogate', 'a', 'g', '\ud800a😀', '%0%0'],
    ['only the first without g', 'é', '', 'aéé', 'e'],
  ];
  const cpp: typeof shared = [
    ['ASCII with groups', '(a)(x)?|(b)', 'g', 'abcab', undefined],
    ['bytes of characters', '.', 'g', 'aé😀', undefined],
    ['a replacement that cuts characters', '.', 'g', 'aé', '[$&]'],
    ['a replacement whose pieces join halves of characters', '(.)(.)', 'g', 'éü', '$2$1'],
    ['a replacement with astral pieces', '(\\d)', 'g', '1é2😀3', '<😀$1>'],
    ['a replacement of empty matches', 'x*', 'g', 'é😀', '-'],
    ['a replacement in a long mixed text', 'x', 'g', long, '[$&]'],
    ['a replacement beside a lone surrogate', 'a', 'g', '\ud800a😀', '$&$&'],
  ];
  const vim: typeof shared = [
    ['groups, one optional', '\\(a\\)\\(x\\)\\=', 'g', 'abcab', undefined],
    ['two-, three- and four-byte characters', '\\w\\+\\|.', 'g', 'é東😀 x😀y', undefined],
    ['a replacement with astral pieces', '\\(\\d\\)', 'g', '1é2😀3', '<😀\\1>'],
    ['a replacement in a long mixed text', 'x', 'g', long, '[&]'],
    ['a replacement that breaks a line', 'b', 'g', 'abc\nb😀', 'x\\ry'],
    ['the last line keeps its line end when the match takes it', 'é\\n', 'g', 'aé\n', '😀'],
    ['the first of each line without g', 'a', '', 'aa\naa', 'b'],
    ['a replacement of more matches than are kept', 'a', 'g', 'aaaaa', 'bb'],
  ];
  const posix: typeof shared = [
    ['groups, one empty', '\\(a\\)\\(x*\\)', 'g', 'abcab', undefined],
    ['two-, three- and four-byte characters', '[[:alpha:]]*', 'g', 'é東😀 x😀y', undefined],
    ['sed’s pieces: groups, the match and escapes', '\\(.\\)\\(.\\)', 'g', 'éü😀a', '\\2\\1&\\n\\t\\\\\\é\\&'],
    ['a missing group and a backslash at the end', 'a', 'g', 'bab', '\\3\\'],
    ['a replacement in a long mixed text', 'x', 'g', long, '[&]'],
    ['a replacement beside a lone surrogate', 'a', 'g', '\ud800a😀', '&&'],
    ['a replacement of more matches than are kept', 'a', 'g', 'aaaaa', 'bb'],
  ];
  const re2Template = (template: string | undefined) => template?.replace(/\$(\d)/g, '\\$1');
  const ruby = ([name, source, flags, text, template]: (typeof shared)[number]) =>
    ['ruby', name, source.replace('(?P<', '(?<'), flags, text, re2Template(template)] as const;
  const cases = [
    ...shared.map(([name, source, flags, text, template]) => ['re2', name, source, flags, text, re2Template(template)] as const),
    ...re2Only.map((row) => ['re2', ...row] as const),
    ...shared.map((row) => ['rust', ...row] as const),
    ...shared.map((row) => ['go', ...row] as const),
    ...shared.map(ruby),
    ...rubyOnly.map((row) => ['ruby', ...row] as const),
    ...lua.map((row) => ['lua', ...row] as const),
    ...cpp.map((row) => ['cpp-ecmascript', ...row] as const),
    ...vim.map((row) => ['vim', ...row] as const),
    ...posix.map((row) => ['posix-bre', ...row] as const),
  ];

  it.each(cases)('%s: %s', (flavor, _name, source, flags, text, replacement) => {
    const engine = engines[flavor];
    const request: RunRequest = { flavor, source, flags, text, replacement };
    expect(engine.run(request, 3)).toEqual({ ...byBytes(engine, request, 3), elapsed: expect.any(Number) });
  });

  // The replaced text is decoded stretch by stretch as the matches come, ASCII eight bytes at a
  // time: runs of ASCII of every length up to a word and a half around two-, three- and four-byte
  // characters, pieces holding such a character, and empty matches between them.
  // Per flavor: a literal, its template and the empty matches' template; ~ stands for the wide character.
  const templates = [
    ['re2', 'b', '[\\0|~]', '-~'],
    ['ruby', 'b', '[\\0|~]', '-~'],
    ['lua', 'b', '[%0|~]', '-~'],
    ['cpp-ecmascript', 'b', '[$&|~]', '-~'],
    ['vim', 'b', '[&|~]', '-~'],
    ['posix-bre', 'b', '[&|~]', '-~'],
  ] as const;
  // No two alike, so a unit out of place shows; no b, the literal searched for.
  const letters = 'acdefghijklmnopqrstuvwxyzACDEFGHIJKLMNOPQRSTUVWXYZ';
  const crossing = templates.flatMap(([flavor, literal, piece, empty]) =>
    ['é', '東', '😀'].flatMap((wide) =>
      Array.from({ length: 12 }, (_, run) => {
        const text = `${letters.slice(0, run)}${wide}${'b'.repeat(run)}${wide}${letters.slice(run, 3 * run)}b${wide}`;
        return [
          [flavor, `${run} bytes of ASCII beside ${wide}, its matches replaced`, literal, text, piece.replace('~', wide)],
          [flavor, `${run} bytes of ASCII beside ${wide}, empty matches replaced`, 'x*', text, empty.replace('~', wide)],
        ] as const;
      }).flat(),
    ),
  );
  it.each(crossing)('%s: %s', (flavor, _name, source, text, replacement) => {
    const engine = engines[flavor];
    const request: RunRequest = { flavor, source, flags: 'g', text, replacement };
    expect(engine.run(request, 100)).toEqual({ ...byBytes(engine, request, 100), elapsed: expect.any(Number) });
  });
});
