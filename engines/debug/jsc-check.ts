// Runs cases of the stepper in a bare JavaScript shell (Debian's `jsc`, the engine of the
// program's web view) against that engine's own `exec`, one printed line per answer as it comes:
// {"k":…,"engine":…} and then {"k":…,"stepper":…}. So the caller can tell, when the run stops
// answering, which case and which of the two never finished.
//
// Arguments: the set ("departures", "neverEnds" or "seeded"), the seed and the count (for
// "seeded"), and the index of the first case to run.
import { engineMatch, engineNeverEnds, generateStepperCases, knownDepartures, stepperMatch } from './stepper-cases';

declare const print: (text: string) => void;

const [set, seed, count, from] = (globalThis as unknown as { arguments: string[] }).arguments;
const cases = set === 'departures' ? knownDepartures : set === 'neverEnds' ? engineNeverEnds : generateStepperCases(Number(seed), Number(count));
for (let k = Number(from ?? 0); k < cases.length; k++) {
  print(JSON.stringify({ k, engine: engineMatch(cases[k]) }));
  print(JSON.stringify({ k, stepper: stepperMatch(cases[k]) }));
}
