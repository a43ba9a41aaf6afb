import { describe, expect, it } from 'vitest';
import type { MatchRecord } from '../../engines/contract';
import type { FlavorId } from '../../flavors/registry';
import { checkVerdict } from './check';
import { codeWriters, generateCode } from './generate';
import { perlReplacementNote } from './perl-interpolation';
import { codeLanguages, isOwnLanguage, languagesForFlavor, type CodeOperation, type CodeRequest } from './tables';

const request = (pattern: string, more: Partial<CodeRequest> = {}): CodeRequest => ({
  pattern,
  flags: 'g',
  replacement: '',
  replacementEscapes: false,
  ...more,
});
const lines = (language: string, operation: CodeOperation, r: CodeRequest) => generateCode(language, operation, r).code.split('\n');

describe('the language tables', () => {
  it.each([
    ['re2', codeLanguages.map((l) => l.id).slice(0, 3)],
    ['pcre2', ['php', 'javascript', 'typescript']],
    ['dotnet', ['csharp', 'fsharp', 'vb', 'powershell', 'javascript']],
    ['cpp-grep', ['cpp', 'javascript']],
    ['posix-bre', ['c', 'shell', 'javascript']],
    ['pomsky-java', ['java', 'kotlin', 'javascript']],
  ] as [FlavorId, string[]][])('%s lists its own languages first, then the others in menu order', (flavor, first) => {
    const listed = languagesForFlavor(flavor);
    expect(listed.slice(0, first.length)).toEqual(first);
    expect([...listed].sort()).toEqual(codeLanguages.map((l) => l.id).sort());
  });

  it.each([
    ['pomsky-pcre2', 'php', true],
    ['re2', 'go', false],
    ['icu', 'java', false],
    ['vbscript', 'vba', true],
  ] as [FlavorId, string, boolean][])('%s in %s is own: %s', (flavor, language, own) => {
    expect(isOwnLanguage(flavor, language)).toBe(own);
  });
});

describe('generateCode', () => {
  it('leaves a pattern in its own language unconverted and unchecked, and converts and checks it elsewhere', () => {
    const r = request('(?<y>\\d+)x', { flavor: 'javascript' });
    const own = generateCode('typescript', 'find', r);
    expect(own.check).toBeUndefined();
    expect(own.notes).toEqual([]);
    const python = generateCode('python', 'find', r);
    expect(python.check).toEqual({ flavor: 'python', source: '(?P<y>\\d+)x', flags: expect.stringContaining('g') });
    expect(python.code).toContain("re.compile(r'(?P<y>\\d+)x'");
  });

  it('writes a cpp-grep pattern in its own grammar, and converts it for C', () => {
    const r = request('a\\{2\\}', { flavor: 'cpp-grep' });
    expect(generateCode('cpp', 'test', r).code).toContain('std::regex re(R"re(a\\{2\\})re", std::regex::grep);');
    expect(generateCode('c', 'test', r).check?.flavor).toBe('posix-ere');
  });

  it('prints a group under the label the user knows, at its number in the converted pattern', () => {
    const code = generateCode('c', 'find', request('(?:a)(b)', { flavor: 'javascript' })).code;
    expect(code).toContain('if (m[2].rm_so >= 0) printf("%s%.*s\\n", "  1: ", (int)(m[2].rm_eo - m[2].rm_so), from + m[2].rm_so);');
  });

  it('lists a note once, conversion notes first', () => {
    const notes = generateCode('rust', 'find', request('\\d', { flavor: 'javascript' })).notes;
    expect(new Set(notes).size).toBe(notes.length);
    expect(notes.at(-1)).toBe('This needs the regex crate: regex = "1" under [dependencies] in Cargo.toml');
  });

  it.each([
    ['go', 'test', ['import "regexp"']],
    ['go', 'find', ['import (', '\t"fmt"', '\t"regexp"', ')']],
    ['php', 'test', ['<?php', '', "$text = '';", "$pattern = '/a/u';"]],
  ] as [string, CodeOperation, string[]][])('%s %s begins with %j', (language, operation, first) => {
    expect(lines(language, operation, request('a', { flavor: language === 'php' ? 'pcre2' : 'go' })).slice(0, first.length)).toEqual(first);
  });

  it('writes unit tests without cases as the template with its comment, and PHP opens once', () => {
    const code = generateCode('php', 'tests', request('a', { flavor: 'pcre2' })).code;
    expect(code.match(/<\?php/g)).toHaveLength(1);
    expect(code).toContain('    // No test cases yet: add strings it should and shouldn’t match in the Tests tab.');
    expect(code).not.toContain('DataProvider(');
  });

  it.each(codeLanguages.map((l) => l.id))('%s: the empty string the Tests tab hands out is a test case like any other', (language) => {
    const tests = (match: string[], noMatch: string[]) => generateCode(language, 'tests', request('7', { tests: { match, noMatch } })).code;
    // The empty string in either list is written as the other strings are, in its place.
    expect(tests(['', '7'], ['x'])).toBe(tests(['QZ', '7'], ['x']).replace(/QZ/g, ''));
    expect(tests(['7'], ['x', ''])).toBe(tests(['7'], ['x', 'QZ']).replace(/QZ/g, ''));
    expect(tests([''], [''])).not.toBe(tests([], []));
  });

  it('names in a note what the Tests tab checks beyond a match that the unit tests leave out, and why', () => {
    const detailed = (language: string, details: NonNullable<CodeRequest['tests']>['details'], flavor: CodeRequest['flavor'] = 'python') =>
      generateCode(language, 'tests', request('(\\d)', { flavor, tests: { match: ['', '7', '8'], details } })).notes;
    // A file that checks the replacement alone names the rest, with why.
    expect(detailed('shell', [null, { whole: true, groups: { 1: '7' }, replaced: 'x' }, { replaced: '' }], 'posix-ere').at(-1)).toBe(
      'These tests leave out some of what the Tests tab checks: “7”: that it matches as a whole (grep doesn’t say where its first match is), its groups (grep and sed print no groups)',
    );
    // A file that checks it all leaves out only a group the pattern doesn't have.
    expect(detailed('python', [null, { whole: true, found: '7', groups: { 1: '7' }, replaced: 'x' }, { replaced: '' }])).toEqual([]);
    expect(detailed('python', [null, { groups: { 1: '7', 2: '8', year: '9' } }, null])).toEqual([
      'These tests leave out some of what the Tests tab checks: “7”: group 2, which the pattern doesn’t have, group “year”, which the pattern doesn’t have',
    ]);
  });

  it.each(codeLanguages.map((l) => l.id))('%s checks what a string’s detail asks, or names what it can’t and why', (language) => {
    const r = request('(\\d+)', { replacement: 'x', tests: { match: ['7'], details: [{ whole: true, found: '7', groups: { 1: '7' }, replaced: 'x' }] } });
    const detailed = generateCode(language, 'tests', r);
    expect(detailed.code).not.toBe(generateCode(language, 'tests', { ...r, tests: { match: ['7'] } }).code);
    const leftOut = detailed.notes.filter((note) => note.startsWith('These tests leave out'));
    expect(leftOut).toEqual(language === 'shell' ? [expect.stringContaining('its groups (grep and sed print no groups)')] : []);
  });

  // One row per family of test file: a string's detail becomes these lines, each group read at its
  // number (or name) in the pattern as written, the replacement through the replace code.
  const detail = { whole: true as const, found: '2024', groups: { 1: '2024', 2: '05' }, replaced: '05/2024' };
  it.each([
    ['python', request('(\\d+)-(\\d+)', { flavor: 'python', replacement: '\\2/\\1' }), [
      'def test_string_1_in_detail():',
      "    match = first_match(r'2024-05')",
      '    assert match is not None',
      "    assert match.group(0) == r'2024-05'",
      "    assert match.group(0) == r'2024'",
      "    assert match.group(1) == r'2024'",
      "    assert match.group(2) == r'05'",
      "    assert replaced(r'2024-05') == r'05/2024'",
    ]],
    ['ruby', request('(?<y>\\d+)-(?<m>\\d+)', { flavor: 'ruby', replacement: '\\k<m>/\\k<y>' }), [
      "    match = first_match('2024-05')",
      '    refute_nil match',
      "    assert_equal '2024-05', match[0]",
    ]],
    ['javascript', request('(?<y>\\d+)-(\\d+)', { flavor: 'javascript', replacement: '$2/$<y>', flags: 'gy' }), [
      '  function firstMatch(text) {',
      '    const re = /(?<y>\\d+)-(\\d+)/y',
      "  it('checks string 1 in detail', () => {",
      "    expect(match?.[0]).toBe('2024-05')",
      '    expect(match?.[2]).toBe(\'05\')',
      '    const re = /(?<y>\\d+)-(\\d+)/gy',
      "    expect(replaced('2024-05')).toBe('05/2024')",
    ]],
    ['typescript', request('(\\d+)-(\\d+)', { replacement: '$2/$1' }), ['  function firstMatch(text: string): RegExpExecArray | null {', '  function replaced(text: string): string {']],
    ['php', request('(\\d+)-(\\d+)', { flavor: 'pcre2', replacement: '$2/$1' }), [
      '        return preg_match($pattern, $text, $match, PREG_UNMATCHED_AS_NULL) === 1 ? $match : null;',
      "        $this->assertSame('05', $match[2] ?? null);",
      "        $this->assertSame('05/2024', self::replaced('2024-05'));",
    ]],
    ['java', request('(\\d+)-(\\d+)', { flavor: 'java', replacement: '$2/$1' }), [
      'import java.util.regex.Matcher;',
      'import static org.junit.jupiter.api.Assertions.assertNotNull;',
      '        assertEquals("2024", match.group());',
      '        assertEquals("05", match.group(2));',
    ]],
    ['kotlin', request('(\\d+)-(?<m>\\d+)', { flavor: 'java', replacement: '${m}/$1' }), [
      '    fun `string 1 in detail`() {',
      '        assertEquals("2024", match?.groups?.get(1)?.value)',
      '        assertEquals("05/2024", replaced("2024-05"))',
    ]],
    ['csharp', request('(\\d+)-(\\d+)', { flavor: 'dotnet', replacement: '$2/$1' }), ['        Assert.Equal(@"05", match.Groups[2].Value);', '    private static string Replaced(string text)']],
    ['fsharp', request('(\\d+)-(\\d+)', { flavor: 'dotnet', replacement: '$2/$1' }), ['    Assert.Equal(@"05", m.Groups.[2].Value)', '    Assert.Equal(@"05/2024", replaced @"2024-05")']],
    ['vb', request('(\\d+)-(\\d+)', { flavor: 'dotnet', replacement: '$2/$1' }), ['        Dim found As Match = FirstMatch("2024-05")', '        Assert.Equal("05", found.Groups(2).Value)']],
    ['dart', request('(\\d+)-(\\d+)', { replacement: '$2/$1' }), ["  test('string 1 in detail', () {", "    expect(match?[2], r'05');", 'RegExpMatch? firstMatch(String text) {']],
    ['swift', request('(\\d+)-(?<m>\\d+)', { flavor: 'swift', replacement: '$2/$1' }), [
      '    func testString1InDetail() throws {',
      '        let match = try XCTUnwrap(firstMatch(#"2024-05"#))',
      '        XCTAssertEqual(match.output[1].substring.map(String.init), #"2024"#)',
    ]],
    ['powershell', request('(\\d+)-(\\d+)', { flavor: 'dotnet', replacement: '$2/$1' }), [
      '        function Get-FirstMatch([string] $text) {',
      "        $match.Groups[2].Value | Should -BeExactly '05'",
      "        Get-Replaced '2024-05' | Should -BeExactly '05/2024'",
    ]],
    // VBScript's SubMatches count from 0.
    ['vba', request('(\\d+)-(\\d+)', { flavor: 'vbscript', replacement: '$2/$1' }), ['    Debug.Assert found.SubMatches(1) = "05"', '    Debug.Assert Replaced("2024-05") = "05/2024"']],
    ['vbscript', request('(\\d+)-(\\d+)', { flavor: 'vbscript', replacement: '$2/$1' }), [
      'If found Is Nothing Then',
      '    If Not (found.SubMatches(1) = "05") Then WScript.Echo "Group 2 of 2024-05 should be 05"',
      'If Not (Replaced("2024-05") = "05/2024") Then WScript.Echo "2024-05 should be replaced as 05/2024"',
    ]],
    ['perl', request('(\\d+)-(\\d+)', { flavor: 'perl', replacement: '$2/$1' }), [
      "my $match_1 = first_match('2024-05');",
      "is($match_1->{2}, '05', 'group 2 of 2024-05');",
      "is(replaced('2024-05'), '05/2024', 'the replacement of 2024-05');",
    ]],
    // Converted from JavaScript: the group the user calls 1 is group 2 of the POSIX pattern.
    ['c', request('(?:a|b)?(\\d+)-(\\d+)', { flavor: 'javascript', replacement: '$2/$1' }), [
      '    assert(group_is("2024-05", 0, "2024-05"));',
      '    assert(group_is("2024-05", 2, "2024"));',
      '    assert(group_is("2024-05", 3, "05"));',
      '    { char *got = replaced("2024-05"); assert(got != NULL && strcmp(got, "05/2024") == 0); free(got); }',
    ]],
    ['cpp', request('(\\d+)-(\\d+)', { flavor: 'cpp-ecmascript', flags: 'gw', replacement: '$2/$1' }), [
      'static std::optional<std::wstring> first_group(const std::wstring& text, std::size_t n) {',
      '    assert(first_group(LR"re(2024-05)re", 2) == LR"re(05)re");',
      '    assert(replaced(LR"re(2024-05)re") == LR"re(05/2024)re");',
    ]],
    ['go', request('(\\d+)-(\\d+)', { flavor: 'go', replacement: '${2}/${1}' }), [
      '\tmatch := firstMatch(`2024-05`)',
      '\tif got := match[2]; got != `05` {',
      '\t\tt.Errorf("%s of %q is %q, not %q", `group 2`, `2024-05`, got, `05`)',
    ]],
    ['rust', request('(\\d+)-(?P<m>\\d+)', { flavor: 'rust', replacement: '${m}/${1}' }), [
      '        assert_eq!(first_group(r"2024-05", "0").as_deref(), Some(r"2024-05"));',
      '        assert_eq!(first_group(r"2024-05", "1").as_deref(), Some(r"2024"));',
    ]],
    ['lua', request('(%d+)-(%d+)', { flavor: 'lua', replacement: '%2/%1' }), [
      "  assert(match[2] == [[05]], [[group 2 of 2024-05]])",
      'assert(replaced([[2024-05]]) == [[05/2024]], [[the replacement of 2024-05]])',
    ]],
    ['vim', request('\\(\\d\\+\\)-\\(\\d\\+\\)', { flavor: 'vim', flags: '', replacement: '\\2/\\1' }), [
      "  return substitute(a:text, pattern, '\\2/\\1', '')",
      "  call assert_equal('05', get(match, 2, v:null), 'group 2 of 2024-05')",
    ]],
    ['elisp', request('\\([0-9]+\\)-\\([0-9]+\\)', { flavor: 'emacs', replacement: '\\2/\\1' }), [
      '      (when (re-search-forward "\\\\([0-9]+\\\\)-\\\\([0-9]+\\\\)" nil t)',
      '    (should (equal (nth 2 match) "05")))',
      '  (should (equal (pattern-replaced "2024-05") "05/2024")))',
    ]],
    ['shell', request('([0-9]+)-([0-9]+)', { flavor: 'posix-ere', replacement: '\\2/\\1' }), [
      `[ "$(replaced '2024-05')" = '05/2024' ] || { echo 'should replace 2024-05 as 05/2024'; failed=1; }`,
    ]],
  ] as [string, CodeRequest, string[]][])('%s writes a string’s detail as its own checks', (language, r, expected) => {
    const code = lines(language, 'tests', { ...r, tests: { match: ['2024-05'], details: [detail] } });
    for (const line of expected) expect(code).toContain(line);
    // A plain row asks nothing more: no helpers, no detail tests.
    expect(generateCode(language, 'tests', { ...r, tests: { match: ['2024-05'], details: [null] } }).code).toBe(
      generateCode(language, 'tests', { ...r, tests: { match: ['2024-05'] } }).code,
    );
  });

  it('drops the JavaScript reminder about g from the unit-test file', () => {
    const test = generateCode('javascript', 'test', request('a', { flags: 'gi', text: 'Abc' }));
    expect(test.body).toEqual([
      "const text = 'Abc'",
      '// No g: with it, test() would go on from where its last call stopped.',
      'const re = /a/i',
      'const matched = re.test(text)',
    ]);
    const tests = generateCode('javascript', 'tests', request('a', { flags: 'gi', tests: { match: ['a'] }, text: 'Abc' })).code;
    expect(tests).not.toContain('No g');
    // The test function takes the text as its parameter, so the file defines no text of its own.
    expect(tests).not.toContain('Abc');
  });

  it('defines the text its code searches from the test text, cut with a note past the limit', () => {
    const long = 'ab\n'.repeat(700) + '😀';
    const code = (language: string, text: string) => generateCode(language, 'find', request('b', { text }));
    expect(code('python', 'it’s').body[0]).toBe("text = r'it’s'");
    expect(code('elisp', 'x').code.split('\n')[0]).toBe('(let ((text "x"))');
    expect(code('go', 'x').body[0]).toBe('text := `x`');
    expect(code('javascript', '').code.split('\n')[0]).toBe("const text = ''");
    const cut = code('javascript', long);
    expect(cut.notes).toContain('The text in the code is the test text’s first 2,000 characters');
    expect(cut.code.split('\n')[0]).toBe(`const text = '${'ab\\n'.repeat(666)}ab'`);
    expect(code('javascript', 'short').notes).toEqual([]);
    // A cut that would fall inside a surrogate pair keeps the pair out whole.
    expect(code('javascript', 'a'.repeat(1_999) + '😀').code.split('\n')[0]).toBe(`const text = '${'a'.repeat(1_999)}'`);
  });

  it('never throws for a pattern its parser reads with errors', () => {
    for (const language of codeLanguages) {
      for (const operation of ['test', 'find', 'replace', 'tests'] as const) {
        expect(() => generateCode(language.id, operation, request('(?<a>[\\', { replacement: '$<a>\\' }))).not.toThrow();
      }
    }
  });
});

// One row per rule: the language, the operation, the request, and a line the code must hold.
const rules: [string, string, CodeOperation, CodeRequest, string][] = [
  ['JavaScript escapes a slash once', 'javascript', 'test', request('a/b\\/c', { flags: '' }), 'const re = /a\\/b\\/c/'],
  ['JavaScript writes line terminators as escapes', 'javascript', 'test', request('a\nb\u2028c', { flags: '' }), 'const re = /a\\nb\\u2028c/'],
  ['C# writes line terminators in an escaped string as escapes', 'csharp', 'test', request('a\nb\u2028c\u0085', { flags: '' }), 'var regex = new Regex("a\\nb\\u2028c\\u0085");'],
  ['JavaScript writes the empty pattern as (?:)', 'javascript', 'test', request('', { flags: '' }), 'const re = /(?:)/'],
  ['JavaScript find puts g first', 'javascript', 'find', request('a', { flags: 'i' }), 'const re = /a/gi'],
  ['JavaScript reads a non-identifier name in brackets', 'javascript', 'find', request('(?<año>a)'), "  console.log('  año: ' + match.groups['año'])"],
  ['TypeScript reads it through ?.[', 'typescript', 'find', request('(?<año>a)'), "  console.log('  año: ' + match.groups?.['año'])"],
  ['JavaScript replace keeps the dollar escaped', 'javascript', 'replace', request('(a)', { replacement: '$$ $1 $&' }), "const result = text.replace(re, '$$ $1 $&')"],
  ['Dart without references replaces with a string', 'dart', 'replace', request('a', { replacement: 'x' }), "final result = text.replaceAll(re, 'x');"],
  ['Dart with a group writes a closure', 'dart', 'replace', request('(a)', { replacement: '[$1]' }), "final result = text.replaceAllMapped(re, (m) => '[${m[1] ?? ''}]');"],
  ['Python falls back to an escaped string', 'python', 'test', request('a\\', { flavor: 'python', flags: '' }), "pattern = re.compile('a\\\\')"],
  ['Python uses double quotes around a single quote', 'python', 'test', request("it's", { flavor: 'python', flags: '' }), 'pattern = re.compile(r"it\'s")'],
  ['PHP picks # for a pattern with a slash', 'php', 'test', request('a/b', { flavor: 'pcre2', flags: 'u' }), "$pattern = '#a/b#u';"],
  ['PHP escapes slashes when every delimiter occurs', 'php', 'test', request('/#~%!@;', { flavor: 'pcre2', flags: 'u' }), "$pattern = '/\\\\/#~%!@;/u';"],
  ['PHP writes \\d as ASCII without u', 'php', 'test', request('\\d', { flavor: 'pcre2', flags: '' }), "$pattern = '/[0-9]/u';"],
  ['PHP keeps \\b with the version test', 'php', 'test', request('\\bx', { flavor: 'pcre2', flags: '' }), "$pattern = (float) PCRE_VERSION >= 10.43 ? '/(?a)\\\\bx/u' : '/\\\\bx/u';"],
  ['PHP find reads unset groups as null', 'php', 'find', request('(a)?', { flavor: 'pcre2', flags: 'u' }), 'preg_match_all($pattern, $text, $matches, PREG_SET_ORDER | PREG_OFFSET_CAPTURE | PREG_UNMATCHED_AS_NULL);'],
  ['PHP upper-cases a group in a callback', 'php', 'replace', request('(a)', { flavor: 'pcre2', flags: 'gu', replacement: '\\U$1', replacementEscapes: true }), "$result = preg_replace_callback($pattern, fn($m) => mb_strtoupper(($m[1] ?? '')), $text, flags: PREG_UNMATCHED_AS_NULL);"],
  ['Perl escapes a slash in the replacement', 'perl', 'replace', request('a', { flavor: 'perl', replacement: 'x/y' }), 'my $result = $text =~ s/$re/x\\/y/gr;'],
  ['Perl reads a named group through %+', 'perl', 'find', request('(?<n>a)', { flavor: 'perl' }), '    print \'  n: \', $+{n} // \'\', "\\n";'],
  ['Ruby reads a named group by symbol', 'ruby', 'find', request('(?<n>a)', { flavor: 'ruby' }), "  puts '  n: ' + m[:n].to_s"],
  ['Ruby decodes the replacement’s escapes', 'ruby', 'replace', request('a', { flavor: 'ruby', replacement: '\\t', replacementEscapes: true }), 'result = text.gsub(regex, "\\t")'],
  ['Java find imports Matcher', 'java', 'find', request('a', { flavor: 'java' }), 'import java.util.regex.Matcher;'],
  ['Kotlin passes one option bare', 'kotlin', 'test', request('a', { flavor: 'java', flags: 'mu' }), 'val regex = Regex("a", RegexOption.MULTILINE)'],
  ['Kotlin passes a set of two and keeps case folding to ASCII', 'kotlin', 'test', request('a', { flavor: 'java', flags: 'im' }), 'val regex = Regex("(?-u)a", setOf(RegexOption.IGNORE_CASE, RegexOption.MULTILINE))'],
  ['Kotlin writes U into the pattern', 'kotlin', 'test', request('a', { flavor: 'java', flags: 'U' }), 'val regex = Regex("(?U)a")'],
  ['Kotlin keeps Unicode case folding under U', 'kotlin', 'test', request('\\d+', { flavor: 'java', flags: 'imU' }), 'val regex = Regex("(?U)\\\\d+", setOf(RegexOption.IGNORE_CASE, RegexOption.MULTILINE))'],
  ['Kotlin escapes the dollar of $1', 'kotlin', 'replace', request('(a)', { flavor: 'java', replacement: '$1' }), 'val result = regex.replace(text, "\\$1")'],
  ['C# writes a verbatim string', 'csharp', 'test', request('\\d"', { flavor: 'dotnet', flags: '' }), 'var regex = new Regex(@"\\d""");'],
  ['C# escapes once a tab is in it', 'csharp', 'test', request('\\d\t', { flavor: 'dotnet', flags: '' }), 'var regex = new Regex("\\\\d\\t");'],
  ['C# replaces the first only without g', 'csharp', 'replace', request('a', { flavor: 'dotnet', flags: '', replacement: 'b' }), 'string result = regex.Replace(text, @"b", 1);'],
  ['F# joins options with |||', 'fsharp', 'test', request('a', { flavor: 'dotnet', flags: 'im' }), 'let regex = Regex(@"a", RegexOptions.IgnoreCase ||| RegexOptions.Multiline)'],
  ['Visual Basic joins options with Or', 'vb', 'test', request('a', { flavor: 'dotnet', flags: 'is' }), 'Dim regex As New Regex("a", RegexOptions.IgnoreCase Or RegexOptions.Singleline)'],
  ['Visual Basic writes curly quotes as ChrW', 'vb', 'test', request('“a”', { flavor: 'dotnet', flags: '' }), 'Dim regex As New Regex(ChrW(8220) & "a" & ChrW(8221))'],
  ['PowerShell names options in one string', 'powershell', 'test', request('a', { flavor: 'dotnet', flags: 'ix' }), "$regex = [regex]::new('a', 'IgnoreCase, IgnorePatternWhitespace')"],
  ['PowerShell doubles a curly single quote', 'powershell', 'test', request('don’t', { flavor: 'dotnet', flags: '' }), "$regex = [regex]::new('don’’t')"],
  ['PowerShell escapes a curly double quote beside a control character', 'powershell', 'test', request('“\n', { flavor: 'dotnet', flags: '' }), '$regex = [regex]::new("`“`n")'],
  ['VBA never sets Global in test', 'vba', 'test', request('a', { flavor: 'vbscript', flags: 'gi' }), 're.IgnoreCase = True'],
  ['VBScript counts submatches from 0', 'vbscript', 'find', request('(a)', { flavor: 'vbscript' }), '    WScript.Echo "  1: " & m.SubMatches(0)'],
  ['VB writes a line feed as ChrW(10)', 'vbscript', 'test', request('\n', { flavor: 'vbscript', flags: '' }), 're.Pattern = ChrW(10)'],
  ['Go writes flags inline', 'go', 'test', request('a', { flavor: 'go', flags: 'gi' }), 're := regexp.MustCompile(`(?i)a`)'],
  ['Go escapes a backtick', 'go', 'test', request('a`', { flavor: 'go', flags: '' }), 're := regexp.MustCompile("a`")'],
  ['Go expands the first match only without g', 'go', 'replace', request('a', { flavor: 'go', flags: '', replacement: 'b' }), '\tresult = text[:loc[0]] + string(re.ExpandString(nil, `b`, text, loc)) + text[loc[1]:]'],
  ['Rust fences a quote and hash with two', 'rust', 'test', request('"#', { flavor: 'rust', flags: '' }), 'let re = Regex::new(r##""#"##).unwrap();'],
  ['Swift fences with at least one #', 'swift', 'test', request('a', { flavor: 'swift', flags: '' }), 'let regex = try! Regex(#"a"#)'],
  ['Swift keeps an interpolation out of the fence', 'swift', 'test', request('\\#(x)', { flavor: 'swift', flags: '' }), 'let regex = try! Regex(##"\\#(x)"##)'],
  ['Swift from JavaScript writes a closure for a group', 'swift', 'replace', request('(a)', { flavor: 'javascript', replacement: '[$1]' }), '    "[\\(match.output[1].substring ?? "")]"'],
  ['Swift from C++ reads the replacement as JavaScript’s: a closure for a group', 'swift', 'replace', request('(a)', { flavor: 'cpp-ecmascript', replacement: '[$1]' }), '    "[\\(match.output[1].substring ?? "")]"'],
  ['C++ without flags passes none', 'cpp', 'test', request('a', { flavor: 'cpp-ecmascript', flags: '' }), 'std::regex re(R"re(a)re");'],
  ['C++ with i passes the grammar too', 'cpp', 'test', request('a', { flavor: 'cpp-ecmascript', flags: 'i' }), 'std::regex re(R"re(a)re", std::regex::ECMAScript | std::regex::icase);'],
  ['C++ wide text', 'cpp', 'test', request('a', { flavor: 'cpp-ecmascript', flags: 'w' }), 'std::wregex re(LR"re(a)re");'],
  ['C++ wide unit tests use wide strings', 'cpp', 'tests', request('a', { flavor: 'cpp-ecmascript', flags: 'w', tests: { match: ['a'] } }), '    for (const std::wstring text : {LR"re(a)re"}) assert(matches(text));'],
  ['C for BRE passes 0', 'c', 'test', request('a', { flavor: 'posix-bre', flags: '' }), 'if (regcomp(&re, "a", 0) != 0) return 1;'],
  ['C breaks trigraphs', 'c', 'test', request('a??)', { flavor: 'posix-ere', flags: '' }), 'if (regcomp(&re, "a?\\?)", REG_EXTENDED) != 0) return 1;'],
  ['C steps at least one byte', 'c', 'find', request('a*', { flavor: 'posix-ere' }), '        from = start + (step > 0 ? step : 1);'],
  ['C stops after one match without g', 'c', 'find', request('a', { flavor: 'posix-ere', flags: '' }), '    break;'],
  ['C grows its result instead of a fixed buffer', 'c', 'replace', request('a', { flavor: 'posix-ere', replacement: 'b' }), 'FILE *out = open_memstream(&result, &result_size);'],
  ['C reads \\n and \\t in the replacement', 'c', 'replace', request('a', { flavor: 'posix-ere', replacement: 'b' }), "        if (g < 0 && *r == '\\\\' && r[1]) { r++; fputc(*r == 'n' ? '\\n' : *r == 't' ? '\\t' : *r, out); }"],
  ['C unit tests fail every case when it doesn’t compile', 'c', 'tests', request('a', { flavor: 'posix-ere' }), '    if (regcomp(&re, "a", REG_EXTENDED) != 0) return -1;'],
  ['Shell closes, escapes and reopens a quote', 'shell', 'test', request("it's", { flavor: 'posix-ere', flags: '' }), `if printf '%s\\n' "$text" | grep -qE 'it'\\''s'; then echo "matched"; fi`],
  ['Shell reads a leading - as the pattern', 'shell', 'test', request('-x', { flavor: 'posix-ere', flags: '' }), `if printf '%s\\n' "$text" | grep -qE -e '-x'; then echo "matched"; fi`],
  ['Shell picks | when both hold a slash', 'shell', 'replace', request('a/', { flavor: 'posix-ere', replacement: '/' }), `result=$(printf '%s\\n' "$text" | sed -E 's|a/|/|g')`],
  ['Shell escapes slashes and line feeds when every delimiter occurs', 'shell', 'replace', request('/|#,@%!~', { flavor: 'posix-ere', replacement: '/\nx' }), `result=$(printf '%s\\n' "$text" | sed -E 's/\\/|#,@%!~/\\/\\nx/g')`],
  ['Shell without g prints the first match only', 'shell', 'find', request('a', { flavor: 'posix-ere', flags: '' }), `printf '%s\\n' "$text" | grep -oE 'a' | head -n 1`],
  ['Lua picks one = when ]] occurs', 'lua', 'test', request('a]]', { flavor: 'lua', flags: '' }), 'local pattern = [=[a]]]=]'],
  ['Lua quotes a leading line feed', 'lua', 'test', request('\na', { flavor: 'lua', flags: '' }), 'local pattern = "\\na"'],
  ['Lua quotes a carriage return, which a long bracket would turn into a line feed', 'lua', 'test', request('a\rb', { flavor: 'lua', flags: '' }), 'local pattern = "a\\rb"'],
  ['Lua writes decimal escapes with three digits', 'lua', 'test', request('\u00015', { flavor: 'lua', flags: '' }), 'local pattern = "\\0015"'],
  ['Lua stops after one match without g', 'lua', 'find', request('a', { flavor: 'lua', flags: '' }), '    break'],
  ['Lua tries an anchored pattern once', 'lua', 'find', request('^a', { flavor: 'lua' }), '    break'],
  ['Lua decodes the replacement’s escapes', 'lua', 'replace', request('a', { flavor: 'lua', replacement: '\\t', replacementEscapes: true }), 'local result = (string.gsub(text, pattern, [[\t]]))'],
  ['Vim puts \\c after an engine choice', 'vim', 'test', request('\\%#=1ab', { flavor: 'vim', flags: 'i' }), "let pattern = '\\%#=1\\cab'"],
  ['Vim escapes an unescaped slash in :s', 'vim', 'replace', request('a/b\\/c', { flavor: 'vim', replacement: 'x' }), '%s/a\\/b\\/c/x/ge'],
  ['Vim goes through execute with a tab', 'vim', 'replace', request('a\tb', { flavor: 'vim', replacement: 'x' }), String.raw`execute '%s/' .. substitute(pattern, '\\\@<!\(\\\\\)*\zs/', '\\/', 'g') .. '/' .. substitute(replacement, '\\\@<!\(\\\\\)*\zs/', '\\/', 'g') .. '/ge'`],
  ['Emacs Lisp turns folding off for a capital', 'elisp', 'test', request('A', { flavor: 'emacs', flags: 'i' }), '      (let ((case-fold-search nil))'],
  ['Emacs Lisp folds without one', 'elisp', 'test', request('a', { flavor: 'emacs', flags: 'i' }), '      (let ((case-fold-search t))'],
  ['Emacs Lisp prints zero-based offsets', 'elisp', 'find', request('a', { flavor: 'emacs' }), '            (princ (format "%s at %d\\n" (match-string 0) (1- (match-beginning 0))))'],
];

describe('the generators', () => {
  it.each(rules)('%s', (_name, language, operation, r, line) => {
    expect(lines(language, operation, r)).toContain(line);
  });

  it.each([
    ['perl', request('(?{ system("x") })a', { flavor: 'perl' }), 'The pattern runs Perl code ((?{…}) or (??{…})): read that code before you use it'],
    ['perl', request('a(*{ system("x") })', { flavor: 'perl' }), 'The pattern runs Perl code ((?{…}) or (??{…})): read that code before you use it'],
    ['perl', request('a', { flavor: 'perl', replacement: '@{[ `id` ]}' }), perlReplacementNote],
    ['vim', request('a', { flavor: 'vim', replacement: '\\=system("id")' }), 'A replacement that begins with \\= is a Vim expression, run for each match: read it before you use it'],
  ] as [string, CodeRequest, string][])('%s warns of code that runs', (language, r, note) => {
    expect(generateCode(language, 'replace', r).notes).toContain(note);
  });

  it.each([
    ['python', `it's "both"`, `'it\\'s "both"'`],
    ['ruby', 'a\n#{b}', '"a\\n\\#{b}"'],
    ['rust', 'a\u0001', '"a\\u{1}"'],
    ['c', 'a"\\\u0001', '"a\\"\\\\\\001"'],
    ['vb', '', '""'],
    ['elisp', 'a??"', '"a??\\""'],
    ['javascript', "it's\u0000", "'it\\'s\\u0000'"],
    ['dart', "$'\n", "'\\$\\'\\n'"],
  ])('%s writes %j as %s', (language, text, literal) => {
    expect(codeWriters[language].str(text)).toBe(literal);
  });
});

describe('the check verdict', () => {
  const match = (start: number, end: number, groups: [number, number, number][] = []): MatchRecord => ({
    start,
    end,
    groups: groups.map(([index, s, e]) => ({ index, start: s, end: e })),
  });
  const text = 'ab\nab ab';
  const label = 'POSIX regexec (ERE)';
  it.each([
    ['no matches', [], [], 'Checked in POSIX regexec (ERE): it finds no matches in your text either.'],
    ['one match, its group renumbered', [match(0, 2, [[1, 1, 2]])], [match(0, 2, [[1, 0, 1], [2, 1, 2]])], 'Checked in POSIX regexec (ERE): it finds the same match in your text.'],
    ['a different count', [match(0, 2), match(3, 5)], [match(0, 2), match(3, 5), match(6, 8)], 'In POSIX regexec (ERE) this finds 3 matches in your text, not 2 as here.'],
    ['different groups', [match(3, 5, [[1, 4, 5]])], [match(3, 5, [[2, 3, 4]])], 'In POSIX regexec (ERE) match 1 (“ab” at line 2) captures different groups.'],
    ['a different match', [match(0, 2)], [match(3, 5)], 'In POSIX regexec (ERE) match 1 differs: here “ab” at line 1, there “ab” at line 2.'],
  ] as [string, MatchRecord[], MatchRecord[], string][])('%s', (_name, here, there, expected) => {
    const verdict = checkVerdict(label, text, { matches: here, truncated: false }, { ok: true, matches: there, truncated: false, elapsed: 0 }, [{ label: '1', number: 2 }], [1]);
    expect(verdict.text).toBe(expected);
  });

  it('says an engine that didn’t load couldn’t check, and a refused pattern can’t compile', () => {
    const failed = { ok: false as const, error: 'The Python engine isn’t part of this build.' };
    expect(checkVerdict('Python’s re', '', { matches: [], truncated: false }, failed, [], [], true).text).toBe(
      'Couldn’t check in Python’s re: The Python engine isn’t part of this build.',
    );
    expect(checkVerdict('Python’s re', '', { matches: [], truncated: false }, { ok: false, error: 'bad' }, [], []).text).toBe(
      'Python’s re can’t compile this pattern: bad',
    );
  });
});
