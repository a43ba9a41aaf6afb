// The generators of Go, Rust, Swift, C++ and C.

import { decodeReplacementEscapes } from '../../flavors/replacement-escapes';
import type { PatternNode } from '../../flavors/tree';
import type { ReplacementPart } from '../convert/records';
import { javaScriptTemplate } from './dynamic';
import { goImports } from './imports';
import type { CodeGroup, GeneratorContext, LanguageWriter } from './tables';
import { noTestsText } from './tables';
import { bracedEscapes, caseChecks, cQuoted, detailLines, doubleQuotedName, groupHeading, groupRef, hasControl, importsWith, indent, lettersOf, quotedWithEscapes, testFile } from './literals';

const decoded = (c: GeneratorContext): string => (c.replacementEscapes ? decodeReplacementEscapes(c.replacement) : c.replacement);
const inlineFlags = (c: GeneratorContext, letters: string): string => {
  const on = lettersOf(c.flags, letters);
  return on === '' ? '' : `(?${on})`;
};

// ---- Go ----

const goString = (text: string): string => (hasControl(text) || text.includes('`') ? quotedWithEscapes(text, '"') : '`' + text + '`');

const goWriter: LanguageWriter = {
  str: goString,
  generate(operation, c) {
    const first = `re := regexp.MustCompile(${goString(inlineFlags(c, 'imsU') + c.pattern)})`;
    if (operation === 'test') return { imports: ['regexp'], body: [first, 'matched := re.MatchString(text)'] };
    if (operation === 'find') {
      return {
        imports: ['fmt', 'regexp'],
        body: [
          first,
          'for _, loc := range re.FindAllStringSubmatchIndex(text, -1) {',
          '\tgroup := func(i int) string {',
          '\t\tif loc[2*i] < 0 {',
          '\t\t\treturn ""',
          '\t\t}',
          '\t\treturn text[loc[2*i]:loc[2*i+1]]',
          '\t}',
          '\tfmt.Printf("%s at %d\\n", group(0), loc[0])',
          ...c.groups.map((g) => `\tfmt.Println(${groupHeading(g, goString)} + group(${g.name === undefined ? g.number : `re.SubexpIndex(${groupRef(g, goString, doubleQuotedName)})`}))`),
          '}',
        ],
      };
    }
    const R = goString(decoded(c));
    if (c.global) return { imports: ['regexp'], body: [first, `result := re.ReplaceAllString(text, ${R})`] };
    return {
      imports: ['regexp'],
      body: [
        first,
        '// Go has no replace-first, so expand the replacement for the first match only.',
        'result := text',
        'if loc := re.FindStringSubmatchIndex(text); loc != nil {',
        `\tresult = text[:loc[0]] + string(re.ExpandString(nil, ${R}, text, loc)) + text[loc[1]:]`,
        '}',
      ],
    };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: [
        '// In a file ending in _test.go, in the package the pattern is used in.',
        'package main',
        '',
        ...goImports([...importsWith(imports, replace), 'testing']),
        '',
        'func matches(text string) bool {',
      ],
      depth: '\t',
      answer: ['\treturn matched', '}'],
      test: (expected, texts) => [
        '',
        `func ${expected ? 'TestPatternMatches' : 'TestPatternDoesNotMatch'}(t *testing.T) {`,
        `\tfor _, text := range []string{${texts.map(str).join(', ')}} {`,
        `\t\tif ${expected ? '!' : ''}matches(text) {`,
        `\t\t\tt.Errorf("${expected ? 'should match' : 'should not match'} %q", text)`,
        '\t\t}',
        '\t}',
        '}',
      ],
      none: ['', `// ${noTestsText}`],
      details: detailLines(details, replace, {
        search: () => ['', '// The first match and its groups by number ("" where one took no part), or nil.', 'func firstMatch(text string) []string {', ...indent(body.slice(0, -1), '\t'), '\treturn re.FindStringSubmatch(text)', '}'],
        replaced: (lines) => ['', 'func replaced(text string) string {', ...indent(lines, '\t'), '\treturn result', '}'],
        test: (one) => {
          const is = (got: string, expected: string, what: string) => [
            `\tif got := ${got}; got != ${str(expected)} {`,
            `\t\tt.Errorf("%s of %q is %q, not %q", ${str(what)}, ${str(one.text)}, got, ${str(expected)})`,
            '\t}',
          ];
          return [
            '',
            `func TestString${one.place}InDetail(t *testing.T) {`,
            ...(one.found.length + one.groups.length > 0
              ? [
                  `\tmatch := firstMatch(${str(one.text)})`,
                  '\tif match == nil {',
                  `\t\tt.Fatalf("%q doesn't match", ${str(one.text)})`,
                  '\t}',
                  ...one.found.flatMap((text) => is('match[0]', text, 'the match')),
                  ...one.groups.flatMap(({ group, expected }) => is(`match[${group.number}]`, expected, `group ${group.label}`)),
                ]
              : []),
            ...(one.replaced === undefined ? [] : is(`replaced(${str(one.text)})`, one.replaced, 'the replacement')),
            '}',
          ];
        },
      }),
      closing: [],
    });
  },
};

// ---- Rust and Swift raw strings ----

/** The fewest `#` (at least one) such that no quote, nor (with `backslash`) backslash, is followed by that many. */
export function hashFence(text: string, backslash: boolean): string {
  let fence = '#';
  while (text.includes('"' + fence) || (backslash && text.includes('\\' + fence))) fence += '#';
  return fence;
}

function rustString(text: string): string {
  if (hasControl(text)) return '"' + bracedEscapes(text) + '"';
  if (!text.includes('"')) return 'r"' + text + '"';
  const fence = hashFence(text, false);
  return `r${fence}"${text}"${fence}`;
}

const rustWriter: LanguageWriter = {
  str: rustString,
  generate(operation, c) {
    c.notes.push('This needs the regex crate: regex = "1" under [dependencies] in Cargo.toml');
    const first = `let re = Regex::new(${rustString(inlineFlags(c, 'imsUxR') + c.pattern)}).unwrap();`;
    const imports = ['use regex::Regex;'];
    if (operation === 'test') return { imports, body: [first, 'let matched = re.is_match(text);'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          'for caps in re.captures_iter(text) {',
          '    let m = caps.get(0).unwrap();',
          '    println!("{} at {}", m.as_str(), m.start());',
          ...c.groups.map(
            (g) => `    println!("{}{}", ${groupHeading(g, rustString)}, caps.${g.name === undefined ? `get(${g.number})` : `name(${groupRef(g, rustString, doubleQuotedName)})`}.map_or("", |m| m.as_str()));`,
          ),
          '}',
        ],
      };
    }
    return { imports, body: [first, `let result = re.${c.global ? 'replace_all' : 'replace'}(text, ${rustString(decoded(c))});`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: [...importsWith(imports, replace), '', 'fn matches(text: &str) -> bool {'],
      depth: 4,
      answer: ['    matched', '}', '', '#[cfg(test)]', 'mod tests {', '    use super::*;'],
      test: (expected, texts) => [
        '',
        '    #[test]',
        `    fn ${expected ? 'should_match' : 'should_not_match'}() {`,
        `        for text in [${texts.map(str).join(', ')}] {`,
        `            assert!(${expected ? '' : '!'}matches(text), "${expected ? 'should match' : 'should not match'} {text:?}");`,
        '        }',
        '    }',
      ],
      none: ['', `    // ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => [
            '',
            '/// Group `key` of the first match ("0": the match), by number or name; None where it took no part.',
            'fn first_group(text: &str, key: &str) -> Option<String> {',
            ...indent(body.slice(0, -1), 4),
            '    let caps = re.captures(text)?;',
            '    let group = match key.parse::<usize>() {',
            '        Ok(number) => caps.get(number),',
            '        Err(_) => caps.name(key),',
            '    };',
            '    group.map(|m| m.as_str().to_string())',
            '}',
          ],
          replaced: (lines) => ['', 'fn replaced(text: &str) -> String {', ...indent(lines, 4), '    result.into_owned()', '}'],
          test: (one) => [
            '',
            '#[test]',
            `fn string_${one.place}_in_detail() {`,
            ...one.found.map((text) => `    assert_eq!(first_group(${str(one.text)}, "0").as_deref(), Some(${str(text)}));`),
            ...one.groups.map(
              ({ group, expected }) => `    assert_eq!(first_group(${str(one.text)}, ${group.name === undefined ? `"${group.number}"` : groupRef(group, str, doubleQuotedName)}).as_deref(), Some(${str(expected)}));`,
            ),
            ...(one.replaced === undefined ? [] : [`    assert_eq!(replaced(${str(one.text)}), ${str(one.replaced)});`]),
            '}',
          ],
        }),
        4,
      ),
      closing: ['}'],
    });
  },
};

/** Swift's literal: a raw string whose fence also keeps `\` + fence (an interpolation) out. */
function swiftString(text: string): string {
  if (hasControl(text)) return '"' + bracedEscapes(text) + '"';
  const fence = hashFence(text, true);
  return `${fence}"${text}"${fence}`;
}

const swiftGroup = (g: CodeGroup): string =>
  g.name === undefined ? `match.output[${g.number}].substring ?? ""` : `match.output[${groupRef(g, swiftString, doubleQuotedName)}]?.substring ?? ""`;

function swiftReplaceLines(c: GeneratorContext): string[] {
  const S = c.global ? '' : ', maxReplacements: 1';
  const parts: ReplacementPart[] = c.swiftReplacement ?? (c.replacement === '' ? [] : [{ kind: 'text', value: decoded(c) }]);
  if (parts.every((p) => p.kind === 'text')) {
    const joined = parts.map((p) => (p.kind === 'text' ? p.value : '')).join('');
    return [`let result = text.replacing(regex, with: ${swiftString(joined)}${S})`];
  }
  let closure = '';
  for (const part of parts) {
    if (part.kind === 'text') closure += bracedEscapes(part.value);
    else if (part.kind === 'group') {
      const label = part.group.name ?? String(part.group.number);
      const entry = c.groups.find((g) => g.label === label);
      if (entry) closure += `\\(${swiftGroup(entry)})`;
    } else if (part.kind === 'match') closure += '\\(text[match.range])';
    else if (part.kind === 'before') closure += '\\(text[..<match.range.lowerBound])';
    else if (part.kind === 'after') closure += '\\(text[match.range.upperBound...])';
    else c.notes.push('Swift’s closure here has no ' + part.what);
  }
  return [`let result = text.replacing(regex${S}) { match in`, `    "${closure}"`, '}'];
}

const swiftWriter: LanguageWriter = {
  str: swiftString,
  generate(operation, c) {
    const modifiers = [
      ['i', '.ignoresCase()'], ['m', '.anchorsMatchLineEndings()'], ['s', '.dotMatchesNewlines()'],
      ['U', '.repetitionBehavior(.reluctant)'], ['u', '.matchingSemantics(.unicodeScalar)'], ['w', '.wordBoundaryKind(.simple)'],
    ].filter(([letter]) => c.flags.includes(letter)).map(([, call]) => call).join('');
    const first = `let regex = try! Regex(${swiftString(inlineFlags(c, 'xn') + c.pattern)})${modifiers}`;
    if (operation === 'test') return { imports: [], body: [first, 'let matched = text.contains(regex)'] };
    if (operation === 'find') {
      return {
        imports: [],
        body: [
          first,
          'for match in text.matches(of: regex) {',
          '    print("\\(text[match.range]) at \\(text.distance(from: text.startIndex, to: match.range.lowerBound))")',
          ...c.groups.map((g) => `    print(${groupHeading(g, swiftString)}, ${swiftGroup(g)}, separator: "")`),
          '}',
        ],
      };
    }
    return { imports: [], body: [first, ...swiftReplaceLines(c)] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    const groupOf = (g: CodeGroup) => (g.name === undefined ? `match.output[${g.number}]` : `match.output[${groupRef(g, str, doubleQuotedName)}]?`);
    return testFile(body, match, noMatch, {
      opening: [...importsWith(imports, replace), 'import XCTest', '', 'final class PatternTests: XCTestCase {', '    func matches(_ text: String) -> Bool {'],
      depth: 8,
      answer: ['        return matched', '    }'],
      test: (expected, texts) => [
        '',
        `    func ${expected ? 'testShouldMatch' : 'testShouldNotMatch'}() {`,
        `        for text in [${texts.map(str).join(', ')}] {`,
        `            ${expected ? 'XCTAssertTrue' : 'XCTAssertFalse'}(matches(text), "${expected ? 'should match' : 'should not match'} \\(text)")`,
        '        }',
        '    }',
      ],
      none: ['', `    // ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => ['', 'func firstMatch(_ text: String) -> Regex<AnyRegexOutput>.Match? {', ...indent(body.slice(0, -1), 4), '    return text.firstMatch(of: regex)', '}'],
          replaced: (lines) => ['', 'func replaced(_ text: String) -> String {', ...indent(lines, 4), '    return result', '}'],
          test: (one) => {
            const searching = one.found.length + one.groups.length > 0;
            return [
              '',
              `func testString${one.place}InDetail()${searching ? ' throws' : ''} {`,
              ...caseChecks(one, {
                read: [`    let match = try XCTUnwrap(firstMatch(${str(one.text)}))`],
                found: (text) => `    XCTAssertEqual(match.output[0].substring.map(String.init), ${str(text)})`,
                group: (group, expected) => `    XCTAssertEqual(${groupOf(group)}.substring.map(String.init), ${str(expected)})`,
                replaced: (expected) => `    XCTAssertEqual(replaced(${str(one.text)}), ${str(expected)})`,
              }),
              '}',
            ];
          },
        }),
        4,
      ),
      closing: ['}'],
    });
  },
};

// ---- C++ ----

const cppNames: Readonly<Record<string, string>> = { '\n': '\\n', '\t': '\\t', '\\': '\\\\', '"': '\\"' };

/** The C++ literal: a raw string when it can be one, else escaped with octal control characters. */
export function cppString(text: string): string {
  if (!hasControl(text) && !text.includes(')re"')) return `R"re(${text})re"`;
  return cQuoted(text, cppNames);
}

const cppWide = (c: { flags: string }): boolean => c.flags.includes('w');

const cppWriter: LanguageWriter = {
  str: cppString,
  generate(operation, c) {
    const w = cppWide(c) ? 'w' : '';
    const L = cppWide(c) ? 'L' : '';
    const grammar = c.flavor === 'cpp-ecmascript' ? 'ECMAScript' : c.flavor.replace(/^cpp-/, '');
    const syntax = [`std::regex::${grammar}`];
    if (c.flags.includes('i')) syntax.push('std::regex::icase');
    if (c.flags.includes('m') && grammar === 'ECMAScript') {
      syntax.push('std::regex::multiline');
      c.notes.push('std::regex::multiline needs C++17');
    }
    if (w) {
      c.notes.push(
        'text is a std::wstring here (from UTF-8, say with std::wstring_convert, or as L"…"); its classes and icase are the C locale’s, ASCII, unless the regex is imbued with another',
      );
    }
    const F = syntax.length > 1 || grammar !== 'ECMAScript' ? ', ' + syntax.join(' | ') : '';
    const first = `std::${w}regex re(${L}${cppString(c.pattern)}${F});`;
    const imports = [...(operation === 'find' ? ['#include <iostream>'] : []), '#include <regex>', '#include <string>'];
    if (operation === 'test') return { imports, body: [first, 'bool matched = std::regex_search(text, re);'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          `for (std::${w}sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {`,
          `    const std::${w}smatch& match = *it;`,
          `    std::${w}cout << match.str() << ${L}" at " << match.position() << ${L}"\\n";`,
          ...c.groups.map((g) => `    std::${w}cout << ${L}${groupHeading(g, cppString)} << match[${g.number}].str() << ${L}"\\n";`),
          '}',
        ],
      };
    }
    const X = c.global ? '' : ', std::regex_constants::format_first_only';
    return { imports, body: [first, `std::${w}string result = std::regex_replace(text, re, ${L}${cppString(javaScriptTemplate(c, true))}${X});`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    // A wide regex searches wide text, so the wide test file declares its strings wide.
    const wide = body.some((line) => line.startsWith('std::wregex'));
    const [type, L, w] = wide ? ['std::wstring', 'L', 'w'] : ['std::string', '', ''];
    const searching = details?.some((one) => one.found.length + one.groups.length > 0) ?? false;
    const helpers = detailLines(details, replace, {
      search: () => [
        '',
        '// Group n of the first match (0: the match), or nothing where it took no part.',
        `static std::optional<${type}> first_group(const ${type}& text, std::size_t n) {`,
        ...indent(body.slice(0, -1), 4),
        `    std::${w}smatch match;`,
        '    if (!std::regex_search(text, match, re) || n >= match.size() || !match[n].matched) return std::nullopt;',
        '    return match[n].str();',
        '}',
      ],
      replaced: (lines) => ['', `static ${type} replaced(const ${type}& text) {`, ...indent(lines, 4), '    return result;', '}'],
      test: () => [],
    });
    const tests = detailLines(details, replace, {
      search: () => [],
      replaced: () => [],
      test: (one) => [
        ...one.found.map((text) => `    assert(first_group(${L}${str(one.text)}, 0) == ${L}${str(text)});`),
        ...one.groups.map(({ group, expected }) => `    assert(first_group(${L}${str(one.text)}, ${group.number}) == ${L}${str(expected)});`),
        ...(one.replaced === undefined ? [] : [`    assert(replaced(${L}${str(one.text)}) == ${L}${str(one.replaced)});`]),
      ],
    });
    return testFile(body, match, noMatch, {
      opening: [
        '// Plain asserts, no framework (and not built with NDEBUG, which turns them off).',
        '#include <cassert>',
        ...importsWith([...imports, ...(searching ? ['#include <optional>'] : [])], replace).filter((line) => line !== '#include <cassert>'),
        '',
        `static bool matches(const ${type}& text) {`,
      ],
      depth: 4,
      answer: ['    return matched;', '}', ...helpers, '', 'int main() {'],
      test: (expected, texts) => [
        `    for (const ${type} text : {${texts.map((s) => L + str(s)).join(', ')}}) assert(${expected ? '' : '!'}matches(text));`,
      ],
      none: [`    // ${noTestsText}`],
      details: tests,
      closing: ['}'],
    });
  },
};

// ---- C ----

const cString = (text: string): string => cQuoted(text);

function hasGnuItems(root: PatternNode): boolean {
  const stack: PatternNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.type === 'shorthand') return true;
    if (node.type === 'anchor' && ['boundary', 'nonBoundary', 'wordStart', 'wordEnd'].includes(node.kind)) return true;
    if (node.type === 'sequence') stack.push(...node.items);
    else if (node.type === 'alternation') stack.push(...node.alternatives);
    else if (node.type === 'quantified') stack.push(node.target);
    else if (node.type === 'group') stack.push(node.body);
  }
  return false;
}

/** The match loop of `find` and `replace`: empty matches step one character on, as the workbench does. */
function cMatchLoop(c: GeneratorContext, k: number, before: string[], each: string[]): string[] {
  return [
    `regmatch_t m[${k}];`,
    'const char *from = text, *last = NULL;',
    ...before,
    'int eflags = 0;',
    `while (regexec(&re, from, ${k}, m, eflags) == 0) {`,
    '    const char *start = from + m[0].rm_so, *end = from + m[0].rm_eo;',
    '    eflags = REG_NOTBOL;',
    '    if (start == end && start == last) {',
    "        if (*start == '\\0') break;",
    '        int step = mblen(start, MB_CUR_MAX);',
    '        from = start + (step > 0 ? step : 1);',
    '        continue;',
    '    }',
    ...each,
    '    last = end;',
    "    if (start == end && *end == '\\0') break;",
    '    if (start == end) {',
    '        int step = mblen(end, MB_CUR_MAX);',
    '        from = end + (step > 0 ? step : 1);',
    '    } else {',
    '        from = end;',
    '    }',
    ...(c.global ? [] : ['    break;']),
    '}',
  ];
}

const cWriter: LanguageWriter = {
  str: cString,
  generate(operation, c) {
    const flags = [
      ...(c.flavor === 'posix-bre' ? [] : ['REG_EXTENDED']), ...(c.flags.includes('i') ? ['REG_ICASE'] : []), ...(c.flags.includes('m') ? ['REG_NEWLINE'] : []),
    ];
    const first = ['regex_t re;', `if (regcomp(&re, ${cString(c.pattern)}, ${flags.length > 0 ? flags.join(' | ') : '0'}) != 0) return 1;`];
    const gnu = hasGnuItems(c.parsed.root);
    if (gnu) c.notes.push('\\w, \\s, \\d, \\b, \\< and \\> are GNU additions, which glibc and musl have and macOS’s libc doesn’t');
    if (operation === 'test') return { imports: ['#include <regex.h>'], body: [...first, 'int matched = regexec(&re, text, 0, NULL, 0) == 0;', 'regfree(&re);'] };
    if (gnu) {
      c.notes.push(
        'regexec doesn’t see the text before where it starts: searching on from a match, \\b and \\< can match right there (Glimmet shows them as in the whole text)',
      );
    }
    c.notes.push('This steps over characters with mblen, so it needs setlocale(LC_ALL, "") (or a UTF-8 locale) first');
    const k = c.parsed.groups.length + 1;
    const imports = ['#include <regex.h>', '#include <stdio.h>', '#include <stdlib.h>'];
    if (operation === 'find') {
      const each = [
        '    printf("%.*s at %td\\n", (int)(end - start), start, start - text);',
        ...c.groups.map(
          (g) =>
            `    if (m[${g.number}].rm_so >= 0) printf("%s%.*s\\n", ${groupHeading(g, cString)}, (int)(m[${g.number}].rm_eo - m[${g.number}].rm_so), from + m[${g.number}].rm_so);`,
        ),
      ];
      return { imports, body: [...first, ...cMatchLoop(c, k, [], each), 'regfree(&re);'] };
    }
    c.notes.push(
      'C has no replace: this copies the text, putting the replacement (as sed reads it: & and \\1 to \\9, \\n and \\t) for each match, into result, which you free',
    );
    const each = [
      '    fwrite(copied, 1, start - copied, out);',
      '    for (const char *r = replacement; *r; r++) {',
      "        int g = *r == '&' ? 0 : *r == '\\\\' && r[1] >= '1' && r[1] <= '9' ? *++r - '0' : -1;",
      "        if (g < 0 && *r == '\\\\' && r[1]) { r++; fputc(*r == 'n' ? '\\n' : *r == 't' ? '\\t' : *r, out); }",
      '        else if (g < 0) fputc(*r, out);',
      `        else if (g < ${k} && m[g].rm_so >= 0) fwrite(from + m[g].rm_so, 1, m[g].rm_eo - m[g].rm_so, out);`,
      '    }',
      '    copied = end;',
    ];
    return {
      imports: [...imports, '#include <string.h>'],
      body: [
        ...first,
        `const char *replacement = ${cString(c.replacement)};`,
        '// The result grows as it is written, however long the replacements make it.',
        'char *result = NULL;',
        'size_t result_size = 0;',
        'FILE *out = open_memstream(&result, &result_size);',
        'if (out == NULL) return 1;',
        ...cMatchLoop(c, k, ['const char *copied = text;'], each),
        'fputs(copied, out);',
        'fclose(out);',
        'regfree(&re);',
      ],
    };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    const returning = (lines: readonly string[], what: string) => lines.map((line) => line.replace(/(\) return) 1;$/, `$1 ${what};`));
    const lines = returning(body, '-1');
    const searched = Math.max(0, ...(details ?? []).flatMap((one) => one.groups.map(({ group }) => group.number))) + 1;
    const helpers = detailLines(details, replace, {
      search: () => [
        '',
        '/* Whether group n of the first match (0: the match) took part and is the expected text. */',
        'static int group_is(const char *text, size_t n, const char *expected) {',
        ...indent(returning(body.slice(0, 2), '0'), 4),
        `    regmatch_t m[${searched}];`,
        `    int is = n < ${searched} && regexec(&re, text, ${searched}, m, 0) == 0 && m[n].rm_so >= 0`,
        '        && (size_t)(m[n].rm_eo - m[n].rm_so) == strlen(expected) && strncmp(text + m[n].rm_so, expected, strlen(expected)) == 0;',
        '    regfree(&re);',
        '    return is;',
        '}',
      ],
      replaced: (replacing) => ['', '/* The text replaced, which the caller frees; NULL when it can’t be made. */', 'static char *replaced(const char *text) {', ...indent(returning(replacing, 'NULL'), 4), '    return result;', '}'],
      test: () => [],
    });
    const tests = detailLines(details, replace, {
      search: () => [],
      replaced: () => [],
      test: (one) => [
        ...one.found.map((text) => `    assert(group_is(${str(one.text)}, 0, ${str(text)}));`),
        ...one.groups.map(({ group, expected }) => `    assert(group_is(${str(one.text)}, ${group.number}, ${str(expected)}));`),
        ...(one.replaced === undefined
          ? []
          : [`    { char *got = replaced(${str(one.text)}); assert(got != NULL && strcmp(got, ${str(one.replaced)}) == 0); free(got); }`]),
      ],
    });
    return testFile(lines, match, noMatch, {
      opening: [
        '/* Plain asserts, no framework (and not built with NDEBUG, which turns them off). */',
        // open_memstream, which the replacement writes into, is POSIX's.
        ...(replace ? ['#define _POSIX_C_SOURCE 200809L'] : []),
        '#include <assert.h>',
        '#include <stddef.h>',
        ...importsWith([...imports, ...(details ? ['#include <string.h>'] : [])], replace),
        '',
        'static int matches(const char *text) {',
      ],
      depth: 4,
      answer: ['    return matched;', '}', ...helpers, '', 'int main(void) {'],
      test: (expected, texts) => {
        const name = expected ? 'should_match' : 'should_not_match';
        return [
          `    const char *${name}[] = {${texts.map(str).join(', ')}};`,
          `    for (size_t i = 0; i < sizeof ${name} / sizeof *${name}; i++) assert(matches(${name}[i]) == ${expected ? 1 : 0});`,
        ];
      },
      none: [`    /* ${noTestsText} */`],
      details: tests,
      closing: ['    return 0;', '}'],
    });
  },
};

export const compiledWriters: Readonly<Record<string, LanguageWriter>> = {
  go: goWriter,
  rust: rustWriter,
  swift: swiftWriter,
  cpp: cppWriter,
  c: cWriter,
};
