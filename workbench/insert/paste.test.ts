import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { jscPath, runInJsc } from '../../tools/jsc';
import { findRegexesInCode, isExtendedPattern, joinPastedLines } from './paste';
import { pythonLiterals, readPythonLiteral } from './string-literals';

describe('isExtendedPattern', () => {
  it.each([
    ['(?x)a b', false, true], ['  (?ix)a', false, true], ['(?^x)a', false, true], ['(?x-i)a', false, true],
    ['(?-x)a', false, false], ['(?i-x)a', false, false], ['a(?x)', false, false], ['a', true, true],
  ])('%j with x %s is %s', (pattern, x, expected) => {
    expect(isExtendedPattern(pattern, x)).toBe(expected);
  });
});

describe('joinPastedLines', () => {
  it.each([
    ['a\nb', 'javascript', '', 'a\\nb'],
    ['a\r\nb', 'javascript', '', 'a\\r\\nb'],
    ['a\rb', 'javascript', '', 'a\\rb'],
    ['a\\\nb', 'javascript', '', 'a\\nb'],
    ['a\\\\\nb', 'javascript', '', 'a\\\\\\nb'],
    ['a\\.b', 'javascript', '', 'a\\.b'],
    ['x\ny', 'pcre2', 'a\\Qb', 'x\\E\\n\\Qy'],
    ['x\ny', 'javascript', 'a\\Qb', 'x\\ny'],
    ['x\ny', 'pcre2', '[\\Q', 'x\\ny'],
    ['x\ny', 'pcre2', 'a\\Qb\\E', 'x\\ny'],
    ['x\\E\ny', 'java', '\\Q', 'x\\E\\ny'],
    ['\\Qa\nb', 'go', '', '\\Qa\\E\\n\\Qb'],
    ['x\ny', 'pcre2', '[]\\Q]\\Q', 'x\\E\\n\\Qy'],
    ['x\ny', 'java', '[a[b]\\Q', 'x\\ny'],
  ] as const)('%j in %s after %j', (text, flavor, before, expected) => {
    expect(joinPastedLines(text, flavor, before)).toBe(expected);
  });
});

describe('findRegexesInCode', () => {
  const one = (text: string) => findRegexesInCode(text);
  it.each([
    ['re.compile(r"\\d+", re.I | re.LOCALE)', [{ language: 'Python', flavor: 'python', pattern: '\\d+', flags: 'i', ignored: ['re.LOCALE'] }]],
    ['Pattern.compile("\\\\d+\\\\.\\\\d+")', [{ language: 'Java', flavor: 'java', pattern: '\\d+\\.\\d+', flags: '', ignored: [] }]],
    ['new Regex(@"\\d+""x", RegexOptions.IgnoreCase)', [{ language: 'C#', flavor: 'dotnet', pattern: '\\d+"x', flags: 'i', ignored: [] }]],
    ['/ab+c/gi', [{ language: 'JavaScript', flavor: 'javascript', pattern: 'ab+c', flags: 'gi', ignored: [] }]],
    ['/ab+c/gi.test(s)', []],
    ['const r = /a/dg;', [{ language: 'JavaScript', flavor: 'javascript', pattern: 'a', flags: 'dg', ignored: [], name: undefined }].map(({ name: _n, ...r }) => r)],
    ['Regex("a+")', [{ language: 'C#', flavor: 'dotnet', pattern: 'a+', flags: '', ignored: [] }]],
    ['val r = Regex("a+", RegexOption.IGNORE_CASE)', [{ language: 'Kotlin', flavor: 'java', pattern: 'a+', flags: 'iu', ignored: [] }]],
    ['"\\\\w+".toRegex(setOf(RegexOption.MULTILINE, RegexOption.LITERAL))', [{ language: 'Kotlin', flavor: 'java', pattern: '\\w+', flags: 'm', ignored: [] }]],
    ["preg_match('/a+b/ie', $s)", [{ language: 'PHP', flavor: 'pcre2', pattern: 'a+b', flags: 'i', ignored: ['e'] }]],
    ['regexp.MustCompile(`\\d+`)', [{ language: 'Go', flavor: 'go', pattern: '\\d+', flags: '', ignored: [] }]],
    ['Regex::new(r#"a"b"#)', [{ language: 'Rust', flavor: 'rust', pattern: 'a"b', flags: '', ignored: [] }]],
    ['new RegExp("a\\\\.b", "gi")', [{ language: 'JavaScript', flavor: 'javascript', pattern: 'a\\.b', flags: 'gi', ignored: [] }]],
    ['if ($x =~ m{a/b}gix)', [{ language: 'Perl', flavor: 'pcre2', pattern: 'a/b', flags: 'ix', ignored: [] }]],
    ['re.compile("unclosed)', []],
    ['re.compile("\\U0011ffff")', [{ language: 'Python', flavor: 'python', pattern: '\\U0011ffff', flags: '', ignored: [] }]],
    ['new RegExp("\\u{110000}")', [{ language: 'JavaScript', flavor: 'javascript', pattern: 'u{110000}', flags: '', ignored: [] }]],
  ])('%s', (text, expected) => {
    expect(one(text)).toEqual(expected);
  });

  it('keeps only the variables used as patterns, named, with the options at their use; the same pattern once', () => {
    const code = ['p = r"\\d+"', 'q = r"x"', 'm = re.compile(p, re.M)', 'r = r"\\d+"'].join('\n');
    expect(findRegexesInCode(code)).toEqual([{ language: 'Python', flavor: 'python', pattern: '\\d+', flags: 'm', ignored: [], name: 'p' }]);
  });

  it('skips comment lines when several lines are left, and reads the whole text when lines alone find nothing', () => {
    expect(findRegexesInCode('// new Regex("a")\nx = 1\nre.compile("b")').map((r) => r.pattern)).toEqual(['b']);
    expect(findRegexesInCode('re.compile(\n  r"a+",\n  re.I)')).toEqual([{ language: 'Python', flavor: 'python', pattern: 'a+', flags: 'i', ignored: [] }]);
  });

  it('never throws on any text', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const pieces = ['re.compile(', 'r"', '"', "'", '\\', '\\u{', '\\U', 'fffff', '110000', ')', 'new Regex(@"', '`', '/', 'preg_x(', '$v = ', '\n', 'qr{', 'Regex::new(r#"', '#'];
    for (let i = 0; i < 2_000; i++) {
      const text = Array.from({ length: 1 + Math.floor(random() * 12) }, () => pieces[Math.floor(random() * pieces.length)]).join('');
      expect(() => findRegexesInCode(text), text).not.toThrow();
    }
  });
});

describe('string readers against the real interpreters', () => {
  it('Python strings agree with ast.literal_eval', () => {
    const literals = pythonLiterals(400, 11);
    const script = 'import ast, json, sys\nprint(json.dumps([ast.literal_eval(s) for s in json.load(sys.stdin)]))';
    const expected = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script], { input: JSON.stringify(literals), encoding: 'utf8' })) as string[];
    const disagree = literals.filter((literal, i) => readPythonLiteral(literal) !== expected[i]);
    expect(disagree).toEqual([]);
  });

  it.skipIf(!jscPath)('JavaScript strings agree with JavaScriptCore', () => {
    expect(runInJsc<string[]>(new URL('./jsc-strings.ts', import.meta.url).pathname)).toEqual([]);
  });
});
