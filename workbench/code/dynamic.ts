// The generators of JavaScript, TypeScript, Dart, Python, PHP, Perl and Ruby.

import { decodeReplacementEscapes } from '../../flavors/replacement-escapes';
import { parseJavaScriptReplacement, parsePcre2Replacement, type ReplacementItem } from '../../flavors/replacement';
import type { ClassNode, PatternNode } from '../../flavors/tree';
import { applyEdits } from '../convert/records';
import { perlReplacementIsPlain, perlReplacementNote } from './perl-interpolation';
import type { CodeGroup, GeneratorContext, LanguageWriter } from './tables';
import { noTestsText } from './tables';
import {
  caseChecks, detailLines, escapeUnescaped, escapeWith, groupHeading, groupRef, hasControl, hexCode, importsWith, indent, optionsOf, outsidePairs, quotedWithEscapes, singleQuoted, singleQuotedName, testFile,
} from './literals';

const plainIdentifier = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

/**
 * A JavaScript regular-expression literal's body: unescaped slashes escaped, line terminators
 * (which would end the literal) as escapes, and the empty pattern as `(?:)`, since `//` opens a
 * comment.
 */
export function javaScriptLiteralBody(pattern: string): string {
  if (pattern === '') return '(?:)';
  return outsidePairs(
    pattern,
    (c) => (c === '/' ? '\\/' : terminators[c] ?? c),
    (next) => terminators[next] ?? '\\' + next,
  );
}

const terminators: Readonly<Record<string, string>> = { '\n': '\\n', '\r': '\\r', '\u2028': '\\u2028', '\u2029': '\\u2029' };

/** The JavaScript replace method's template for the converted replacement. */
export function javaScriptTemplate(context: GeneratorContext, numberOnly = false): string {
  let out = '';
  for (const item of parseJavaScriptReplacement(context.replacement, context.parsed.groups, context.replacementEscapes)) {
    if (item.kind === 'text' || item.kind === 'escape' || item.kind === 'literal-ref') out += item.value.replace(/\$/g, '$$$$');
    else if (item.kind === 'dollar') out += '$$';
    else if (item.kind === 'match') out += '$&';
    else if (item.kind === 'before') out += '$`';
    else if (item.kind === 'after') out += "$'";
    else if (item.kind === 'group') out += item.group.name !== undefined && !numberOnly ? `$<${item.group.name}>` : `$${item.group.number}`;
  }
  return out;
}

function javaScriptWriter(typed: boolean): LanguageWriter {
  const [T, B, S] = typed ? [': RegExp', ': boolean', ': string'] : ['', '', ''];
  const literal = (pattern: string, flags: string) => `/${javaScriptLiteralBody(pattern)}/${flags}`;
  const str = (text: string) => quotedWithEscapes(text, "'");
  return {
    str,
    generate(operation, c) {
      if (operation === 'test') {
        return {
          imports: [],
          body: [
            ...(c.global ? ['// No g: with it, test() would go on from where its last call stopped.'] : []),
            `const re${T} = ${literal(c.pattern, c.flags.replace(/g/g, ''))}`,
            `const matched${B} = re.test(text)`,
          ],
        };
      }
      if (operation === 'find') {
        const flags = c.global ? c.flags : 'g' + c.flags;
        const q = typed ? '?' : '';
        const groupLines = c.groups.map((g) => {
          if (g.name === undefined) return `  console.log(${groupHeading(g, str)} + match[${g.number}])`;
          const access = plainIdentifier.test(g.name) ? `match.groups${q}.${g.name}` : `match.groups${typed ? '?.' : ''}[${str(g.name)}]`;
          return `  console.log(${groupHeading(g, str)} + ${access})`;
        });
        return {
          imports: [],
          body: [
            `const re${T} = ${literal(c.pattern, flags)}`,
            'for (const match of text.matchAll(re)) {',
            '  console.log(`${match[0]} at ${match.index}`)',
            ...groupLines,
            '}',
          ],
        };
      }
      return {
        imports: [],
        body: [
          `const re${T} = ${literal(c.pattern, c.flags)}`,
          ...(c.global ? [] : ['// Without the g flag, only the first match is replaced.']),
          `const result${S} = text.replace(re, ${str(javaScriptTemplate(c))})`,
        ],
      };
    },
    checks: { found: true, groups: true, replaced: true },
    template({ imports, body, match, noMatch, str: lit, details, replace }) {
      const groupOf = (g: CodeGroup) =>
        g.name === undefined ? `match?.[${g.number}]` : plainIdentifier.test(g.name) ? `match?.groups?.${g.name}` : `match?.groups?.[${lit(g.name)}]`;
      return testFile(body, match, noMatch, {
        opening: [
          "import { describe, expect, it } from 'vitest' // Jest: leave this line out",
          ...importsWith(imports, replace),
          '',
          typed ? 'function matches(text: string): boolean {' : 'function matches(text) {',
        ],
        depth: 2,
        answer: ['  return matched', '}', '', "describe('the pattern', () => {"],
        test: (expected, texts) => [
          `  it.each([${texts.map(lit).join(', ')}])('${expected ? 'matches' : 'does not match'} %j', (text) => {`,
          `    expect(matches(text)).toBe(${expected})`,
          '  })',
        ],
        none: [`  it.todo('${noTestsText.replace(/'/g, "\\'")}')`],
        details: indent(
          detailLines(details, replace, {
            search: () => [
              '',
              typed ? 'function firstMatch(text: string): RegExpExecArray | null {' : 'function firstMatch(text) {',
              ...indent(body.slice(0, -1), 2),
              '  return re.exec(text)',
              '}',
            ],
            replaced: (lines) => ['', typed ? 'function replaced(text: string): string {' : 'function replaced(text) {', ...indent(lines, 2), '  return result', '}'],
            test: (one) => [
              '',
              `it('checks string ${one.place} in detail', () => {`,
              ...caseChecks(one, {
                read: [`  const match = firstMatch(${lit(one.text)})`, '  expect(match).not.toBeNull()'],
                found: (text) => `  expect(match?.[0]).toBe(${lit(text)})`,
                group: (group, expected) => `  expect(${groupOf(group)}).toBe(${lit(expected)})`,
                replaced: (expected) => `  expect(replaced(${lit(one.text)})).toBe(${lit(expected)})`,
              }),
              '})',
            ],
          }),
          2,
        ),
        closing: ['})'],
      });
    },
  };
}

function dartString(text: string): string {
  if (!hasControl(text) && !text.includes("'")) return `r'${text}'`;
  if (!hasControl(text) && !text.includes('"')) return `r"${text}"`;
  return quotedWithEscapes(text, "'").replace(/\$/g, '\\$');
}

/** A group of `match`, by number or by name. */
const dartGroup = (g: CodeGroup): string => (g.name === undefined ? `match[${g.number}]` : `match.namedGroup(${groupRef(g, dartString, singleQuotedName)})`);

const dartWriter: LanguageWriter = {
  str: dartString,
  generate(operation, c) {
    const options = optionsOf(c.flags, { i: 'caseSensitive: false', m: 'multiLine: true', s: 'dotAll: true', u: 'unicode: true', v: 'unicode: true' });
    if (c.flags.includes('v')) c.notes.push('Dart has no v flag; its class syntax won’t carry over');
    if (c.flags.includes('y')) c.notes.push('Dart has no sticky (y) flag; matches may start anywhere');
    const first = `final re = RegExp(${[dartString(c.pattern), ...options].join(', ')});`;
    if (operation === 'test') return { imports: [], body: [first, 'final matched = re.hasMatch(text);'] };
    if (operation === 'find') {
      return {
        imports: [],
        body: [
          first,
          'for (final match in re.allMatches(text)) {',
          "  print('${match[0]} at ${match.start}');",
          ...c.groups.map((g) => `  print(${groupHeading(g, dartString)} + ${dartGroup(g)}.toString());`),
          '}',
        ],
      };
    }
    const items = parseJavaScriptReplacement(c.replacement, c.parsed.groups, c.replacementEscapes);
    const mapped = items.some((i) => i.kind === 'group' || i.kind === 'match' || i.kind === 'before' || i.kind === 'after');
    const dartText = (text: string) => quotedWithEscapes(text, "'").slice(1, -1).replace(/\$/g, '\\$');
    let template = '';
    for (const item of items) {
      if (item.kind === 'text' || item.kind === 'escape' || item.kind === 'literal-ref') template += dartText(item.value);
      else if (item.kind === 'dollar') template += '\\$';
      else if (item.kind === 'group') template += `\${m[${item.group.number}] ?? ''}`;
      else if (item.kind === 'match') template += '${m[0]}';
      else if (item.kind === 'before') template += '${text.substring(0, m.start)}';
      else if (item.kind === 'after') template += '${text.substring(m.end)}';
    }
    const method = mapped ? (c.global ? 'replaceAllMapped' : 'replaceFirstMapped') : c.global ? 'replaceAll' : 'replaceFirst';
    const line = mapped ? `final result = text.${method}(re, (m) => '${template}');` : `final result = text.${method}(re, '${template}');`;
    return { imports: [], body: [first, line] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    const helpers = detailLines(details, replace, {
      search: () => ['', 'RegExpMatch? firstMatch(String text) {', ...indent(body.slice(0, -1), 2), '  return re.firstMatch(text);', '}'],
      replaced: (lines) => ['', 'String replaced(String text) {', ...indent(lines, 2), '  return result;', '}'],
      test: () => [],
    });
    const tests = detailLines(details, undefined, {
      search: () => [],
      replaced: () => [],
      test: (one) => [
        `  test('string ${one.place} in detail', () {`,
        ...caseChecks(one, {
          read: [`    final match = firstMatch(${str(one.text)});`, '    expect(match, isNotNull);'],
          found: (text) => `    expect(match?[0], ${str(text)});`,
          group: (group, expected) => `    expect(${group.name === undefined ? `match?[${group.number}]` : `match?.namedGroup(${groupRef(group, str, singleQuotedName)})`}, ${str(expected)});`,
          replaced: (expected) => `    expect(replaced(${str(one.text)}), ${str(expected)});`,
        }),
        '  });',
      ],
    });
    return testFile(body, match, noMatch, {
      opening: [...imports, "import 'package:test/test.dart';", '', 'bool matches(String text) {'],
      depth: 2,
      answer: ['  return matched;', '}', ...helpers, '', 'void main() {'],
      test: (expected, texts) => [
        `  for (final text in [${texts.map(str).join(', ')}]) {`,
        expected ? "    test('matches $text', () => expect(matches(text), isTrue));" : "    test('does not match $text', () => expect(matches(text), isFalse));",
        '  }',
      ],
      none: [`  // ${noTestsText}`],
      details: tests,
      closing: ['}'],
    });
  },
};

function pythonString(text: string): string {
  const oddBackslashes = (/\\+$/.exec(text)?.[0].length ?? 0) % 2 === 1;
  if (!hasControl(text) && !oddBackslashes) {
    if (!text.includes("'")) return `r'${text}'`;
    if (!text.includes('"')) return `r"${text}"`;
  }
  return quotedWithEscapes(text, "'");
}

const pythonWriter: LanguageWriter = {
  str: pythonString,
  generate(operation, c) {
    const options = optionsOf(c.flags, { i: 're.IGNORECASE', m: 're.MULTILINE', s: 're.DOTALL', x: 're.VERBOSE', a: 're.ASCII' });
    const first = `pattern = re.compile(${pythonString(c.pattern)}${options.length > 0 ? ', ' + options.join(' | ') : ''})`;
    const imports = ['import re'];
    if (operation === 'test') return { imports, body: [first, 'matched = pattern.search(text) is not None'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          'for match in pattern.finditer(text):',
          '    print(f"{match.group(0)} at {match.start()}")',
          ...c.groups.map((g) => `    print(${groupHeading(g, pythonString)}, match.group(${groupRef(g, pythonString, singleQuotedName)}), sep='')`),
        ],
      };
    }
    return { imports, body: [first, `result = pattern.sub(${pythonString(c.replacement)}, text${c.global ? '' : ', count=1'})`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    const all = importsWith(imports, replace);
    return testFile(body, match, noMatch, {
      opening: [...all, ...(all.length > 0 ? [''] : []), 'import pytest', '', '', 'def matches(text):'],
      depth: 4,
      answer: ['    return matched'],
      test: (expected, texts) => [
        '',
        '',
        `@pytest.mark.parametrize('text', [${texts.map(str).join(', ')}])`,
        expected ? 'def test_matches(text):' : 'def test_does_not_match(text):',
        expected ? '    assert matches(text)' : '    assert not matches(text)',
      ],
      none: ['', '', `# ${noTestsText}`],
      details: detailLines(details, replace, {
        search: () => ['', '', 'def first_match(text):', ...indent(body.slice(0, -1), 4), '    return pattern.search(text)'],
        replaced: (lines) => ['', '', 'def replaced(text):', ...indent(lines, 4), '    return result'],
        test: (one) => [
          '',
          '',
          `def test_string_${one.place}_in_detail():`,
          ...caseChecks(one, {
            read: [`    match = first_match(${str(one.text)})`, '    assert match is not None'],
            found: (text) => `    assert match.group(0) == ${str(text)}`,
            group: (group, expected) => `    assert match.group(${groupRef(group, str, singleQuotedName)}) == ${str(expected)}`,
            replaced: (expected) => `    assert replaced(${str(one.text)}) == ${str(expected)}`,
          }),
        ],
      }),
      closing: [],
    });
  },
};

// ---- PHP ----

const phpNames: Readonly<Record<string, string>> = {
  '\n': '\\n', '\r': '\\r', '\t': '\\t', '\v': '\\v', '\f': '\\f', '\x1b': '\\e', '\\': '\\\\', '"': '\\"', $: '\\$',
};

/** A PHP double-quoted string. */
export function phpDoubleQuoted(text: string): string {
  return '"' + escapeWith(text, { names: phpNames, control: (c) => '\\x' + hexCode(c, 2) }) + '"';
}

const phpString = (text: string): string => (hasControl(text) ? phpDoubleQuoted(text) : singleQuoted(text));

const shorthandSets: Readonly<Record<string, string>> = { d: '0-9', w: '0-9A-Za-z_', s: '\\t\\n\\x0B\\f\\r ' };

/** `\d`, `\w` and `\s` written as ASCII sets; what can't be (`\b`, POSIX classes, …) makes `rest` true. */
export function asciiShorthands(pattern: string, root: PatternNode): { pattern: string; rest: boolean } {
  const edits: { start: number; end: number; text: string }[] = [];
  let rest = false;
  const visitClass = (node: ClassNode): void => {
    for (const item of node.items) {
      if (item.type === 'shorthand' && /^[dwsDWS]$/.test(item.letter) && item.arg === undefined) {
        if (item.letter === item.letter.toLowerCase()) edits.push({ start: item.start, end: item.end, text: shorthandSets[item.letter] });
        else rest = true;
      } else if (item.type === 'posix') rest = true;
      else if (item.type === 'class') visitClass(item);
    }
  };
  const visit = (node: PatternNode): void => {
    switch (node.type) {
      case 'sequence':
        node.items.forEach(visit);
        break;
      case 'alternation':
        node.alternatives.forEach(visit);
        break;
      case 'quantified':
        visit(node.target);
        break;
      case 'group':
        if (node.condition?.assertion) visit(node.condition.assertion);
        visit(node.body);
        break;
      case 'class':
        visitClass(node);
        break;
      case 'shorthand':
        if (/^[dwsDWS]$/.test(node.letter)) {
          const set = shorthandSets[node.letter.toLowerCase()];
          edits.push({ start: node.start, end: node.end, text: node.letter === node.letter.toLowerCase() ? `[${set}]` : `[^${set}]` });
        }
        break;
      case 'anchor':
        if (node.kind === 'boundary' || node.kind === 'nonBoundary') rest = true;
        break;
      default:
    }
  };
  visit(root);
  return { pattern: applyEdits(pattern, edits), rest };
}

const phpDelimiters = ['/', '#', '~', '%', '!', '@', ';'];

function phpPatternLiteral(pattern: string, modifiers: string): string {
  const delimiter = phpDelimiters.find((d) => !pattern.includes(d));
  const literal = delimiter ? delimiter + pattern + delimiter + modifiers : '/' + escapeUnescaped(pattern, '/') + '/' + modifiers;
  return phpString(literal);
}

function phpPatternLine(c: GeneratorContext): string {
  const modifiers = [...new Set(c.flags.replace(/[^imsxnUJ]/g, ''))].join('') + 'u';
  if (c.flags.includes('n')) c.notes.push('The n modifier needs PHP 8.2 or later.');
  if (!c.flags.includes('u')) {
    const ascii = asciiShorthands(c.pattern, c.parsed.root);
    if (ascii.rest) {
      c.notes.push(
        '(?a) keeps \\b and POSIX classes to ASCII, as without Glimmet’s u flag. PCRE2 has it from 10.43 (PHP 8.4); on an older one the code leaves it out, and those match beyond ASCII too.',
      );
      return `$pattern = (float) PCRE_VERSION >= 10.43 ? ${phpPatternLiteral('(?a)' + ascii.pattern, modifiers)} : ${phpPatternLiteral(ascii.pattern, modifiers)};`;
    }
    return `$pattern = ${phpPatternLiteral(ascii.pattern, modifiers)};`;
  }
  return `$pattern = ${phpPatternLiteral(c.pattern, modifiers)};`;
}

type CaseState = { all: 'upper' | 'lower' | null; next: 'upper' | 'lower' | null };

/** The callback expression of a PHP replacement that preg_replace's template can't say. */
function phpCallbackExpression(items: readonly ReplacementItem[], c: GeneratorContext, offsets: boolean): string {
  const pieces: string[] = [];
  const state: CaseState = { all: null, next: null };
  const caseText = (text: string): string => {
    let t = state.all === 'upper' ? text.toUpperCase() : state.all === 'lower' ? text.toLowerCase() : text;
    if (state.next && t !== '') {
      const first = String.fromCodePoint(t.codePointAt(0)!);
      t = (state.next === 'upper' ? first.toUpperCase() : first.toLowerCase()) + t.slice(first.length);
      state.next = null;
    }
    return t;
  };
  const caseExpression = (expression: string): string => {
    let e = state.all === 'upper' ? `mb_strtoupper(${expression})` : state.all === 'lower' ? `mb_strtolower(${expression})` : expression;
    if (state.next) {
      e = `${state.next === 'upper' ? 'mb_strtoupper' : 'mb_strtolower'}(mb_substr(${e}, 0, 1)) . mb_substr(${e}, 1)`;
      state.next = null;
    }
    return e;
  };
  const literal = (text: string) => {
    const t = caseText(text);
    if (t !== '') pieces.push(phpDoubleQuoted(t));
  };
  const groupKey = (g: { number: number; name?: string }) => groupRef(g, singleQuoted, singleQuotedName);
  for (const item of items) {
    switch (item.kind) {
      case 'text':
      case 'escape':
        literal(item.value);
        break;
      case 'dollar':
        literal('$');
        break;
      case 'group':
        pieces.push(caseExpression(offsets ? `($m[${groupKey(item.group)}][0] ?? '')` : `($m[${groupKey(item.group)}] ?? '')`));
        break;
      case 'match':
        pieces.push(caseExpression(offsets ? '$m[0][0]' : '$m[0]'));
        break;
      case 'before':
        pieces.push(caseExpression('substr($text, 0, $m[0][1])'));
        break;
      case 'after':
        pieces.push(caseExpression('substr($text, $m[0][1] + strlen($m[0][0]))'));
        break;
      case 'input':
        pieces.push(caseExpression('$text'));
        break;
      case 'highest':
        c.notes.push('PHP has no $+ (the highest group that matched) in replacements, so it is left out here.');
        break;
      case 'mark':
        c.notes.push('PHP has no $*MARK in replacements, so it is left out here.');
        break;
      case 'case':
        if (item.mode === 'upper' || item.mode === 'lower') state.all = item.mode;
        else if (item.mode === 'end') state.all = null;
        else if (item.mode === 'upperNext') state.next = 'upper';
        else if (item.mode === 'lowerNext') state.next = 'lower';
        break;
      case 'conditional': {
        const branch = (text: string) => phpCallbackExpression(parsePcre2Replacement(text, c.parsed.groups, true), c, offsets);
        const test = offsets ? `isset($m[${item.group.number}][0])` : `isset($m[${item.group.number}])`;
        const set = item.set === null ? (offsets ? `$m[${item.group.number}][0]` : `$m[${item.group.number}]`) : branch(item.set);
        pieces.push(caseExpression(`(${test} ? ${set} : ${branch(item.unset)})`));
        break;
      }
      default:
    }
  }
  return pieces.length === 0 ? "''" : pieces.join(' . ');
}

function needsOffsets(items: readonly ReplacementItem[], c: GeneratorContext): boolean {
  return items.some(
    (i) =>
      i.kind === 'before' ||
      i.kind === 'after' ||
      (i.kind === 'conditional' &&
        [i.set ?? '', i.unset].some((t) => needsOffsets(parsePcre2Replacement(t, c.parsed.groups, true), c))),
  );
}

function phpReplaceLine(c: GeneratorContext): string {
  const items = parsePcre2Replacement(c.replacement, c.parsed.groups, c.replacementEscapes);
  const simple = items.every(
    (i) => i.kind === 'text' || i.kind === 'dollar' || i.kind === 'match' || i.kind === 'group' || (i.kind === 'escape' && i.value !== '\\'),
  );
  if (simple) {
    let template = '';
    for (const i of items) {
      if (i.kind === 'group') template += `\${${i.group.number}}`;
      else if (i.kind === 'match') template += '${0}';
      else if (i.kind === 'dollar') template += '\\$';
      else if (i.kind === 'text' || i.kind === 'escape') template += i.value.replace(/\\/g, '\\\\').replace(/\$/g, '\\$');
    }
    return `$result = preg_replace($pattern, ${phpString(template)}, $text${c.global ? '' : ', 1'});`;
  }
  const offsets = needsOffsets(items, c);
  const flags = offsets ? 'PREG_UNMATCHED_AS_NULL | PREG_OFFSET_CAPTURE' : 'PREG_UNMATCHED_AS_NULL';
  const expression = phpCallbackExpression(items, c, offsets);
  return `$result = preg_replace_callback($pattern, fn($m) => ${expression}, $text${c.global ? '' : ', limit: 1'}, flags: ${flags});`;
}

const phpWriter: LanguageWriter = {
  str: singleQuoted,
  generate(operation, c) {
    const first = phpPatternLine(c);
    if (operation === 'test') return { imports: [], body: [first, '$matched = preg_match($pattern, $text) === 1;'] };
    if (operation === 'find') {
      return {
        imports: [],
        body: [
          first,
          'preg_match_all($pattern, $text, $matches, PREG_SET_ORDER | PREG_OFFSET_CAPTURE | PREG_UNMATCHED_AS_NULL);',
          'foreach ($matches as $match) {',
          '    echo "{$match[0][0]} at byte {$match[0][1]}\\n";',
          ...c.groups.map((g) => `    echo ${groupHeading(g, singleQuoted)} . $match[${groupRef(g, singleQuoted, singleQuotedName)}][0] . "\\n";`),
          '}',
        ],
      };
    }
    return { imports: [], body: [first, phpReplaceLine(c)] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: [
        '<?php',
        '',
        ...importsWith(imports, replace),
        'use PHPUnit\\Framework\\Attributes\\DataProvider;',
        'use PHPUnit\\Framework\\TestCase;',
        '',
        'final class PatternTest extends TestCase',
        '{',
        '    private static function matches(string $text): bool',
        '    {',
      ],
      depth: 8,
      answer: ['        return $matched;', '    }'],
      test: (expected, texts) => {
        const name = expected ? 'shouldMatch' : 'shouldNotMatch';
        return [
          '',
          `    public static function ${name}(): array`,
          '    {',
          `        return [${texts.map((s) => `[${str(s)}]`).join(', ')}];`,
          '    }',
          '',
          `    #[DataProvider('${name}')]`,
          `    public function ${expected ? 'testMatches' : 'testDoesNotMatch'}(string $text): void`,
          '    {',
          `        $this->${expected ? 'assertTrue' : 'assertFalse'}(self::matches($text));`,
          '    }',
        ];
      },
      none: ['', `    // ${noTestsText}`],
      details: indent(
        detailLines(details, replace, {
          search: () => [
            '',
            '/** The first match and its groups (null where one took no part), or null. */',
            'private static function firstMatch(string $text): ?array',
            '{',
            ...indent(body.slice(0, -1), 4),
            '    return preg_match($pattern, $text, $match, PREG_UNMATCHED_AS_NULL) === 1 ? $match : null;',
            '}',
          ],
          replaced: (lines) => ['', 'private static function replaced(string $text): ?string', '{', ...indent(lines, 4), '    return $result;', '}'],
          test: (one) => [
            '',
            `public function testString${one.place}InDetail(): void`,
            '{',
            ...caseChecks(one, {
              read: [`    $match = self::firstMatch(${str(one.text)});`, '    $this->assertNotNull($match);'],
              found: (text) => `    $this->assertSame(${str(text)}, $match[0]);`,
              group: (group, expected) => `    $this->assertSame(${str(expected)}, $match[${groupRef(group, str, singleQuotedName)}] ?? null);`,
              replaced: (expected) => `    $this->assertSame(${str(expected)}, self::replaced(${str(one.text)}));`,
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

// ---- Perl ----

/**
 * Perl constructs that run code: the pattern's `(?{…})`, `(??{…})` and `(*{…})`, and, in the code
 * that replaces, the replacement as written between the delimiters, unless it is provably plain.
 */
function perlCodeNotes(c: GeneratorContext, replacing: boolean): void {
  if (/\((?:\?\??|\*)\{/.test(c.pattern)) c.notes.push('The pattern runs Perl code ((?{…}) or (??{…})): read that code before you use it');
  if (replacing && !perlReplacementIsPlain(perlQuoted(c.replacement, '/'))) c.notes.push(perlReplacementNote);
}

/**
 * A pattern or replacement between Perl's quote-like delimiters: unescaped delimiters escaped,
 * and a final lone backslash doubled, since it would escape the closing delimiter and carry
 * the literal on into the lines after it.
 */
function perlQuoted(text: string, delimiter: string): string {
  const out = escapeUnescaped(text, delimiter);
  return (/\\+$/.exec(out)?.[0].length ?? 0) % 2 === 1 ? out + '\\' : out;
}

const perlWriter: LanguageWriter = {
  str: singleQuoted,
  generate(operation, c) {
    perlCodeNotes(c, operation === 'replace');
    const modifiers = [...new Set(c.flags.replace(/[^imsxn]/g, ''))].join('');
    const first = `my $re = qr'${perlQuoted(c.pattern, "'")}'${modifiers};`;
    const imports = ['use utf8;'];
    if (operation === 'test') return { imports, body: [first, 'my $matched = $text =~ $re;'] };
    if (operation === 'find') {
      return {
        imports,
        body: [
          first,
          'while ($text =~ /$re/g) {',
          '    print "$& at $-[0]\\n";',
          ...c.groups.map((g) => `    print ${groupHeading(g, singleQuoted)}, ${g.name === undefined ? '$' + g.number : `$+{${groupRef(g, singleQuoted, (n) => n)}}`} // '', "\\n";`),
          '}',
        ],
      };
    }
    return { imports, body: [first, `my $result = $text =~ s/$re/${perlQuoted(c.replacement, '/')}/${c.global ? 'g' : ''}r;`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: ['use strict;', 'use warnings;', ...importsWith(imports, replace), 'use Test::More;', '', 'sub matches {', '    my ($text) = @_;'],
      depth: 4,
      answer: ['    return $matched;', '}', ''],
      test: (expected, texts) =>
        texts.map((s) => (expected ? `ok(matches(${str(s)}), ${str('matches ' + s)});` : `ok(!matches(${str(s)}), ${str('does not match ' + s)});`)),
      none: [`# ${noTestsText}`],
      details: detailLines(details, replace, {
        search: () => [
          '',
          '# The first match (0) and its groups by number and by name; empty when it doesn’t match.',
          'sub first_match {',
          '    my ($text) = @_;',
          ...indent(body.slice(0, -1), 4),
          '    return {} unless $text =~ $re;',
          '    my %groups = map { ($_ => defined $-[$_] ? substr($text, $-[$_], $+[$_] - $-[$_]) : undef) } 0 .. $#+;',
          '    return { %groups, %+ };',
          '}',
        ],
        replaced: (lines) => ['', 'sub replaced {', '    my ($text) = @_;', ...indent(lines, 4), '    return $result;', '}'],
        test: (one) => {
          const about = (what: string) => str(`${what} of ${one.text}`);
          return [
            '',
            ...(one.found.length + one.groups.length > 0 ? [`my $match_${one.place} = first_match(${str(one.text)});`] : []),
            ...one.found.map((text) => `is($match_${one.place}->{0}, ${str(text)}, ${about('the match')});`),
            ...one.groups.map(({ group, expected }) => `is($match_${one.place}->{${groupRef(group, str, (n) => n)}}, ${str(expected)}, ${about(`group ${group.label}`)});`),
            ...(one.replaced === undefined ? [] : [`is(replaced(${str(one.text)}), ${str(one.replaced)}, ${about('the replacement')});`]),
          ];
        },
      }),
      closing: ['', 'done_testing();'],
    });
  },
};

// ---- Ruby ----

const rubyNames: Readonly<Record<string, string>> = { '\\': '\\\\', '"': '\\"', '#': '\\#', '\n': '\\n', '\r': '\\r', '\t': '\\t' };

function rubyString(text: string): string {
  if (!hasControl(text)) return singleQuoted(text);
  return '"' + escapeWith(text, { names: rubyNames, control: (c) => '\\u{' + hexCode(c) + '}' }) + '"';
}

const rubyWriter: LanguageWriter = {
  str: rubyString,
  generate(operation, c) {
    const options = optionsOf(c.flags, { i: 'Regexp::IGNORECASE', x: 'Regexp::EXTENDED', m: 'Regexp::MULTILINE' });
    const first = `regex = Regexp.new(${rubyString(c.pattern)}${options.length > 0 ? ', ' + options.join(' | ') : ''})`;
    if (operation === 'test') return { imports: [], body: [first, 'matched = regex.match?(text)'] };
    if (operation === 'find') {
      return {
        imports: [],
        body: [
          first,
          'text.scan(regex) do',
          '  m = Regexp.last_match',
          '  puts "#{m[0]} at #{m.begin(0)}"',
          ...c.groups.map((g) => `  puts ${groupHeading(g, rubyString)} + m[${groupRef(g, rubyString, (n) => ':' + n)}].to_s`),
          'end',
        ],
      };
    }
    // The workbench hands Ruby the replacement with its escapes decoded when the switch is on.
    const replacement = c.replacementEscapes ? decodeReplacementEscapes(c.replacement) : c.replacement;
    return { imports: [], body: [first, `result = text.${c.global ? 'gsub' : 'sub'}(regex, ${rubyString(replacement)})`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ imports, body, match, noMatch, str, details, replace }) {
    return testFile(body, match, noMatch, {
      opening: [...importsWith(imports, replace), "require 'minitest/autorun'", '', 'class PatternTest < Minitest::Test', '  def matches(text)'],
      depth: 4,
      answer: ['    matched', '  end'],
      test: (expected, texts) => [
        '',
        expected ? '  def test_matches' : '  def test_does_not_match',
        expected
          ? `    [${texts.map(str).join(', ')}].each { |text| assert matches(text), "should match #{text.inspect}" }`
          : `    [${texts.map(str).join(', ')}].each { |text| refute matches(text), "should not match #{text.inspect}" }`,
        '  end',
      ],
      none: ['', `  # ${noTestsText}`],
      details: detailLines(details, replace, {
        search: () => ['', '  def first_match(text)', ...indent(body.slice(0, -1), 4), '    regex.match(text)', '  end'],
        replaced: (lines) => ['', '  def replaced(text)', ...indent(lines, 4), '    result', '  end'],
        test: (one) => [
          '',
          `  def test_string_${one.place}_in_detail`,
          ...caseChecks(one, {
            read: [`    match = first_match(${str(one.text)})`, '    refute_nil match'],
            found: (text) => `    assert_equal ${str(text)}, match[0]`,
            group: (group, expected) => `    assert_equal ${str(expected)}, match[${groupRef(group, str, (n) => ':' + n)}]`,
            replaced: (expected) => `    assert_equal ${str(expected)}, replaced(${str(one.text)})`,
          }),
          '  end',
        ],
      }),
      closing: ['end'],
    });
  },
};

export const dynamicWriters: Readonly<Record<string, LanguageWriter>> = {
  javascript: javaScriptWriter(false),
  typescript: javaScriptWriter(true),
  dart: dartWriter,
  python: pythonWriter,
  php: phpWriter,
  perl: perlWriter,
  ruby: rubyWriter,
};
