// The generators of Java, Kotlin, C#, F#, Visual Basic, PowerShell, VBA and VBScript.

import { decodeReplacementEscapes } from '../../flavors/replacement-escapes';
import type { DetailCase, GeneratorContext, LanguageWriter } from './tables';
import { noTestsText } from './tables';
import { caseChecks, detailLines, doubleQuotedName, escapeWith, groupHeading, groupRef, hasControl, hexCode, importsWith, indent, optionsOf, quotedWithEscapes, singleQuotedName, testFile, type EscapeTable } from './literals';

/** The replacement as these languages are given it: decoded when the escapes switch is on. */
const replacementOf = (c: GeneratorContext): string => (c.replacementEscapes ? decodeReplacementEscapes(c.replacement) : c.replacement);

const javaString = (text: string): string => quotedWithEscapes(text, '"');

/** Whether a case reads the first match (its text or groups), not only the replacement. */
const searches = (one: DetailCase): boolean => one.found.length + one.groups.length > 0;

const javaWriter: LanguageWriter = {
  str: javaString,
  generate(operation, c) {
    const options = optionsOf(c.flags, {
      i: 'Pattern.CASE_INSENSITIVE', u: 'Pattern.UNICODE_CASE', m: 'Pattern.MULTILINE', s: 'Pattern.DOTALL',
      x: 'Pattern.COMMENTS', U: 'Pattern.UNICODE_CHARACTER_CLASS', d: 'Pattern.UNIX_LINES',
    });
    const first = `Pattern pattern = Pattern.compile(${javaString(c.pattern)}${options.length > 0 ? ', ' + options.join(' | ') : ''});`;
    if (operation === 'test') return { imports: ['import java.util.regex.Pattern;'], body: [first, 'boolean matched = pattern.matcher(text).find();'] };
    if (operation === 'find') {
      return {
        imports: ['import java.util.regex.Matcher;', 'import java.util.regex.Pattern;'],
        body: [
          first,
          'Matcher matcher = pattern.matcher(text);',
          'while (matcher.find()) {',
          '    System.out.println(matcher.group() + " at " + matcher.start());',
          ...c.groups.map((g) => `    System.out.println(${groupHeading(g, javaString)} + matcher.group(${groupRef(g, javaString, doubleQuotedName)}));`),
          '}',
        ],
      };
    }
    return {
      imports: ['import java.util.regex.Pattern;'],
      body: [first, `String result = pattern.matcher(text).${c.global ? 'replaceAll' : 'replaceFirst'}(${javaString(replacementOf(c))});`],
    };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    const searching = details?.some(searches) ?? false;
    return testFile(body, match, noMatch, {
      opening: [
        ...[...new Set([...importsWith(imports, replace), ...(searching ? ['import java.util.regex.Matcher;'] : [])])].sort(),
        ...(details ? ['import org.junit.jupiter.api.Test;'] : []),
        'import org.junit.jupiter.params.ParameterizedTest;',
        'import org.junit.jupiter.params.provider.ValueSource;',
        '',
        ...(details ? ['import static org.junit.jupiter.api.Assertions.assertEquals;'] : []),
        'import static org.junit.jupiter.api.Assertions.assertFalse;',
        ...(searching ? ['import static org.junit.jupiter.api.Assertions.assertNotNull;'] : []),
        'import static org.junit.jupiter.api.Assertions.assertTrue;',
        '',
        'class PatternTest {',
        '    static boolean matches(String text) {',
      ],
      depth: 8,
      answer: ['        return matched;', '    }'],
      test: (expected, texts) => [
        '',
        '    @ParameterizedTest',
        `    @ValueSource(strings = {${texts.map(str).join(', ')}})`,
        `    void ${expected ? 'shouldMatch' : 'shouldNotMatch'}(String text) {`,
        `        ${expected ? 'assertTrue' : 'assertFalse'}(matches(text));`,
        '    }',
      ],
      none: ['', `    // ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => [
            '',
            '/** The first match, or null. */',
            'static Matcher firstMatch(String text) {',
            ...indent(body.slice(0, -1), 4),
            '    Matcher matcher = pattern.matcher(text);',
            '    return matcher.find() ? matcher : null;',
            '}',
          ],
          replaced: (lines) => ['', 'static String replaced(String text) {', ...indent(lines, 4), '    return result;', '}'],
          test: (one) => [
            '',
            '@Test',
            `void string${one.place}InDetail() {`,
            ...caseChecks(one, {
              read: [`    Matcher match = firstMatch(${str(one.text)});`, '    assertNotNull(match);'],
              found: (text) => `    assertEquals(${str(text)}, match.group());`,
              group: (group, expected) => `    assertEquals(${str(expected)}, match.group(${groupRef(group, str, doubleQuotedName)}));`,
              replaced: (expected) => `    assertEquals(${str(expected)}, replaced(${str(one.text)}));`,
            }),
            '}',
          ],
        }),
        4,
      ),
      closing: ['}'],
    });
  },
};

const kotlinString = (text: string): string => javaString(text).replace(/\$/g, '\\$');

const kotlinWriter: LanguageWriter = {
  str: kotlinString,
  generate(operation, c) {
    const options = optionsOf(c.flags, {
      i: 'RegexOption.IGNORE_CASE', m: 'RegexOption.MULTILINE', s: 'RegexOption.DOT_MATCHES_ALL', x: 'RegexOption.COMMENTS', d: 'RegexOption.UNIX_LINES',
    });
    const O = options.length === 0 ? '' : options.length === 1 ? ', ' + options[0] : `, setOf(${options.join(', ')})`;
    // Kotlin's IGNORE_CASE brings Unicode case folding with it; Java's i alone folds ASCII only,
    // unless u or U (which implies u) asks for Unicode's.
    const asciiCase = c.flags.includes('i') && !/[uU]/.test(c.flags) ? '(?-u)' : '';
    const pattern = (c.flags.includes('U') ? '(?U)' : '') + asciiCase + c.pattern;
    const first = `val regex = Regex(${kotlinString(pattern)}${O})`;
    if (operation === 'test') return { imports: [], body: [first, 'val matched = regex.containsMatchIn(text)'] };
    if (operation === 'find') {
      return {
        imports: [],
        body: [
          first,
          'for (match in regex.findAll(text)) {',
          '    println("${match.value} at ${match.range.first}")',
          ...c.groups.map((g) =>
            g.name === undefined
              ? `    println(${groupHeading(g, kotlinString)} + match.groupValues[${g.number}])`
              : `    println(${groupHeading(g, kotlinString)} + (match.groups[${groupRef(g, kotlinString, doubleQuotedName)}]?.value ?: ""))`,
          ),
          '}',
        ],
      };
    }
    return { imports: [], body: [first, `val result = regex.${c.global ? 'replace' : 'replaceFirst'}(text, ${kotlinString(replacementOf(c))})`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    const searching = details?.some(searches) ?? false;
    return testFile(body, match, noMatch, {
      opening: [
        ...importsWith(imports, replace),
        ...(details ? ['import org.junit.jupiter.api.Assertions.assertEquals'] : []),
        'import org.junit.jupiter.api.Assertions.assertFalse',
        ...(searching ? ['import org.junit.jupiter.api.Assertions.assertNotNull'] : []),
        'import org.junit.jupiter.api.Assertions.assertTrue',
        ...(details ? ['import org.junit.jupiter.api.Test'] : []),
        'import org.junit.jupiter.params.ParameterizedTest',
        'import org.junit.jupiter.params.provider.ValueSource',
        '',
        'class PatternTest {',
        '    private fun matches(text: String): Boolean {',
      ],
      depth: 8,
      answer: ['        return matched', '    }'],
      test: (expected, texts) => [
        '',
        '    @ParameterizedTest',
        `    @ValueSource(strings = [${texts.map(str).join(', ')}])`,
        `    fun ${expected ? 'shouldMatch' : 'shouldNotMatch'}(text: String) = ${expected ? 'assertTrue' : 'assertFalse'}(matches(text))`,
      ],
      none: ['', `    // ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => ['', 'private fun firstMatch(text: String): MatchResult? {', ...indent(body.slice(0, -1), 4), '    return regex.find(text)', '}'],
          replaced: (lines) => ['', 'private fun replaced(text: String): String {', ...indent(lines, 4), '    return result', '}'],
          test: (one) => [
            '',
            '@Test',
            `fun \`string ${one.place} in detail\`() {`,
            ...caseChecks(one, {
              read: [`    val match = firstMatch(${str(one.text)})`, '    assertNotNull(match)'],
              found: (text) => `    assertEquals(${str(text)}, match?.value)`,
              group: (group, expected) => `    assertEquals(${str(expected)}, match?.groups?.get(${groupRef(group, str, doubleQuotedName)})?.value)`,
              replaced: (expected) => `    assertEquals(${str(expected)}, replaced(${str(one.text)}))`,
            }),
            '}',
          ],
        }),
        4,
      ),
      closing: ['}'],
    });
  },
};

const dotnetOptionNames = { i: 'IgnoreCase', m: 'Multiline', s: 'Singleline', x: 'IgnorePatternWhitespace', n: 'ExplicitCapture', r: 'RightToLeft' };
const dotnetOptions = (flags: string, prefix: string): string[] => optionsOf(flags, dotnetOptionNames).map((n) => prefix + n);

/**
 * C# and F#: a verbatim string unless the text holds a control character. A C# string with escapes
 * can't hold U+0085, U+2028 or U+2029 as they are either: C# ends a line at each.
 */
const verbatimString = (text: string): string =>
  hasControl(text) ? javaString(text).replace(/[\u0085\u2028\u2029]/g, (c) => '\\u' + hexCode(c, 4)) : '@"' + text.replace(/"/g, '""') + '"';

const csharpWriter: LanguageWriter = {
  str: verbatimString,
  generate(operation, c) {
    const options = dotnetOptions(c.flags, 'RegexOptions.');
    const first = `var regex = new Regex(${verbatimString(c.pattern)}${options.length > 0 ? ', ' + options.join(' | ') : ''});`;
    const imports = operation === 'find' ? ['using System;', 'using System.Text.RegularExpressions;'] : ['using System.Text.RegularExpressions;'];
    if (operation === 'test') return { imports, body: [first, 'bool matched = regex.IsMatch(text);'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          'foreach (Match match in regex.Matches(text))',
          '{',
          '    Console.WriteLine($"{match.Value} at {match.Index}");',
          ...c.groups.map((g) => `    Console.WriteLine(${groupHeading(g, verbatimString)} + match.Groups[${groupRef(g, verbatimString, doubleQuotedName)}].Value);`),
          '}',
        ],
      };
    }
    return { imports, body: [first, `string result = regex.Replace(text, ${verbatimString(replacementOf(c))}${c.global ? '' : ', 1'});`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: [...importsWith(imports, replace), 'using Xunit;', '', 'public class PatternTests', '{', '    private static bool Matches(string text)', '    {'],
      depth: 8,
      answer: ['        return matched;', '    }'],
      test: (expected, texts) => [
        '',
        '    [Theory]',
        ...texts.map((s) => `    [InlineData(${str(s)})]`),
        `    public void ${expected ? 'ShouldMatch' : 'ShouldNotMatch'}(string text) => Assert.${expected ? 'True' : 'False'}(Matches(text));`,
      ],
      none: ['', `    // ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => ['', 'private static Match FirstMatch(string text)', '{', ...indent(body.slice(0, -1), 4), '    return regex.Match(text);', '}'],
          replaced: (lines) => ['', 'private static string Replaced(string text)', '{', ...indent(lines, 4), '    return result;', '}'],
          test: (one) => [
            '',
            '[Fact]',
            `public void String${one.place}InDetail()`,
            '{',
            ...caseChecks(one, {
              read: [`    var match = FirstMatch(${str(one.text)});`, '    Assert.True(match.Success);'],
              found: (text) => `    Assert.Equal(${str(text)}, match.Value);`,
              group: (group, expected) => `    Assert.Equal(${str(expected)}, match.Groups[${groupRef(group, str, doubleQuotedName)}].Value);`,
              replaced: (expected) => `    Assert.Equal(${str(expected)}, Replaced(${str(one.text)}));`,
            }),
            '}',
          ],
        }),
        4,
      ),
      closing: ['}'],
    });
  },
};

const fsharpWriter: LanguageWriter = {
  str: verbatimString,
  generate(operation, c) {
    const options = dotnetOptions(c.flags, 'RegexOptions.');
    const first = `let regex = Regex(${verbatimString(c.pattern)}${options.length > 0 ? ', ' + options.join(' ||| ') : ''})`;
    const imports = ['open System.Text.RegularExpressions'];
    if (operation === 'test') return { imports, body: [first, 'let matched = regex.IsMatch(text)'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          'for m in regex.Matches(text) do',
          '    printfn "%s at %d" m.Value m.Index',
          ...c.groups.map((g) => `    printfn "%s%s" ${groupHeading(g, verbatimString)} m.Groups.[${groupRef(g, verbatimString, doubleQuotedName)}].Value`),
        ],
      };
    }
    return { imports, body: [first, `let result = regex.Replace(text, ${verbatimString(replacementOf(c))}${c.global ? '' : ', 1'})`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: ['module PatternTests', '', ...importsWith(imports, replace), 'open Xunit', '', 'let matches (text: string) ='],
      depth: 4,
      answer: ['    matched'],
      test: (expected, texts) => [
        '',
        '[<Theory>]',
        ...texts.map((s) => `[<InlineData(${str(s)})>]`),
        `let \`\`${expected ? 'should match' : 'should not match'}\`\` (text: string) = Assert.${expected ? 'True' : 'False'}(matches text)`,
      ],
      none: ['', `// ${noTestsText}`],
      details: detailLines(details, replace, {
        search: () => ['', 'let firstMatch (text: string) =', ...indent(body.slice(0, -1), 4), '    regex.Match(text)'],
        replaced: (lines) => ['', 'let replaced (text: string) =', ...indent(lines, 4), '    result'],
        test: (one) => [
          '',
          '[<Fact>]',
          `let \`\`string ${one.place} in detail\`\` () =`,
          ...caseChecks(one, {
            read: [`    let m = firstMatch ${str(one.text)}`, '    Assert.True(m.Success)'],
            found: (text) => `    Assert.Equal(${str(text)}, m.Value)`,
            group: (group, expected) => `    Assert.Equal(${str(expected)}, m.Groups.[${groupRef(group, str, doubleQuotedName)}].Value)`,
            replaced: (expected) => `    Assert.Equal(${str(expected)}, replaced ${str(one.text)})`,
          }),
        ],
      }),
      closing: [],
    });
  },
};

/**
 * The Visual Basic literal: runs between double quotes with quotes doubled, joined by `&` with
 * `ChrW(n)` for each control character and each character VB reads as a double quote (the curly
 * quotes and the full-width one), which doubling would not make safe in every dialect.
 */
export function vbString(text: string): string {
  if (text === '') return '""';
  return text
    .split(vbApart)
    .filter((piece) => piece !== '')
    .map((piece) => (vbApart.test(piece) ? `ChrW(${piece.charCodeAt(0)})` : '"' + piece.replace(/"/g, '""') + '"'))
    .join(' & ');
}

/** The characters a Visual Basic literal writes apart, as `ChrW(n)`. */
const vbApart = /([\0-\x1f\x7f\u201c\u201d\uff02])/;

const vbWriter: LanguageWriter = {
  str: vbString,
  generate(operation, c) {
    const options = dotnetOptions(c.flags, 'RegexOptions.');
    const first = `Dim regex As New Regex(${vbString(c.pattern)}${options.length > 0 ? ', ' + options.join(' Or ') : ''})`;
    const imports = ['Imports System.Text.RegularExpressions'];
    if (operation === 'test') return { imports, body: [first, 'Dim matched As Boolean = regex.IsMatch(text)'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          'For Each match As Match In regex.Matches(text)',
          '    Console.WriteLine($"{match.Value} at {match.Index}")',
          ...c.groups.map((g) => `    Console.WriteLine(${groupHeading(g, vbString)} & match.Groups(${groupRef(g, vbString, doubleQuotedName)}).Value)`),
          'Next',
        ],
      };
    }
    return { imports, body: [first, `Dim result As String = regex.Replace(text, ${vbString(replacementOf(c))}${c.global ? '' : ', 1'})`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: [...importsWith(imports, replace), 'Imports Xunit', '', 'Public Class PatternTests', '    Private Shared Function Matches(text As String) As Boolean'],
      depth: 8,
      answer: ['        Return matched', '    End Function'],
      test: (expected, texts) => [
        '',
        '    <Theory>',
        ...texts.map((s) => `    <InlineData(${str(s)})>`),
        `    Public Sub ${expected ? 'ShouldMatch' : 'ShouldNotMatch'}(text As String)`,
        `        Assert.${expected ? 'True' : 'False'}(Matches(text))`,
        '    End Sub',
      ],
      none: ['', `    ' ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => ['', 'Private Shared Function FirstMatch(text As String) As Match', ...indent(body.slice(0, -1), 4), '    Return regex.Match(text)', 'End Function'],
          replaced: (lines) => ['', 'Private Shared Function Replaced(text As String) As String', ...indent(lines, 4), '    Return result', 'End Function'],
          test: (one) => [
            '',
            '<Fact>',
            `Public Sub String${one.place}InDetail()`,
            ...caseChecks(one, {
              read: [`    Dim found As Match = FirstMatch(${str(one.text)})`, '    Assert.True(found.Success)'],
              found: (text) => `    Assert.Equal(${str(text)}, found.Value)`,
              group: (group, expected) => `    Assert.Equal(${str(expected)}, found.Groups(${groupRef(group, str, doubleQuotedName)}).Value)`,
              replaced: (expected) => `    Assert.Equal(${str(expected)}, Replaced(${str(one.text)}))`,
            }),
            'End Sub',
          ],
        }),
        4,
      ),
      closing: ['End Class'],
    });
  },
};

/**
 * The PowerShell literal. PowerShell reads the curly single quotes (U+2018 to U+201B) as quotes
 * in a single-quoted string and the curly double quotes (U+201C to U+201E) in a double-quoted
 * one, so those are doubled or escaped like the plain ones.
 */
export function powerShellString(text: string): string {
  if (!hasControl(text)) return "'" + text.replace(/['\u2018-\u201b]/g, '$&$&') + "'";
  return '"' + escapeWith(text, powerShellEscapes) + '"';
}

const powerShellEscapes: EscapeTable = {
  names: {
    '\n': '`n', '\r': '`r', '\t': '`t',
    ...Object.fromEntries([...'`$"\u201c\u201d\u201e'].map((c) => [c, '`' + c])),
  },
  control: (c) => '`u{' + hexCode(c) + '}',
};

const powerShellWriter: LanguageWriter = {
  str: powerShellString,
  generate(operation, c) {
    const names = optionsOf(c.flags, dotnetOptionNames);
    const first = `$regex = [regex]::new(${powerShellString(c.pattern)}${names.length > 0 ? `, '${names.join(', ')}'` : ''})`;
    if (operation === 'test') return { imports: [], body: [first, '$matched = $regex.IsMatch($text)'] };
    if (operation === 'find') {
      return {
        imports: [],
        body: [
          first,
          'foreach ($match in $regex.Matches($text)) {',
          '    "$($match.Value) at $($match.Index)"',
          ...c.groups.map((g) => `    ${groupHeading(g, powerShellString)} + $match.Groups[${groupRef(g, powerShellString, singleQuotedName)}].Value`),
          '}',
        ],
      };
    }
    return { imports: [], body: [first, `$result = $regex.Replace($text, ${powerShellString(replacementOf(c))}${c.global ? '' : ', 1'})`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ body, match, noMatch, str, details, replace }) {
    const helpers = detailLines(details, replace, {
      search: () => ['function Get-FirstMatch([string] $text) {', ...indent(body.slice(0, -1), 4), '    return $regex.Match($text)', '}'],
      replaced: (lines) => ['function Get-Replaced([string] $text) {', ...indent(lines, 4), '    return $result', '}'],
      test: () => [],
    });
    const tests = detailLines(details, undefined, {
      search: () => [],
      replaced: () => [],
      test: (one) => [
        '',
        `    It 'checks string ${one.place} in detail' {`,
        ...caseChecks(one, {
          read: [`        $match = Get-FirstMatch ${str(one.text)}`, '        $match.Success | Should -BeTrue'],
          found: (text) => `        $match.Value | Should -BeExactly ${str(text)}`,
          group: (group, expected) => `        $match.Groups[${groupRef(group, str, singleQuotedName)}].Value | Should -BeExactly ${str(expected)}`,
          replaced: (expected) => `        Get-Replaced ${str(one.text)} | Should -BeExactly ${str(expected)}`,
        }),
        '    }',
      ],
    });
    return testFile(body, match, noMatch, {
      opening: ['# Pester 5: Invoke-Pester on this file.', "Describe 'the pattern' {", '    BeforeAll {', '        function Test-Matches([string] $text) {'],
      depth: 12,
      answer: ['            return $matched', '        }', ...indent(helpers, 8), '    }'],
      test: (expected, texts) => [
        '',
        `    It '${expected ? 'matches' : 'does not match'} <_>' -ForEach @(${texts.map(str).join(', ')}) {`,
        `        Test-Matches $_ | Should ${expected ? '-BeTrue' : '-BeFalse'}`,
        '    }',
      ],
      none: ['', `    # ${noTestsText}`],
      details: tests,
      closing: ['}'],
    });
  },
};

function vbScriptWriter(vba: boolean): LanguageWriter {
  const W = vba ? 'Debug.Print' : 'WScript.Echo';
  const objectLines = (c: GeneratorContext, operation: string) => [
    ...(vba ? ['Dim re As Object', 'Set re = CreateObject("VBScript.RegExp")'] : ['Set re = New RegExp']),
    `re.Pattern = ${vbString(c.pattern)}`,
    ...(c.global && operation !== 'test' ? ['re.Global = True'] : []),
    ...(c.flags.includes('i') ? ['re.IgnoreCase = True'] : []),
    ...(c.flags.includes('m') ? ['re.MultiLine = True'] : []),
  ];
  return {
    str: vbString,
    generate(operation, c) {
      const head = objectLines(c, operation);
      if (operation === 'test') return { imports: [], body: [...head, ...(vba ? ['Dim matched As Boolean'] : []), 'matched = re.Test(text)'] };
      if (operation === 'find') {
        return {
          imports: [],
          body: [
            ...head,
            ...(vba ? ['Dim m As Object'] : []),
            'For Each m In re.Execute(text)',
            `    ${W} m.Value & " at " & m.FirstIndex`,
            ...c.groups.map((g) => `    ${W} ${groupHeading(g, vbString)} & m.SubMatches(${g.number - 1})`),
            'Next',
          ],
        };
      }
      return { imports: [], body: [...head, ...(vba ? ['Dim result As String'] : []), `result = re.Replace(text, ${vbString(replacementOf(c))})`] };
    },
    checks: { found: true, groups: true, replaced: true },
    template({ body, match, noMatch, str, details, replace }) {
      const strings = (list: readonly string[]) => list.map(str).join(', ');
      const searching = details?.some(searches) ?? false;
      // The pattern's lines without the test's answer; the first match's SubMatches count from 0.
      const patternLines = body.filter((line) => !/^(Dim )?matched\b/.test(line));
      const helpers = detailLines(details, replace, {
        search: () => [
          '',
          vba ? 'Private Function FirstMatch(ByVal text As String) As Object' : 'Function FirstMatch(text)',
          ...indent(patternLines, 4),
          vba ? '    Dim found As Object' : '    Dim found',
          '    Set found = re.Execute(text)',
          '    If found.Count > 0 Then Set FirstMatch = found(0) Else Set FirstMatch = Nothing',
          'End Function',
        ],
        replaced: (lines) => ['', vba ? 'Private Function Replaced(ByVal text As String) As String' : 'Function Replaced(text)', ...indent(lines, 4), '    Replaced = result', 'End Function'],
        test: () => [],
      });
      const checks = (one: DetailCase, check: (condition: string, what: string) => string) => [
        ...one.found.map((text) => check(`found.Value = ${str(text)}`, `The match of ${one.text} should be ${text}`)),
        ...one.groups.map(({ group, expected }) =>
          check(`found.SubMatches(${group.number - 1}) = ${str(expected)}`, `Group ${group.label} of ${one.text} should be ${expected}`),
        ),
        ...(one.replaced === undefined ? [] : [check(`Replaced(${str(one.text)}) = ${str(one.replaced)}`, `${one.text} should be replaced as ${one.replaced}`)]),
      ];
      if (vba) {
        const tests = detailLines(details, undefined, {
          search: () => [],
          replaced: () => [],
          test: (one) => [
            ...(searches(one) ? [`    Set found = FirstMatch(${str(one.text)})`, '    Debug.Assert Not found Is Nothing'] : []),
            ...checks(one, (condition) => `    Debug.Assert ${condition}`),
          ],
        });
        return testFile(body, match, noMatch, {
          opening: ['Private Function Matches(ByVal text As String) As Boolean'],
          depth: 4,
          answer: ['    Matches = matched', 'End Function', ...helpers, '', 'Public Sub TestPattern()', '    Dim text As Variant', ...(searching ? ['    Dim found As Object'] : [])],
          test: (expected, texts) => [`    For Each text In Array(${strings(texts)})`, `        Debug.Assert ${expected ? '' : 'Not '}Matches(text)`, '    Next'],
          none: [`    ' ${noTestsText}`],
          details: tests,
          closing: ['End Sub'],
        });
      }
      const tests = detailLines(details, undefined, {
        search: () => [],
        replaced: () => [],
        test: (one) => {
          const check = (condition: string, what: string) => `If Not (${condition}) Then WScript.Echo ${str(what)}`;
          if (!searches(one)) return checks(one, check);
          return [
            `Set found = FirstMatch(${str(one.text)})`,
            'If found Is Nothing Then',
            `    WScript.Echo ${str(`Should match: ${one.text}`)}`,
            'Else',
            ...indent(checks({ ...one, replaced: undefined }, check), 4),
            'End If',
            ...checks({ ...one, found: [], groups: [] }, check),
          ];
        },
      });
      return testFile(body, match, noMatch, {
        opening: ['Function Matches(text)'],
        depth: 4,
        answer: ['    Matches = matched', 'End Function', ...helpers, '', 'Dim text', ...(searching ? ['Dim found'] : [])],
        test: (expected, texts) => [
          `For Each text In Array(${strings(texts)})`,
          expected ? '    If Not Matches(text) Then WScript.Echo "Should match: " & text' : '    If Matches(text) Then WScript.Echo "Should not match: " & text',
          'Next',
        ],
        none: [`' ${noTestsText}`],
        details: tests,
        closing: [],
      });
    },
  };
}

export const managedWriters: Readonly<Record<string, LanguageWriter>> = {
  java: javaWriter,
  kotlin: kotlinWriter,
  csharp: csharpWriter,
  fsharp: fsharpWriter,
  vb: vbWriter,
  powershell: powerShellWriter,
  vba: vbScriptWriter(true),
  vbscript: vbScriptWriter(false),
};
