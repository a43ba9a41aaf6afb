// Seeded cases for judging the stepper against a real engine: patterns from a grammar of what the
// stepper follows (literals, classes, shorthands, `\p{…}` with u, anchors, every group kind it
// takes, lookarounds, numbered and named references, greedy, lazy and bounded quantifiers,
// alternation), flags drawn from i, m, s, u and y, and short subjects that mix ASCII, line
// terminators, the characters whose case folding differs between modes, astral characters and
// lone surrogates. `compareWithEngine` runs one case through the stepper and the engine's `exec`.
import { Random } from '../../flavors/fuzz-patterns';
import { run } from './stepper';

export interface StepperCase {
  source: string;
  flags: string;
  text: string;
}

/** A match as positions: [start, end, then start and end of each group, or -1, -1]. */
export type Positions = number[] | null;

const literals = ['a', 'b', 'ab', 'ba', 'k', 's', 'S', 'K', 'x', 'é', 'É', 'ſ', '\\u212A', 'σ', 'Σ', 'ς', '😀', '\\u{1F600}', '\\uD83D', '\\n', ' ', '-', '\\.', '\\$', '\\x41', '\\u00e9', '\\cJ', '\\0'];
const classes = ['[abc]', '[^ab]', '[a-z]', '[A-Z]', '[^a-z]', '[a-zé]', '[\\w-]', '[\\s\\S]', '[^]', '[σς]', '[k-s]', '[\\d.]', '[😀x]', '[ſK]', '[\\u212A]', '[^\\W]', '[\\b]'];
const shorthands = ['\\d', '\\D', '\\w', '\\W', '\\s', '\\S', '.'];
const properties = ['\\p{L}', '\\p{Lu}', '\\P{Ll}', '\\p{Script=Greek}', '\\p{Emoji_Presentation}', '[\\p{N}a]'];
const anchors = ['^', '$', '\\b', '\\B'];
const quantifiers = ['*', '+', '?', '*?', '+?', '??', '{2}', '{1,3}', '{0,2}?', '{2,}'];
const modifiers = ['(?i:', '(?-i:', '(?m:', '(?s:', '(?i-s:'];
const names = ['n', 'm'];

const subjectPieces = [
  'a', 'b', 'ab', 'aa', 'ba', 'k', 'K', 'K', 's', 'S', 'ſ', 'σ', 'Σ', 'ς', 'é', 'É', 'x', 'A', '1', '42', '_', '-', '.', ' ',
  '\n', '\r\n', '\r', '\u2028', '😀', '𝒜', '\ud83d', '\ude00', 'abc', 'sſ',
];

class Grammar {
  private groups = 0;
  private readonly named = new Set<string>();
  private readonly usedNames: string[] = [];

  constructor(private readonly random: Random, private readonly unicode: boolean) {}

  pattern(): string {
    return this.alternation(0);
  }

  private alternation(depth: number): string {
    const first = this.sequence(depth);
    if (depth < 3 && this.random.chance(0.2)) return `${first}|${this.sequence(depth)}`;
    return first;
  }

  private sequence(depth: number): string {
    const count = 1 + this.random.below(3);
    let out = '';
    for (let k = 0; k < count; k++) out += this.term(depth);
    return out;
  }

  private term(depth: number): string {
    const random = this.random;
    const roll = random.next();
    let body: string;
    let quantifiable = true;
    if (depth < 3 && roll < 0.3) {
      const kind = random.below(8);
      if (kind <= 1) {
        this.groups++;
        body = `(${this.alternation(depth + 1)})`;
      } else if (kind === 2) {
        const name = random.pick(names);
        if (!this.named.has(name)) {
          this.named.add(name);
          this.groups++;
          body = `(?<${name}>${this.alternation(depth + 1)})`;
        } else body = `(?:${this.alternation(depth + 1)})`;
      } else if (kind === 3) body = `(?:${this.alternation(depth + 1)})`;
      else if (kind === 4) body = `${random.pick(modifiers)}${this.alternation(depth + 1)})`;
      else {
        body = `${random.pick(['(?=', '(?!', '(?<=', '(?<!'])}${this.alternation(depth + 1)})`;
        quantifiable = false;
      }
    } else if (roll < 0.5) body = random.pick(classes);
    else if (roll < 0.6) body = random.pick(shorthands);
    else if (roll < 0.65 && this.unicode) body = random.pick(properties);
    else if (roll < 0.72) {
      body = random.pick(anchors);
      quantifiable = false;
    } else if (roll < 0.8 && (this.groups > 0 || this.usedNames.length > 0)) {
      const named = [...this.named];
      body = named.length > 0 && random.chance(0.4) ? `\\k<${random.pick(named)}>` : `\\${1 + random.below(Math.max(1, this.groups))}`;
      if (this.groups === 0) body = `\\k<${random.pick(named)}>`;
      // JavaScriptCore 2.50 can loop for ever on a lazily repeated reference to a group that
      // matched empty (`(?<m>[\s\S]{0,2}?)??\k<m>*?[ſK]` over "ababc1_ſ" with the flags imy).
      quantifiable = false;
    } else {
      body = random.pick(literals);
      if (!this.unicode && body.startsWith('\\u{')) body = '\\u00e9';
    }
    return quantifiable && random.chance(0.3) ? body + random.pick(quantifiers) : body;
  }
}

/**
 * Cases where JavaScriptCore 2.50 finds another match than the language's rules give (noted per
 * row), which the stepper must follow all the same.
 */
export const knownDepartures: readonly StepperCase[] = [
  // Its compiled matcher moves on by the extra unit a character above U+FFFF took in a fixed repeat.
  { source: '[^x]{2}a', flags: 'u', text: '-𝒜ba' },
  { source: '.{2}c', flags: 'u', text: 'ab𝒜𝒜c' },
  { source: '(?!.{2}c)', flags: 'u', text: '𝒜𝒜b' },
  // Its interpreter moves on by one unit reading before a word boundary between the halves of a pair…
  { source: '(?<=$\\B)', flags: 'u', text: '😀' },
  { source: '(?<=)\\B$', flags: 'u', text: '😀' },
  // …reads the first half alone going backward from there…
  { source: '(?<=\\W)', flags: 'imsu', text: '𝒜' },
  // …folds case otherwise without u…
  { source: '(?<!x)\\u212A', flags: 'i', text: 'kska-' },
  { source: '(?<!x)\\u017F', flags: 'i', text: 'aS' },
  // …and keeps the alternatives beginning with ^ that its compiled matcher leaves out after the
  // first start position (as it does in patterns with modifier groups).
  { source: 'x(?:^b)?(?<!y)', flags: '', text: '-x' },
  { source: '(a\\1)x(?:^b)?', flags: '', text: '-ax' },
  { source: 'x(?:^b)?(?:ab){2}', flags: '', text: '-xabab' },
  { source: '$(?s:^)?', flags: '', text: 'K𝒜\r\nς42' },
  { source: '((?-i:^^))*?[\\d.]', flags: '', text: 'ſ42' },
  // The compiled matcher itself leaves them out.
  { source: 'x(?:^b)?', flags: '', text: '-x' },
  // The second form of the pattern keeps a lookbehind's alternative but drops the lookahead with ^
  // from it, so it takes more than the pattern as written, already at the first position.
  { source: '(?<=(?=^x)|c)', flags: '', text: 'abc' },
  { source: '(?<!(?<!(?=^k)|$))', flags: '', text: 'abc ' },
  // The interpreter leaves out only the pattern's first alternative after the first position.
  { source: 'x(?:^b)?(?<!y)|c', flags: '', text: '-x' },
  { source: 'a(?<=)|a(?:^b)?c?', flags: '', text: '-ac' },
  // A pattern between two .* has no second form.
  { source: '.*(?:^b)?x.*', flags: '', text: '\nx' },
  { source: '.*?(?:^b)?x.*$', flags: '', text: '\nx' },
  // Its interpreter reads a one-character item in a lookbehind forward from the unit before: no
  // character ends in the second half of a pair.
  { source: '(?<=.)$', flags: 'su', text: '𝒜' },
  { source: '(?<=x.)', flags: 'su', text: 'x𝒜' },
];

/**
 * A case JavaScriptCore 2.50 itself never finishes (its interpreter, backing a lazy repeat inside a
 * lookbehind over a word boundary between the halves of a pair), then an ordinary one.
 */
export const engineNeverEnds: readonly StepperCase[] = [
  { source: '(?<=\\B.+?)', flags: 'u', text: 'a😀' },
  { source: '(?<=a)b', flags: '', text: 'ab' },
];

/** `count` cases from `seed`: the same seed always makes the same cases. */
export function generateStepperCases(seed: number, count: number): StepperCase[] {
  const random = new Random(seed);
  const cases: StepperCase[] = [];
  for (let n = 0; n < count; n++) {
    let flags = '';
    for (const letter of 'imsuy') if (random.chance(letter === 'y' ? 0.1 : 0.3)) flags += letter;
    const source = new Grammar(random, flags.includes('u')).pattern();
    let text = '';
    const pieces = 1 + random.below(6);
    for (let k = 0; k < pieces; k++) text += random.pick(subjectPieces);
    cases.push({ source, flags, text });
  }
  return cases;
}

/** The engine's first match from offset 0, as positions; an error's name when the pattern is refused. */
export function engineMatch(c: StepperCase): Positions | { error: string } {
  let regex: RegExp;
  try {
    regex = new RegExp(c.source, `${c.flags}d`);
  } catch (failure) {
    return { error: (failure as Error).name };
  }
  const found = regex.exec(c.text) as (RegExpExecArray & { indices: ([number, number] | undefined)[] }) | null;
  if (found === null) return null;
  return found.indices.flatMap((pair) => (pair === undefined ? [-1, -1] : [pair[0], pair[1]]));
}

/** What the stepper made of a case, in the shape of `engineMatch`, or why it gave no match. */
export function stepperMatch(c: StepperCase): Positions | { error: string } | { refused: string } | { stopped: true } {
  const result = run(c.source, c.flags, c.text);
  if (result.error !== undefined) return result.error.startsWith('The debugger') ? { refused: result.error } : { error: 'SyntaxError' };
  if (result.stopped) return { stopped: true };
  if (result.match === null) return null;
  const { start, end, groups } = result.match;
  return [start, end, ...groups.flatMap((g) => (g === null ? [-1, -1] : [g.start, g.end]))];
}

/** What the engine and the stepper made of one case, or `endless` when the engine never finished it. */
export type CaseAnswers = { engine: unknown; stepper: unknown } | { endless: true };

export interface Agreement {
  cases: number;
  agreed: number;
  refused: number;
  refusals: string[];
  /** Cases where the two differ, with both answers. */
  differences: { case: StepperCase; engine: unknown; stepper: unknown }[];
  /** Cases the engine itself never finished: its own, counted apart from agreement. */
  endless: StepperCase[];
  /** The engine's answer per case, in order. */
  answers: unknown[];
}

/** Both answers for one case, the engine's first. */
export function answersFor(c: StepperCase): { engine: unknown; stepper: unknown } {
  const engine = engineMatch(c);
  return { engine, stepper: stepperMatch(c) };
}

/** Tallies the answers of each case: where the two agree, where the stepper refused, where they differ. */
export function tallyAgreement(cases: readonly StepperCase[], answers: readonly CaseAnswers[]): Agreement {
  const outcome: Agreement = { cases: cases.length, agreed: 0, refused: 0, refusals: [], differences: [], endless: [], answers: [] };
  cases.forEach((c, k) => {
    const answer = answers[k];
    if ('endless' in answer) {
      outcome.endless.push(c);
      outcome.answers.push(answer);
      return;
    }
    const { engine, stepper } = answer;
    outcome.answers.push(engine);
    if (stepper !== null && typeof stepper === 'object' && 'refused' in stepper) {
      outcome.refused++;
      if (outcome.refusals.length < 10) outcome.refusals.push(`${c.source} /${c.flags}: ${(stepper as { refused: string }).refused}`);
    } else if (JSON.stringify(engine) === JSON.stringify(stepper)) outcome.agreed++;
    else outcome.differences.push({ case: c, engine, stepper });
  });
  return outcome;
}

/** Runs every case through both and tells where they differ. */
export function compareWithEngine(cases: readonly StepperCase[]): Agreement {
  return tallyAgreement(cases, cases.map(answersFor));
}
