import { describe, expect, it } from 'vitest';
import { random } from '../../flavors/fuzz-patterns';
import { parsePattern } from '../../flavors/parse';
import type { PatternNode } from '../../flavors/tree';
import { drawRailroad, drawRailroadUnmemoised, tooDeepLabel, type RailroadOptions } from './railroad';

const draw = (pattern: string, options: RailroadOptions & { flavor?: string; flags?: string } = {}) =>
  drawRailroad(parsePattern(pattern, options.flags ?? '', options.flavor ?? 'pcre2').root, {
    multiline: options.flags?.includes('m'),
    ...options,
  });

const open = (w: number, h: number) =>
  `<svg xmlns="http://www.w3.org/2000/svg" class="rr" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">`;

/** The texts of the boxes, frames and captions, in drawing order. */
function texts(svg: string): string[] {
  return [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map((m) => m[1]);
}

describe('whole drawings', () => {
  it.each([
    [
      'empty pattern',
      '',
      open(70, 32) +
        '<circle class="rr-stop" cx="16" cy="16" r="4"/><path class="rr-track" d="M16 16H28"/>' +
        '<path class="rr-track" d="M28 16H48"/><path class="rr-track" d="M48 16H54"/>' +
        '<circle class="rr-stop" cx="54" cy="16" r="4"/></svg>',
    ],
    [
      'one literal box',
      'abc',
      open(88, 54) +
        '<circle class="rr-stop" cx="16" cy="27" r="4"/><path class="rr-track" d="M16 27H28"/>' +
        '<g class="rr-part rr-literal" data-start="0" data-end="3"><rect x="28" y="16" width="38" height="22" rx="4"/>' +
        '<text x="47" y="31" class="rr-mono">abc</text></g>' +
        '<path class="rr-track" d="M66 27H72"/><circle class="rr-stop" cx="72" cy="27" r="4"/></svg>',
    ],
    [
      'optional: a bypass above the box',
      'a?',
      open(114, 69) +
        '<circle class="rr-stop" cx="16" cy="42" r="4"/><path class="rr-track" d="M16 42H28"/>' +
        '<path class="rr-track" d="M28 42H48"/><path class="rr-track" d="M72 42H92"/>' +
        '<g class="rr-part rr-literal" data-start="0" data-end="1"><rect x="48" y="31" width="24" height="22" rx="4"/>' +
        '<text x="60" y="46" class="rr-mono">a</text></g>' +
        '<path class="rr-track" d="M28 42q10 0 10 -10V31q0 -10 10 -10H72q10 0 10 10V32q0 10 10 10"/>' +
        '<path class="rr-track" d="M92 42H98"/><circle class="rr-stop" cx="98" cy="42" r="4"/></svg>',
    ],
    [
      'choice of two, with branch and join paths',
      '(?:a|b)',
      open(114, 88) +
        '<circle class="rr-stop" cx="16" cy="27" r="4"/><path class="rr-track" d="M16 27H28"/>' +
        '<path class="rr-track" d="M28 27H48"/>' +
        '<g class="rr-part rr-literal" data-start="3" data-end="4"><rect x="48" y="16" width="24" height="22" rx="4"/>' +
        '<text x="60" y="31" class="rr-mono">a</text></g>' +
        '<path class="rr-track" d="M72 27H72"/><path class="rr-track" d="M72 27H92"/>' +
        '<path class="rr-track" d="M28 27q10 0 10 10V51q0 10 10 10"/>' +
        '<path class="rr-track" d="M72 61q10 0 10 -10V37q0 -10 10 -10"/>' +
        '<g class="rr-part rr-literal" data-start="5" data-end="6"><rect x="48" y="50" width="24" height="22" rx="4"/>' +
        '<text x="60" y="65" class="rr-mono">b</text></g>' +
        '<path class="rr-track" d="M72 61H72"/>' +
        '<path class="rr-track" d="M92 27H98"/><circle class="rr-stop" cx="98" cy="27" r="4"/></svg>',
    ],
  ])('%s', (_name, pattern, svg) => {
    const drawing = draw(pattern);
    expect(drawing.svg).toBe(svg);
    expect(drawing.svg.startsWith(open(drawing.width, drawing.height))).toBe(true);
  });

  it('a pattern holding only a comment draws as the empty pattern', () => {
    expect(draw('(?#note)')).toEqual(draw(''));
    expect(draw('  # note', { flags: 'x' })).toEqual(draw(''));
  });
});

describe('boxes, loops and frames', () => {
  it.each([
    // pattern, flags, texts in drawing order
    ['a b', '', ['a␣b']],
    ['a\\n\\t', '', ['a', '\\n', '\\t']],
    ['a'.repeat(30), '', ['a'.repeat(27) + '…']],
    ['a'.repeat(28), '', ['a'.repeat(28)]],
    ['😀'.repeat(30), '', ['😀'.repeat(27) + '…']],
    ['a*', '', ['a', 'any number of times']],
    ['a+?', '', ['a', '1 or more times, lazy']],
    ['a++', '', ['a', '1 or more times, possessive']],
    ['a{2,5}', '', ['a', '2–5 times']],
    ['a{3}', '', ['a', '3 times']],
    ['a{3,}', '', ['a', '3 or more times']],
    ['a{0}', '', ['never (0 times)']],
    ['a{1}', '', ['a']],
    ['(a|b)', '', ['group 1', 'a', 'b']],
    ['(?<year>\\d)', '', ['“year” (group 1)', 'digit']],
    ['(?=a)', '', ['followed by', 'a']],
    ['(?<!a)', '', ['not preceded by', 'a']],
    ['(?>a)', '', ['atomic: no going back into it', 'a']],
    ['()', '', ['group 1', 'nothing']],
    ['(?R)(?1)(?&n)', '', ['the whole pattern again', 'group 1 again', 'group n again']],
    ['(a)\\1\\k<x>', '', ['group 1', 'a', 'same as group 1', 'same as “x”']],
    ['^a$', '', ['start', 'a', 'end']],
    ['^a$', 'm', ['start of line', 'a', 'end of line']],
    ['\\b\\B\\A\\z\\Z\\G\\K', '', [
      'word boundary', 'not a word boundary', 'start of text', 'end of text',
      'end of text (or before a fi…', 'where the last match ended', 'match starts here',
    ]],
    ['[^a-z\\d[:alpha:]]', '', ['none of a–z \\d [:alpha:]']],
    ['[ab]', '', ['one of a b']],
    ['\\p{L}\\P{Lu}', '', ['\\p{L}', 'not \\p{Lu}']],
    ['.\\d\\W\\R\\X', '', ['any character', 'digit', 'not a word character', 'line break', 'one character (grapheme)']],
    ['(*ACCEPT)(*MARK:x)', '', ['(*ACCEPT)', '(*MARK:x)']],
    ['(?i)a', '', ['modes i', 'a']],
    ['(?i:a)', '', ['modes i', 'a']],
    ['a&<>"', '', ['a&amp;&lt;&gt;&quot;']],
  ])('%s (flags %s)', (pattern, flags, expected) => {
    expect(texts(draw(pattern, { flags }).svg)).toEqual(expected);
  });

  it.each([
    ['[a', 'pcre2', 'rr-class'],
    ['^', 'pcre2', 'rr-anchor'],
    ['\\1', 'pcre2', 'rr-backref'],
    ['(*FAIL)', 'pcre2', 'rr-verb'],
    ['.', 'pcre2', 'rr-dot'],
    ['a{0}', 'pcre2', 'rr-error'],
    ['%b()', 'lua', 'rr-class'],
    ['%f[%a]', 'lua', 'rr-anchor'],
  ])('%s in %s is a box of class %s', (pattern, flavor, kind) => {
    expect(draw(pattern, { flavor }).svg).toContain(`<g class="rr-part ${kind}"`);
  });

  it.each([
    ['a+?', 'rr-track rr-loop rr-lazy'],
    ['a+', 'rr-track rr-loop"'],
  ])('%s draws the loop path as %s', (pattern, cls) => {
    expect(draw(pattern).svg).toContain(`class="${cls}`);
  });

  it('a lazy quantifier with a minimum of 0 is a loop made optional', () => {
    const svg = draw('a*?').svg;
    expect(svg).toContain('rr-lazy');
    expect(svg).toContain('q0 -10 10 -10H'); // the bypass over it
  });

  it('anchors are pills; frames carry their kind and span', () => {
    expect(draw('^').svg).toContain('rx="11"');
    expect(draw('(?=a)').svg).toContain('<g class="rr-frame rr-look" data-start="0" data-end="5"><rect');
    expect(draw('(a)').svg).toContain('<g class="rr-frame rr-capture" data-start="0" data-end="3">');
    expect(draw('(?>a)').svg).toContain('<g class="rr-frame rr-group"');
    expect(draw('(?:a|b)').svg).not.toContain('rr-frame');
  });

  it.each([
    ['\\%[abc]', ['a', 'b', 'c']],
    ['a\\&b', ['all of these here', 'a', 'b']],
    ['\\%23l', ['line23']],
  ])('Vim %s', (pattern, expected) => {
    expect(texts(draw(pattern, { flavor: 'vim' }).svg)).toEqual(expected);
  });

  it('titles come from the title function, escaped', () => {
    const svg = draw('ab', { titleOf: (s, e) => `the "${s}-${e}" & more` }).svg;
    expect(svg).toContain('data-start="0" data-end="2" data-title="the &quot;0-2&quot; &amp; more"');
    expect(draw('ab', { titleOf: () => '' }).svg).not.toContain('data-title');
  });

  it('the measure is told which font a text is drawn in', () => {
    const seen: [string, boolean][] = [];
    draw('a+', { measure: (text, mono) => (seen.push([text, mono]), text.length * 7) });
    expect(seen).toEqual([
      ['a', true],
      ['1 or more times', false],
    ]);
  });
});

describe('text XML cannot hold becomes visible escapes', () => {
  it.each([
    ['\x01', '\\x01'],
    ['\x1f', '\\x1F'],
    ['\ud800', '\\uD800'],
    ['\udc00x', '\\uDC00x'],
    ['\uffff', '\\uFFFF'],
    ['😀', '😀'],
  ])('%j', (text, visible) => {
    const root: PatternNode = { type: 'literal', start: 0, end: text.length, value: text };
    const svg = drawRailroad(root, { titleOf: () => `t${text}` }).svg;
    expect(texts(svg)).toEqual([visible]);
    expect(svg).toContain(`data-title="t${visible}"`);
  });
});

describe('fitting a width', () => {
  const wide = Array.from({ length: 30 }, (_, i) => `(x${i})`).join('');

  it('a sequence too wide for the width wraps into rows, the end dot on the last row', () => {
    const unbounded = draw(wide);
    const fitted = draw(wide, { width: 400 });
    expect(unbounded.width).toBeGreaterThan(400);
    expect(fitted.width).toBeLessThanOrEqual(400);
    expect(fitted.height).toBeGreaterThan(unbounded.height * 3);
    const dots = [...fitted.svg.matchAll(/<circle class="rr-stop" cx="[\d.]+" cy="([\d.]+)"/g)].map((m) => Number(m[1]));
    expect(dots[1]).toBeGreaterThan(dots[0]);
    // The rows are joined by return runs that come back to the left edge.
    expect(fitted.svg).toMatch(/H48q-10 0 -10 10V[\d.]+q0 10 10 10/);
  });

  it('what already fits is drawn unwrapped', () => {
    expect(draw('(a)(b)', { width: 1000 })).toEqual(draw('(a)(b)'));
  });

  it('nesting past the depth limit draws one error box', () => {
    let root: PatternNode = { type: 'char', start: 5000, end: 5001, value: 'a' };
    for (let i = 4999; i >= 0; i--) {
      root = { type: 'group', kind: 'capture', number: i + 1, start: i, end: 5001, body: root, unterminated: true };
    }
    const drawing = drawRailroad(root);
    expect(drawing.svg).toContain(tooDeepLabel);
    expect(drawing.svg.match(/rr-error/g)).toHaveLength(1);
  });
});

describe('the memo gives the drawing of the plain recursion', () => {
  /** Nested groups, alternations, quantifiers and literals: the shapes whose widths decide wrapping. */
  function pattern(next: () => number, depth: number): string {
    let out = '';
    const items = 1 + Math.floor(next() * 5);
    for (let i = 0; i < items; i++) {
      const r = next();
      if (depth > 0 && r < 0.3) out += `(${pattern(next, depth - 1)})`;
      else if (depth > 0 && r < 0.4) out += `(?:${pattern(next, depth - 1)}|${pattern(next, depth - 1)})`;
      else if (depth > 0 && r < 0.5) out += `(?=${pattern(next, depth - 1)})`;
      else out += 'abcdefghij'.slice(0, 1 + Math.floor(next() * 10));
      const q = next();
      if (q < 0.15) out += '*';
      else if (q < 0.25) out += '?';
      else if (q < 0.3) out += '{2,3}';
    }
    return out;
  }

  it('over seeded patterns and widths', () => {
    const next = random(18);
    for (let i = 0; i < 120; i++) {
      const source = pattern(next, 1 + Math.floor(next() * 4));
      const width = 240 + Math.floor(next() * 1200);
      const root = parsePattern(source, '', 'pcre2').root;
      expect(drawRailroad(root, { width }).svg, `${source} at ${width}`).toBe(
        drawRailroadUnmemoised(root, { width }).svg,
      );
    }
  });

  it('over Vim optional sequences and branches that must all match', () => {
    const next = random(33);
    const piece = () => 'abcdefghijklmnop'.slice(0, 1 + Math.floor(next() * 16));
    for (let i = 0; i < 60; i++) {
      const items = Array.from({ length: 2 + Math.floor(next() * 8) }, piece);
      const source = `x\\(${piece()}\\%[${items.join('')}]\\&${piece()}\\)*${piece()}\\%[${items.slice(0, 3).join('')}]`;
      const width = 240 + Math.floor(next() * 600);
      const root = parsePattern(source, '', 'vim').root;
      expect(drawRailroad(root, { width }).svg, `${source} at ${width}`).toBe(drawRailroadUnmemoised(root, { width }).svg);
    }
  });

  it('over nested groups that each hold a literal and the next group', () => {
    for (const depth of [4, 8, 12]) {
      const root = parsePattern('(ab'.repeat(depth) + ')'.repeat(depth), '', 'pcre2').root;
      for (const width of [240, 500]) {
        expect(drawRailroad(root, { width }).svg).toBe(drawRailroadUnmemoised(root, { width }).svg);
      }
    }
  });
});
