// Pomsky*'s Unicode property names: every spelling of Unicode's alias files that the language
// takes, compiled for each target whose engine is in the build and run there on a code point of
// the property, so that each target's spelling is one its engine reads as the same property.
import { beforeAll, describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { Pcre2Regex } from '../pcre2/pcre2';
import { Re2Regex } from '../re2/re2';
import { RubyRegex } from '../ruby/ruby';
import { RustRegex } from '../rust/rust';
import { builtModule } from '../wasm/built-module';
import type { RegexEngine } from '../contract';
import { PomskyCompiler } from './pomsky';
import { readUnicodeNames, type UnicodeName } from './unicode-names.mjs';

const names = readUnicodeNames('/usr/share/unicode');

/** The web view's engine, as the page runs a Pomsky JavaScript regex (with u). */
const javascript = {
  compile: (source: string) => new RegExp(source, 'u'),
  test: (source: string, text: string) => new RegExp(source, 'u').test(text),
};

let compiler: PomskyCompiler;
let engines: [FlavorId, (source: string, text: string) => boolean][];
beforeAll(async () => {
  compiler = await PomskyCompiler.load(builtModule('pomsky.wasm'));
  const run = (flavor: FlavorId, engine: RegexEngine) => (source: string, text: string) => {
    const result = engine.run({ flavor, source, flags: flavor === 'pcre2' ? 'u' : '', text }, 1);
    if (!result.ok) throw new Error(`${flavor} refused ${source}: ${result.error}`);
    return result.matches.length > 0;
  };
  engines = [
    ['pcre2', run('pcre2', await Pcre2Regex.load(builtModule('pcre2.wasm')))],
    ['javascript', javascript.test],
    ['ruby', run('ruby', await RubyRegex.load(builtModule('ruby.wasm')))],
    ['rust', run('rust', await RustRegex.load(builtModule('rust.wasm')))],
    ['re2', run('re2', await Re2Regex.load(builtModule('re2.wasm')))],
  ];
});

const everySpelling = (table: UnicodeName[]) => table.flatMap((entry) => entry.spellings);
const refusedName = (expression: string) =>
  compiler.compile(expression, 'javascript').diagnostics.filter((d) => /isn’t|isn't/.test(d.message)).map((d) => `${expression}: ${d.message}`);

describe('every spelling of the Unicode tables is a property', () => {
  it('the tables hold every value of Unicode 15.0 that the language names', () => {
    expect([names.categories.length, names.scripts.length, names.blocks.length, names.booleans.length]).toEqual([38, 164, 328, 53]);
    expect(everySpelling(names.scripts).length).toBe(330);
  });

  it.each([
    ['categories', '', names.categories],
    ['scripts', '', names.scripts],
    ['scripts after sc:', 'sc:', names.scripts],
    ['script extensions', 'scx:', names.scripts],
    ['blocks after In', 'In', names.blocks],
    ['blocks after blk:', 'blk:', names.blocks],
    ['boolean properties', '', names.booleans],
  ])('%s', (_kind, prefix, table) => {
    // `space` is the shorthand, not the property's alias.
    const spellings = everySpelling(table).filter((s) => s !== 'space');
    expect(spellings.flatMap((s) => refusedName(`[${prefix}${s}]`))).toEqual([]);
  });

  it.each([
    ['[gc:Greek]', '`Greek` isn’t a Unicode general category'],
    ['[sc:Alphabetic]', '`Alphabetic` isn’t a Unicode script'],
    ['[blk:Latn]', '`Latn` isn’t a Unicode block'],
    ['[Greek_And_Coptic]', '`Greek_And_Coptic` isn’t a shorthand or a Unicode property'],
    ['[greek]', '`greek` isn’t a shorthand or a Unicode property'],
    ['[Script:Greek]', '`Script:` isn’t a prefix of Unicode properties'],
    ['[foo:Alphabetic]', '`foo:` isn’t a prefix of Unicode properties'],
  ])('%s is refused: %s', (expression, message) => {
    const result = compiler.compile(expression, 'pcre2');
    expect(result.regex).toBeNull();
    expect(result.diagnostics.map((d) => d.message.replace(/'/g, '’'))).toEqual([message]);
  });
});

describe('each target writes a property as its engine reads it', () => {
  /** For each built target: the values it compiles that its engine does not match at their code point. */
  function mismatches(table: UnicodeName[], prefix: string): string[] {
    const wrong: string[] = [];
    for (const entry of table) {
      // A lone surrogate is no text for the engines that read UTF-8.
      if (entry.sample! >= 0xd800 && entry.sample! <= 0xdfff) continue;
      // The code points of Common and Inherited mostly carry Script_Extensions of their own,
      // which the Unicode versions of the engines give differently.
      if (prefix === 'scx:' && (entry.canonical === 'Common' || entry.canonical === 'Inherited')) continue;
      const text = String.fromCodePoint(entry.sample!);
      for (const [target, test] of engines) {
        const positive = compiler.compile(`[${prefix}${entry.canonical}]`, target).regex;
        const negative = compiler.compile(`![${prefix}${entry.canonical}]`, target).regex;
        if (positive === null || negative === null) continue;
        try {
          if (!test(positive, text) || test(negative, text)) wrong.push(`${target} ${positive} on U+${entry.sample!.toString(16)}`);
        } catch (failure) {
          wrong.push((failure as Error).message);
        }
      }
    }
    return wrong;
  }

  it('scripts, at their oldest code point', () => expect(mismatches(names.scripts, '')).toEqual([]));
  it('script extensions, at their oldest code point', () => expect(mismatches(names.scripts, 'scx:')).toEqual([]));
  it('blocks, at their oldest code point', () => expect(mismatches(names.blocks, 'blk:')).toEqual([]));

  it('every category and boolean property a target compiles, its engine takes', () => {
    const refused: string[] = [];
    for (const entry of [...names.categories, ...names.booleans]) {
      for (const [target, test] of engines) {
        // Rust refuses a class that matches nothing, such as `\P{Any}`.
        const negated = entry.canonical === 'Any' ? '' : ` ![${entry.canonical}]`;
        const regex = compiler.compile(`[${entry.canonical}]${negated}`, target).regex;
        if (regex === null) continue;
        try {
          test(regex, 'a');
        } catch (failure) {
          refused.push((failure as Error).message);
        }
      }
    }
    expect(refused).toEqual([]);
  });

  it.each([
    ['[Alpha]', 'é', '1'],
    ['[ASCII]', '~', '\u0080'],
    ['[Bidi_M]', '(', 'a'],
    ['[Dash]', '\u2013', 'a'],
    ['[Grek]', 'λ', 'a'],
    ['[Latn]', 'a', 'λ'],
    ['[Dogra]', '\u{11800}', 'a'],
    ['[scx:Deva]', '\u0964', 'a'],
    ['[Sc]', '€', 'a'],
    ['[LC]', 'a', 'ª'],
  ])('%s matches %j and not %j wherever it compiles', (expression, inside, outside) => {
    let compiled = 0;
    for (const [target, test] of engines) {
      const regex = compiler.compile(`^ ${expression} $`, target).regex;
      if (regex === null) continue;
      compiled++;
      expect([target, test(regex, inside), test(regex, outside)]).toEqual([target, true, false]);
    }
    expect(compiled).toBeGreaterThan(1);
  });

  it.each([
    ['[Bidi_Mirrored]', 'ruby', 'The Ruby flavor doesn’t support the Unicode property `Bidi_Mirrored`'],
    ['[Alpha]', 'java', 'The Java flavor doesn’t support the Unicode property `Alphabetic`'],
    ['[Alpha]', 're2', 'The RE2 flavor doesn’t support the Unicode property `Alphabetic`'],
    ['[Kawi]', 'ruby', 'The Ruby flavor doesn’t support the Unicode script `Kawi`'],
    ['[Zzzz]', 'rust', 'The Rust flavor doesn’t support the Unicode script `Unknown`'],
    ['[InGreek]', 'javascript', 'The JavaScript flavor doesn’t support Unicode blocks, as in `Greek_And_Coptic`'],
    ['[blk:Kana_Ext_A]', 'dotnet', 'The .NET flavor doesn’t support Unicode blocks, as in `Kana_Extended_A`'],
    ['[scx:Greek]', 'ruby', 'The Ruby flavor doesn’t support script extensions, as in `Greek`'],
    ['[Greek]', 'python', 'The Python flavor doesn’t support Unicode properties'],
  ])('%s is refused for %s', (expression, target, message) => {
    const result = compiler.compile(expression, target as FlavorId);
    expect(result.regex).toBeNull();
    expect(result.diagnostics.map((d) => d.message.replace(/'/g, '’'))).toEqual([message]);
  });

  it('writes the spellings of the targets that do not run here', () => {
    expect(compiler.compile('[Grek] ![Latn] [InGreek] [blk:Latin_1_Sup]', 'java').regex).toBe(
      '\\p{sc=Greek}\\P{sc=Latin}\\p{InGreek_And_Coptic}\\p{InLatin_1_Supplement}',
    );
    expect(compiler.compile('[InGreek] [blk:Latin_1_Sup] [L]', 'dotnet').regex).toBe('\\p{IsGreekandCoptic}\\p{IsLatin-1Supplement}\\p{L}');
  });
});
