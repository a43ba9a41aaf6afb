// Times one keystroke's analysis in JavaScriptCore's shell, the web view's engine: the median
// and the slowest of several runs per pattern, printed as one JSON line.
import { analyse, benchCases } from './cases';

declare const preciseTime: () => number;
declare const print: (text: string) => void;

const figures: Record<string, { median: number; max: number; runs: number }> = {};
for (const { name, pattern } of benchCases) {
  const runs = pattern.length > 10_000 ? 15 : 200;
  const times: number[] = [];
  analyse(pattern);
  for (let i = 0; i < runs; i++) {
    const start = preciseTime();
    analyse(pattern);
    times.push((preciseTime() - start) * 1000);
  }
  times.sort((a, b) => a - b);
  figures[name] = { median: times[times.length >> 1], max: times[times.length - 1], runs };
}
print(JSON.stringify(figures));
