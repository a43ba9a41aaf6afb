// Colouring 60 lines of generated code once the colourer and the grammar are loaded.
import { bench, describe } from 'vitest';
import { generateCode } from './generate';
import { highlightCode } from './highlight';

const find = generateCode('go', 'find', { flavor: 'go', pattern: '(\\d+)-(\\w+)', flags: 'g', replacement: '', replacementEscapes: false }).code;
const code = Array.from({ length: 5 }, () => find).join('\n').split('\n').slice(0, 60).join('\n');
const started = performance.now();
await highlightCode(code, 'go');
console.log(`Colouring: the colourer and the Go grammar loaded and coloured in ${(performance.now() - started).toFixed(0)} ms`);

describe(`colouring ${code.split('\n').length} lines`, () => {
  bench('Go, warm', async () => {
    await highlightCode(code, 'go');
  });
});
