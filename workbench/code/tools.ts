// The generators of the shell (grep and sed), Lua, Vim script and Emacs Lisp.

import { emacsHasUpperCase } from '../../emulated/emacs-star';
import { decodeReplacementEscapes } from '../../flavors/replacement-escapes';
import type { GeneratorContext, LanguageWriter } from './tables';
import { noTestsText } from './tables';
import { backslashNames, cQuoted, detailLines, escapeWith, groupHeading, hasControl, hexCode, indent, testBlocks, type EscapeTable } from './literals';

// ---- Shell ----

const shellString = (text: string): string => "'" + text.replace(/'/g, "'\\''") + "'";

const sedDelimiters = ['/', '|', '#', ',', '@', '%', '!', '~'];

/**
 * A pattern or replacement inside the sed command: line feeds as `\n` (a raw one would end the
 * command) and, with `/` as the delimiter, unescaped slashes escaped, so that nothing of the text
 * is read as further sed commands.
 */
function sedPart(text: string, delimiter: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '\\' && i + 1 < text.length) {
      const next = text[++i];
      out += next === '\n' ? '\\n' : '\\' + next;
    } else if (c === '\n') out += '\\n';
    else if (c === delimiter) out += '\\' + c;
    else out += c;
  }
  return out;
}

const shellWriter: LanguageWriter = {
  str: shellString,
  generate(operation, c) {
    c.notes.push('grep and sed read the text line by line: a pattern doesn’t match across a line break');
    const E = c.flavor === 'posix-bre' ? '' : 'E';
    const I = c.flags.includes('i') ? 'i' : '';
    // A pattern that begins with "-" would be read as options.
    const P = (c.pattern.startsWith('-') ? '-e ' : '') + shellString(c.pattern);
    if (operation === 'test') return { imports: [], body: [`if printf '%s\\n' "$text" | grep -q${E}${I} ${P}; then echo "matched"; fi`] };
    if (operation === 'find') {
      if (c.groups.length > 0) c.notes.push('grep -o prints whole matches only, not groups');
      // grep -m 1 stops after the first matching line, which may hold several matches.
      return { imports: [], body: [`printf '%s\\n' "$text" | grep -o${E}${I} ${P}${c.global ? '' : ' | head -n 1'}`] };
    }
    const delimiter = sedDelimiters.find((d) => !c.pattern.includes(d) && !c.replacement.includes(d)) ?? '/';
    if (c.flags.includes('i')) c.notes.push('sed’s I flag, for ignoring case, is GNU sed’s; macOS’s sed has none');
    const command = `s${delimiter}${sedPart(c.pattern, delimiter)}${delimiter}${sedPart(c.replacement, delimiter)}${delimiter}${c.global ? 'g' : ''}${I ? 'I' : ''}`;
    return { imports: [], body: [`result=$(printf '%s\\n' "$text" | sed${E ? ' -E' : ''} ${shellString(command)})`] };
  },
  checks: { found: 'grep doesn’t say where its first match is', groups: 'grep and sed print no groups', replaced: true },
  template({ body, match, noMatch, str, details, replace }) {
    const test = body.find((line) => line.startsWith('if '));
    const cmd = test ? test.slice(3).replace(/; then echo "matched"; fi$/, '') : 'false';
    const helpers = detailLines(details, replace, {
      search: () => [],
      replaced: (lines) => ['replaced() {', '  text=$1', ...indent(lines, 2), '  printf \'%s\' "$result"', '}', ''],
      test: () => [],
    });
    const tests = detailLines(details, undefined, {
      search: () => [],
      replaced: () => [],
      test: (one) =>
        one.replaced === undefined
          ? []
          : [`[ "$(replaced ${str(one.text)})" = ${str(one.replaced)} ] || { echo ${str(`should replace ${one.text} as ${one.replaced}`)}; failed=1; }`],
    });
    return [
      '#!/bin/sh',
      '# Exits 1 if a case fails.',
      'matches() {',
      '  text=$1',
      `  ${cmd}`,
      '}',
      '',
      ...helpers,
      'failed=0',
      ...testBlocks(match, noMatch, {
        match: [`for text in ${match.map(str).join(' ')}; do`, '  matches "$text" || { echo "should match: $text"; failed=1; }', 'done'],
        noMatch: [`for text in ${noMatch.map(str).join(' ')}; do`, '  if matches "$text"; then echo "should not match: $text"; failed=1; fi', 'done'],
        none: [`# ${noTestsText}`],
      }),
      ...tests,
      'exit $failed',
    ];
  },
};

// ---- Lua ----

/**
 * The Lua literal: a long bracket when the text reads back unchanged from one (a long bracket
 * drops a first line break and turns a carriage return into a line feed), else a quoted string
 * whose decimal escapes always take three digits, so that a digit after one is not read into it.
 */
export function luaString(text: string): string {
  if (!/[\0-\x08\x0b-\x1f\x7f\r]/.test(text) && !text.startsWith('\n')) {
    let signs = '';
    while (text.includes(']' + signs + ']') || text.endsWith(']' + signs)) signs += '=';
    return `[${signs}[${text}]${signs}]`;
  }
  return '"' + escapeWith(text, luaEscapes) + '"';
}

const luaEscapes: EscapeTable = { names: backslashNames('"'), control: (c) => '\\' + String(c.charCodeAt(0)).padStart(3, '0') };

const luaWriter: LanguageWriter = {
  str: luaString,
  generate(operation, c) {
    const first = `local pattern = ${luaString(c.pattern)}`;
    if (operation === 'test') return { imports: [], body: [first, 'local matched = string.find(text, pattern) ~= nil'] };
    if (operation === 'find') {
      if (c.global) c.notes.push('string.gmatch finds them all too, but gives no positions: this steps string.find along instead');
      // A pattern anchored with ^ is tried once, at the start, as string.gsub does.
      const once = !c.global || c.pattern.startsWith('^');
      return {
        imports: [],
        body: [
          first,
          'local init, last = 1, nil',
          'while init <= #text + 1 do',
          '  local found = { string.find(text, pattern, init) }',
          '  if not found[1] then break end',
          '  local s, e = found[1], found[2]',
          '  if e == last then',
          '    -- An empty match where the last one ended is passed over, as string.gsub does.',
          '    init = s + 1',
          '  else',
          '    print(text:sub(s, e) .. " at " .. (s - 1))',
          ...(c.parsed.groups.length > 0 ? ['    for i = 3, #found do print("  " .. (i - 2) .. ": " .. tostring(found[i])) end'] : []),
          '    last = e',
          '    init = e >= s and e + 1 or s + 1',
          ...(once ? ['    break'] : []),
          '  end',
          'end',
        ],
      };
    }
    // The workbench reads the replacement's escapes before Lua sees it when the switch is on.
    const replacement = c.replacementEscapes ? decodeReplacementEscapes(c.replacement) : c.replacement;
    return { imports: [], body: [first, `local result = (string.gsub(text, pattern, ${luaString(replacement)}${c.global ? '' : ', 1'}))`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ body, match, noMatch, str, details, replace }) {
    const helpers = detailLines(details, replace, {
      search: () => [
        '-- The first match (at 0) and its captures, or nil.',
        'local function first_match(text)',
        ...indent(body.slice(0, -1), 2),
        '  local found = { string.find(text, pattern) }',
        '  if not found[1] then return nil end',
        '  return { [0] = text:sub(found[1], found[2]), table.unpack(found, 3) }',
        'end',
        '',
      ],
      replaced: (lines) => ['local function replaced(text)', ...indent(lines, 2), '  return result', 'end', ''],
      test: () => [],
    });
    const tests = detailLines(details, undefined, {
      search: () => [],
      replaced: () => [],
      test: (one) => {
        const is = (got: string, expected: string, what: string) => `assert(${got} == ${str(expected)}, ${str(`${what} of ${one.text}`)})`;
        return [
          ...(one.found.length + one.groups.length > 0 ? ['do', `  local match = assert(first_match(${str(one.text)}), ${str(`should match ${one.text}`)})`] : []),
          ...one.found.map((text) => '  ' + is('match[0]', text, 'the match')),
          ...one.groups.map(({ group, expected }) => '  ' + is(`match[${group.number}]`, expected, `group ${group.label}`)),
          ...(one.found.length + one.groups.length > 0 ? ['end'] : []),
          ...(one.replaced === undefined ? [] : [is(`replaced(${str(one.text)})`, one.replaced, 'the replacement')]),
        ];
      },
    });
    return [
      '-- Plain asserts, no framework.',
      'local function matches(text)',
      ...indent(body, 2),
      '  return matched',
      'end',
      '',
      ...helpers,
      ...testBlocks(match, noMatch, {
        match: [`for _, text in ipairs({ ${match.map(str).join(', ')} }) do`, "  assert(matches(text), 'should match ' .. text)", 'end'],
        noMatch: [`for _, text in ipairs({ ${noMatch.map(str).join(', ')} }) do`, "  assert(not matches(text), 'should not match ' .. text)", 'end'],
        none: [`-- ${noTestsText}`],
      }),
      ...tests,
    ];
  },
};

// ---- Vim script ----

const vimEscapes: EscapeTable = { names: backslashNames('"'), control: (c) => '\\x' + hexCode(c, 2) };

export function vimString(text: string): string {
  if (!hasControl(text)) return "'" + text.replace(/'/g, "''") + "'";
  return '"' + escapeWith(text, vimEscapes) + '"';
}

/** Every slash after an even number of backslashes escaped. */
function escapeSlashes(text: string): string {
  return text.replace(/(\\*)\//g, (all, slashes: string) => (slashes.length % 2 === 0 ? slashes + '\\/' : all));
}

/**
 * The Vim script expression that escapes every slash of the variable `name` that follows an even
 * number of backslashes, as `escapeSlashes` does. Vim's escape() would also escape a slash that is
 * escaped already, leaving its backslash escaped and the slash free to end the :s command early,
 * so that the rest of the text would be read as flags and further commands.
 */
function vimSlashesEscaped(name: string): string {
  return String.raw`substitute(${name}, '\\\@<!\(\\\\\)*\zs/', '\\/', 'g')`;
}

function vimPattern(c: GeneratorContext): string {
  if (!c.flags.includes('i')) return c.pattern;
  const engine = /^\\%#=[012]/.exec(c.pattern)?.[0] ?? '';
  return engine + '\\c' + c.pattern.slice(engine.length);
}

const vimWriter: LanguageWriter = {
  str: vimString,
  generate(operation, c) {
    const pattern = vimPattern(c);
    const first = `let pattern = ${vimString(pattern)}`;
    if (operation === 'test') return { imports: [], body: [first, "let matched = search(pattern, 'nw') > 0"] };
    if (operation === 'find') {
      const n = c.parsed.groups.length;
      return {
        imports: [],
        body: [
          first,
          '" Each match: its line, its column, and its text (within its first line)',
          'call cursor(1, 1)',
          "let flags = 'cW'",
          'while search(pattern, flags) > 0',
          "  let [lnum, col] = [line('.'), col('.')]",
          "  echo lnum .. ':' .. col .. ' ' .. matchstr(getline(lnum), pattern, col - 1)",
          ...(n > 0
            ? [
                '  " Its groups (those within its first line)',
                '  let groups = matchlist(getline(lnum), pattern, col - 1)',
                `  for i in range(1, ${n})`,
                "    echo '  ' .. i .. ': ' .. get(groups, i, '')",
                '  endfor',
              ]
            : []),
          ...(c.global
            ? ["  let flags = 'W'"]
            : ['  " Without g, as :s: the first match in each line', "  if lnum == line('$') | break | endif", '  call cursor(lnum + 1, 1)', "  let flags = 'cW'"]),
          'endwhile',
        ],
      };
    }
    if (c.replacement.startsWith('\\=')) c.notes.push('A replacement that begins with \\= is a Vim expression, run for each match: read it before you use it');
    const g = c.global ? 'g' : '';
    if (hasControl(pattern) || hasControl(c.replacement)) {
      return {
        imports: [],
        body: [
          first,
          `let replacement = ${vimString(c.replacement)}`,
          `execute '%s/' .. ${vimSlashesEscaped('pattern')} .. '/' .. ${vimSlashesEscaped('replacement')} .. '/${g}e'`,
        ],
      };
    }
    return { imports: [], body: ['" Every line; e: no error when nothing matches', `%s/${escapeSlashes(pattern)}/${escapeSlashes(c.replacement)}/${g}e`] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ body, match, noMatch, str, details, replace }) {
    const lines = body.map((line) => (line.startsWith('let matched =') ? 'let matched = match(a:text, pattern) >= 0' : line));
    const patternLines = body.filter((line) => !line.startsWith('let matched ='));
    const helpers = detailLines(details, replace, {
      search: () => [
        '" The first match and its groups, or [] without one.',
        'function! s:FirstMatch(text) abort',
        ...indent(patternLines, 2),
        '  return matchlist(a:text, pattern)',
        'endfunction',
        '',
      ],
      // :s works on the buffer's lines; substitute() makes the same replacement in a string.
      replaced: () => [
        'function! s:Replaced(text) abort',
        ...indent(patternLines, 2),
        `  return substitute(a:text, pattern, ${str(replace?.replacement ?? '')}, '${replace?.global ? 'g' : ''}')`,
        'endfunction',
        '',
      ],
      test: () => [],
    });
    const tests = detailLines(details, undefined, {
      search: () => [],
      replaced: () => [],
      test: (one) => {
        const is = (got: string, expected: string, what: string) => `  call assert_equal(${str(expected)}, ${got}, ${str(`${what} of ${one.text}`)})`;
        return [
          ...(one.found.length + one.groups.length > 0 ? [`  let match = s:FirstMatch(${str(one.text)})`] : []),
          ...one.found.map((text) => is(`get(match, 0, v:null)`, text, 'the match')),
          ...one.groups.map(({ group, expected }) => is(`get(match, ${group.number}, v:null)`, expected, `group ${group.label}`)),
          ...(one.replaced === undefined ? [] : [is(`s:Replaced(${str(one.text)})`, one.replaced, 'the replacement')]),
        ];
      },
    });
    return [
      '" Vim\'s own test way: :call Test_pattern(), then see v:errors.',
      'function! s:Matches(text) abort',
      ...indent(lines, 2),
      '  return matched',
      'endfunction',
      '',
      ...helpers,
      'function! Test_pattern() abort',
      ...testBlocks(match, noMatch, {
        match: [`  for text in [${match.map(str).join(', ')}]`, "    call assert_true(s:Matches(text), 'should match ' . text)", '  endfor'],
        noMatch: [`  for text in [${noMatch.map(str).join(', ')}]`, "    call assert_false(s:Matches(text), 'should not match ' . text)", '  endfor'],
        none: [`  " ${noTestsText}`],
      }),
      ...tests,
      'endfunction',
    ];
  },
};

// ---- Emacs Lisp ----

const elispNames: Readonly<Record<string, string>> = { '\n': '\\n', '\t': '\\t', '\r': '\\r', '\\': '\\\\', '"': '\\"' };
const elispString = (text: string): string => cQuoted(text, elispNames, false);

/**
 * The search loop of Emacs's replace commands, which the workbench follows: after a match, the
 * next search starts a character past its end, unless a longer match starts right at that end.
 * `each` runs with the match data set and must leave point at the end of what it wrote; the loop
 * closes with `closers` more parentheses.
 */
function elispWalk(P: string, each: string[], closers: number): string[] {
  return [
    ';; Each match as Emacs’s replace commands find them: after a match, the search goes on a',
    ';; character further, unless a longer match starts right where it ended.',
    "(let ((c (point)) (next 'any))",
    '  (while (and (< c (point-max))',
    "              (or (eq next 'looked)",
    "                  (let ((from (if (eq next 'any) c (1+ c))))",
    '                    (and (< from (point-max))',
    `                         (progn (goto-char from) (re-search-forward ${P} nil t))))))`,
    '    (let ((empty (= (match-beginning 0) (match-end 0))))',
    ...each,
    "      (setq c (point) next 'none)",
    `      (when (and (not empty) (looking-at ${P}) (> (match-end 0) c))`,
    "        (setq next 'looked)))))" + ')'.repeat(closers),
  ];
}

const elispWriter: LanguageWriter = {
  str: elispString,
  generate(operation, c) {
    const cf = c.flags.includes('i') && !emacsHasUpperCase(c.pattern) ? 't' : 'nil';
    const P = elispString(c.pattern);
    const buffer = ['(with-temp-buffer', '  (insert text)', '  (goto-char (point-min))', `  (let ((case-fold-search ${cf}))`];
    if (operation === 'test') return { imports: [], body: ['(setq matched', ...indent(buffer, 2), `      (re-search-forward ${P} nil t))))`] };
    if (operation === 'find') {
      const each = [
        '      (princ (format "%s at %d\\n" (match-string 0) (1- (match-beginning 0))))',
        ...c.groups.map((g) => `      (princ (format "%s%s\\n" ${groupHeading(g, elispString)} (or (match-string ${g.number}) "")))`),
        '      (goto-char (match-end 0))',
      ];
      return { imports: [], body: [...buffer, ...indent(elispWalk(P, each, 2), 4)] };
    }
    const R = elispString(c.replacement);
    if (!c.global) {
      return {
        imports: [],
        body: [
          '(setq result',
          ...indent(buffer, 2),
          `      (when (and (< (point) (point-max)) (re-search-forward ${P} nil t))`,
          `        (replace-match ${R} (not case-fold-search))))`,
          '    (buffer-string)))',
        ],
      };
    }
    const each = [`      (replace-match ${R} (not case-fold-search))`];
    return { imports: [], body: ['(setq result', ...indent(buffer, 2), ...indent(elispWalk(P, each, 0), 6), '      (buffer-string))))'] };
  },
  checks: { found: true, groups: true, replaced: true },
  template({ body, match, noMatch, str, details, replace }) {
    // The test's body is (setq matched (with-temp-buffer … (re-search-forward P nil t)))), and the
    // first match is read where it searches.
    const search = /^\s*(\(re-search-forward .* nil t\))\)\)\)$/.exec(body.at(-1) ?? '');
    const helpers = detailLines(details, replace, {
      search: () => [
        '',
        '(defun pattern-first-match (text)',
        '  "The first match of TEXT and its groups, nil where one took no part; nil without a match."',
        ...indent(body.slice(1, -1).map((line) => line.slice(2)), 2),
        `      (when ${search?.[1] ?? 'nil'}`,
        '        (let (groups)',
        '          (dotimes (i (/ (length (match-data)) 2))',
        '            (push (match-string-no-properties i) groups))',
        '          (nreverse groups))))))',
      ],
      replaced: (lines) => ['', '(defun pattern-replaced (text)', '  (let (result)', ...indent(lines, 4), '    result))'],
      test: () => [],
    });
    const tests = detailLines(details, undefined, {
      search: () => [],
      replaced: () => [],
      test: (one) => {
        const searching = one.found.length + one.groups.length > 0;
        const checks = [
          ...one.found.map((text) => `(should (equal (nth 0 match) ${str(text)}))`),
          ...one.groups.map(({ group, expected }) => `(should (equal (nth ${group.number} match) ${str(expected)}))`),
        ];
        const replacing = one.replaced === undefined ? [] : [`(should (equal (pattern-replaced ${str(one.text)}) ${str(one.replaced)}))`];
        const inner = searching ? [`(let ((match (pattern-first-match ${str(one.text)})))`, '  (should match)', ...indent(checks, 2)] : [];
        if (inner.length > 0) inner[inner.length - 1] += ')';
        const all = [...inner, ...replacing];
        all[all.length - 1] += ')';
        return ['', `(ert-deftest pattern-string-${one.place}-in-detail ()`, ...indent(all, 2)];
      },
    });
    return [
      "(require 'ert)",
      '',
      '(defun pattern-matches (text)',
      '  (let (matched)',
      ...indent(body, 4),
      '    matched))',
      ...helpers,
      ...testBlocks(match, noMatch, {
        match: ['', '(ert-deftest pattern-matches ()', `  (dolist (text (list ${match.map(str).join(' ')}))`, '    (should (pattern-matches text))))'],
        noMatch: ['', '(ert-deftest pattern-does-not-match ()', `  (dolist (text (list ${noMatch.map(str).join(' ')}))`, '    (should-not (pattern-matches text))))'],
        none: ['', `;; ${noTestsText}`],
      }),
      ...tests,
    ];
  },
};

export const toolWriters: Readonly<Record<string, LanguageWriter>> = {
  shell: shellWriter,
  lua: luaWriter,
  vim: vimWriter,
  elisp: elispWriter,
};
