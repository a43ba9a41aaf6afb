// Writes Pomsky*'s tables of Unicode property names, as a C++ header, from the Unicode Character
// Database files of an installed package, so that every spelling the language takes comes from
// Unicode's own alias files and none is typed by hand:
//
//   node unicode-names.mjs UCD-FOLDER PACKAGE-AND-VERSION OUTPUT-HEADER
//
// UCD-FOLDER holds PropertyValueAliases.txt, PropertyAliases.txt, Blocks.txt, Scripts.txt and
// DerivedAge.txt (Debian's unicode-data puts them in /usr/share/unicode); PACKAGE-AND-VERSION names
// where they came from, for the header's first lines. The recipe runs it at every build of the
// module; the tests read the same tables through `readUnicodeNames`.
//
// The tables:
// - general categories: the short and the long name of each of the 38 values of `gc`;
// - scripts: every alias of every value of `sc` (short, long and the others, such as Qaac), but
//   Katakana_Or_Hiragana, which no code point has as its script; with the Unicode version that
//   brought each (that of its oldest code point, from DerivedAge.txt);
// - blocks: every alias of every value of `blk`, with the block's name in Blocks.txt, its first
//   code point (none for No_Block) and the Unicode version that brought it;
// - boolean properties: Any, ASCII and Assigned, and the binary properties of `booleanProperties`
//   below with every alias PropertyAliases.txt gives them.
// Each spelling is written as it stands in those files, and names one canonical value: the short
// name of a category, the long name of a script, block or property.

import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

// The binary properties the language names: those of Unicode's emoji and core properties that
// regular-expression engines commonly know, the same 50 that ECMAScript's property escapes name.
const booleanProperties = [
  'ASCII_Hex_Digit', 'Alphabetic', 'Bidi_Control', 'Bidi_Mirrored', 'Case_Ignorable', 'Cased',
  'Changes_When_Casefolded', 'Changes_When_Casemapped', 'Changes_When_Lowercased',
  'Changes_When_NFKC_Casefolded', 'Changes_When_Titlecased', 'Changes_When_Uppercased', 'Dash',
  'Default_Ignorable_Code_Point', 'Deprecated', 'Diacritic', 'Emoji', 'Emoji_Component', 'Emoji_Modifier',
  'Emoji_Modifier_Base', 'Emoji_Presentation', 'Extended_Pictographic', 'Extender', 'Grapheme_Base',
  'Grapheme_Extend', 'Hex_Digit', 'IDS_Binary_Operator', 'IDS_Trinary_Operator', 'ID_Continue', 'ID_Start',
  'Ideographic', 'Join_Control', 'Logical_Order_Exception', 'Lowercase', 'Math', 'Noncharacter_Code_Point',
  'Pattern_Syntax', 'Pattern_White_Space', 'Quotation_Mark', 'Radical', 'Regional_Indicator',
  'Sentence_Terminal', 'Soft_Dotted', 'Terminal_Punctuation', 'Unified_Ideograph', 'Uppercase',
  'Variation_Selector', 'White_Space', 'XID_Continue', 'XID_Start',
];
// Properties of every code point, defined by Unicode's regular-expression report (UTS #18), not
// listed in PropertyAliases.txt.
const specialProperties = ['Any', 'ASCII', 'Assigned'];

/** The four tables read from the files in `folder`, each entry { canonical, spellings }. */
export function readUnicodeNames(folder) {
  function read(name) {
    const text = readFileSync(join(folder, name), 'utf8');
    const title = /^# (\S+\.txt)/.exec(text)?.[1] ?? name;
    const rows = [];
    for (const line of text.split('\n')) {
      const data = line.replace(/#.*/, '').trim();
      if (data) rows.push(data.split(';').map((field) => field.trim()));
    }
    return { title, rows };
  }

  const values = read('PropertyValueAliases.txt');
  const properties = read('PropertyAliases.txt');
  const blocksFile = read('Blocks.txt');
  const agesFile = read('DerivedAge.txt');
  const scriptsFile = read('Scripts.txt');

  // The Unicode version that assigned each code point, as major * 10 + minor (0: unassigned).
  const ages = new Uint8Array(0x110000);
  const eachRange = (field, visit) => {
    const [first, last = first] = field.split('..').map((hex) => parseInt(hex, 16));
    for (let c = first; c <= last; c++) visit(c);
  };
  for (const [range, version] of agesFile.rows) {
    const [major, minor] = version.split('.').map(Number);
    eachRange(range, (c) => (ages[c] = major * 10 + minor));
  }
  // The version that brought a script or a block: that of its oldest code point (kept as `sample`).
  let sample = 0;
  const oldest = (visitAll) => {
    let age = 255;
    visitAll((c) => {
      if (ages[c] !== 0 && ages[c] < age) [age, sample] = [ages[c], c];
    });
    return age;
  };

  const fail = (message) => {
    throw new Error(`unicode-names: ${message}`);
  };

  const valuesOf = (property) => values.rows.filter((row) => row[0] === property).map((row) => row.slice(1));

  const categories = valuesOf('gc').map(([short, long]) => ({ canonical: short, spellings: [short, long] }));
  const scripts = valuesOf('sc')
    .filter(([short]) => short !== 'Hrkt')
    .map(([short, long, ...others]) => {
      const ranges = scriptsFile.rows.filter((row) => row[1] === long).map((row) => row[0]);
      const age = long === 'Unknown' ? 11 : oldest((visit) => ranges.forEach((range) => eachRange(range, visit)));
      if (age === 255) fail(`the script ${long} has no code points in ${scriptsFile.title}`);
      return { canonical: long, age, sample: long === 'Unknown' ? 0x378 : sample, spellings: [short, long, ...others] };
    });

  const loose = (name) => name.toLowerCase().replace(/[ _-]/g, '');
  const blockRanges = new Map(
    blocksFile.rows.map(([range, name]) => [
      loose(name),
      { name, first: parseInt(range.split('..')[0], 16), age: oldest((visit) => eachRange(range, visit)), sample },
    ]),
  );
  const blocks = valuesOf('blk').map(([short, long, ...others]) => {
    const found = blockRanges.get(loose(long));
    if (!found && short !== 'NB') fail(`the block ${long} is not in ${blocksFile.title}`);
    blockRanges.delete(loose(long));
    return {
      canonical: long,
      ucdName: found?.name ?? long,
      first: found?.first ?? 0xffffffff,
      age: found?.age ?? 11,
      sample: found?.sample ?? 0x2fe0, // No_Block: between Kangxi Radicals and Ideographic Description Characters
      spellings: [short, long, ...others],
    };
  });
  if (blockRanges.size > 0) fail(`blocks without aliases: ${[...blockRanges.values()].map((b) => b.name).join(', ')}`);

  const booleans = specialProperties.map((name) => ({ canonical: name, spellings: [name] }));
  for (const long of booleanProperties) {
    const row = properties.rows.find((r) => r[1] === long);
    if (!row) fail(`the property ${long} is not in ${properties.title}`);
    booleans.push({ canonical: long, spellings: [...new Set([row[0], ...row.slice(1)])] });
  }

  // Without a prefix a name is looked up as a category, a script, then a boolean property: no
  // spelling may name two of them.
  // A spelling with a hyphen (Arabic_Presentation_Forms-A) can't be written in an expression,
  // where a hyphen ends a name.
  for (const table of [categories, scripts, blocks, booleans])
    for (const entry of table) entry.spellings = entry.spellings.filter((spelling) => !spelling.includes('-'));
  const seen = new Map();
  for (const [kind, table] of [['category', categories], ['script', scripts], ['property', booleans]]) {
    for (const entry of table) {
      for (const spelling of entry.spellings) {
        if (seen.has(spelling) && seen.get(spelling) !== `${kind} ${entry.canonical}`)
          fail(`${spelling} names both the ${seen.get(spelling)} and the ${kind} ${entry.canonical}`);
        seen.set(spelling, `${kind} ${entry.canonical}`);
      }
    }
  }

  return {
    categories,
    scripts,
    blocks,
    booleans,
    titles: [values.title, properties.title, blocksFile.title, scriptsFile.title, agesFile.title],
  };
}

const quote = (text) => JSON.stringify(text);
function spellingTable(name, table) {
  const rows = [];
  table.forEach((entry, index) => {
    for (const spelling of new Set(entry.spellings)) rows.push(`    {${quote(spelling)}, ${index}},`);
  });
  return `const Spelling ${name}[] = {\n${rows.join('\n')}\n};\n`;
}
const nameList = (name, table) =>
  `const char *const ${name}[] = {\n${table.map((entry) => `    ${quote(entry.canonical)},`).join('\n')}\n};\n`;

function header(source, { categories, scripts, blocks, booleans, titles }) {
  return `// Generated by engines/pomsky/unicode-names.mjs from ${source}: ${titles.slice(0, -1).join(', ')}
// and ${titles.at(-1)}. Do not edit; the recipe writes it anew at every build.
// ${categories.length} categories, ${scripts.length} scripts, ${blocks.length} blocks, ${booleans.length} boolean properties.

#pragma once

#include <cstdint>

namespace pomsky {
namespace names {

// One way of writing a value, and the value's index in its table of canonical names.
struct Spelling {
  const char *text;
  uint16_t index;
};

// A block: its long name, its name in Blocks.txt, its first code point (0xFFFFFFFF: none) and
// the Unicode version that brought it (major * 10 + minor).
struct Block {
  const char *name;
  const char *ucdName;
  uint32_t first;
  uint8_t age;
};

// General categories, by their short names.
${nameList('categories', categories)}
${spellingTable('categorySpellings', categories)}
// Scripts, by their long names, and the Unicode version that brought each (major * 10 + minor).
${nameList('scripts', scripts)}
const uint8_t scriptAges[] = {${scripts.map((s) => s.age).join(', ')}};

${spellingTable('scriptSpellings', scripts)}
const Block blocks[] = {
${blocks.map((b) => `    {${quote(b.canonical)}, ${quote(b.ucdName)}, 0x${b.first.toString(16).toUpperCase()}, ${b.age}},`).join('\n')}
};

${spellingTable('blockSpellings', blocks)}
// Boolean properties, by their long names.
${nameList('booleans', booleans)}
${spellingTable('booleanSpellings', booleans)}
}  // namespace names
}  // namespace pomsky
`;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const [folder, source, output] = process.argv.slice(2);
  if (!folder || !source || !output) {
    console.error('usage: node unicode-names.mjs UCD-FOLDER PACKAGE-AND-VERSION OUTPUT-HEADER');
    process.exit(2);
  }
  writeFileSync(output, header(source, readUnicodeNames(folder)));
}
