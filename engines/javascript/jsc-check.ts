// Runs the JavaScript flavor's edge cases in a bare JavaScript shell (Debian's `jsc`, the engine
// of the program's web view) and prints each case's name and what it picked, as one JSON line.
import { jsEdgeCases } from './edge-cases';
import { runJavaScriptFlavor } from './run';

declare const print: (text: string) => void;

const results = jsEdgeCases.map((c) => {
  try {
    return { name: c.name, got: c.pick(runJavaScriptFlavor(c.request, c.maxMatches, c.watch ?? false)) };
  } catch (failure) {
    return { name: c.name, thrown: String(failure) };
  }
});
print(JSON.stringify(results));
