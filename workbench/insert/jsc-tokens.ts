// Run in `jsc`: every token of the JavaScript menu and the literal of every character, compiled by
// JavaScriptCore; prints the tokens refused and the literals that do not find exactly themselves.
import { literalSamples, literalSubject } from './literal-samples';
import { tokenSamples } from './token-samples';

declare const print: (text: string) => void;

const refused: string[] = [];
for (const sample of tokenSamples('javascript')) {
  try {
    new RegExp(sample.source, sample.flags);
  } catch (error) {
    refused.push(`${sample.label}: ${sample.source} → ${String(error)}`);
  }
}
const wrongLiterals: string[] = [];
for (const sample of literalSamples('javascript', false)) {
  try {
    const m = new RegExp(sample.source).exec(literalSubject);
    if (!m || m.index !== sample.at || m[0] !== sample.character) wrongLiterals.push(JSON.stringify(sample));
  } catch (error) {
    wrongLiterals.push(`${JSON.stringify(sample)} → ${String(error)}`);
  }
}
print(JSON.stringify({ refused, wrongLiterals }));
