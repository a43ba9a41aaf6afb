// Run in the web view's JavaScript engine by the colouring test: colours one sample per language
// and prints, as one JSON line, how many coloured tokens each got (-1 for a failure).
import { generateCode } from '../../workbench/code/generate';
import { highlightCode } from '../../workbench/code/highlight';
import { codeLanguages } from '../../workbench/code/tables';

declare const print: (line: string) => void;

void (async () => {
  const tokens: Record<string, number> = {};
  for (const language of codeLanguages) {
    const code = generateCode(language.id, 'find', { pattern: '(?<year>\\d{4})-(\\d+)', flags: 'g', replacement: '', replacementEscapes: false }).code;
    const html = await highlightCode(code, language.id);
    tokens[language.id] = html === null ? -1 : (html.match(/--shiki-dark:/g) ?? []).length;
  }
  print(JSON.stringify(tokens));
})();
