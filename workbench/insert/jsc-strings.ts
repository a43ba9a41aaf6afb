// Run in `jsc`: generated JavaScript string literals read by the pasted-code reader and by the
// language itself; prints the literals where the two disagree.
import { jsLiterals, readJsLiteral } from './string-literals';

declare const print: (text: string) => void;

const disagree: string[] = [];
for (const literal of jsLiterals(400, 5)) {
  let own: unknown;
  try {
    own = (0, eval)(literal);
  } catch {
    continue;
  }
  if (readJsLiteral(literal) !== own) disagree.push(literal);
}
print(JSON.stringify(disagree));
