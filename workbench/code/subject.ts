// The text the generated code searches: each language's own way of defining the variable `text`
// that the test, find and replace code reads, so that the code shown runs as it stands. Its value
// is the workbench's test text, cut where it would make the code too long to read.

import { indent } from './literals';
import { grouped } from '../../files/grouped';

/** The most of the test text the code carries, in UTF-16 units. */
export const subjectLimit = 2_000;

/** The note when the test text is longer than the code carries. */
export const subjectCutNote = `The text in the code is the test text’s first ${grouped(subjectLimit)} characters`;

/** The test text as the code carries it, and whether it was cut (never inside a surrogate pair). */
export function subjectText(text: string): { text: string; cut: boolean } {
  if (text.length <= subjectLimit) return { text, cut: false };
  const end = /[\ud800-\udbff]/.test(text[subjectLimit - 1]) ? subjectLimit - 1 : subjectLimit;
  return { text: text.slice(0, end), cut: true };
}

type Definition = (literal: string, body: readonly string[]) => string[];

/** A definition written as lines before the code. */
const before =
  (...lines: ((literal: string) => string)[]): Definition =>
  (literal, body) => [...lines.map((line) => line(literal)), ...body];

/** Per language: the code with `text` defined from the text's literal (written by the language's `str`). */
const definitions: Readonly<Record<string, Definition>> = {
  javascript: before((t) => `const text = ${t}`),
  typescript: before((t) => `const text: string = ${t}`),
  dart: before((t) => `final text = ${t};`),
  python: before((t) => `text = ${t}`),
  php: before((t) => `$text = ${t};`),
  perl: before((t) => `my $text = ${t};`),
  ruby: before((t) => `text = ${t}`),
  java: before((t) => `String text = ${t};`),
  kotlin: before((t) => `val text = ${t}`),
  csharp: before((t) => `var text = ${t};`),
  fsharp: before((t) => `let text = ${t}`),
  vb: before((t) => `Dim text As String = ${t}`),
  powershell: before((t) => `$text = ${t}`),
  go: before((t) => `text := ${t}`),
  rust: before((t) => `let text = ${t};`),
  swift: before((t) => `let text = ${t}`),
  // A wide regex searches a wide string.
  cpp: (t, body) => [
    body.some((line) => line.startsWith('std::wregex')) ? `const std::wstring text = L${t};` : `const std::string text = ${t};`,
    ...body,
  ],
  c: before((t) => `const char *text = ${t};`),
  shell: before((t) => `text=${t}`),
  lua: before((t) => `local text = ${t}`),
  // Vim script searches a buffer: the text goes into a new one, leaving the user's own alone.
  vim: before(
    () => '" The text, in a new window’s empty buffer',
    () => 'new',
    (t) => `call setline(1, split(${t}, "\\n", 1))`,
  ),
  // Emacs Lisp binds it around the code.
  elisp: (t, body) => (body.length === 0 ? [`(let ((text ${t})))`] : [`(let ((text ${t}))`, ...indent(body.slice(0, -1), 2), '  ' + body[body.length - 1] + ')']),
  vba: before(
    () => 'Dim text As String',
    (t) => `text = ${t}`,
  ),
  vbscript: before(
    () => 'Dim text',
    (t) => `text = ${t}`,
  ),
};

/** The lines of `body` in `languageId`, after (or, in Emacs Lisp, inside) the definition of `text` from `literal`. */
export function withSubject(languageId: string, literal: string, body: readonly string[]): string[] {
  return definitions[languageId](literal, body);
}
