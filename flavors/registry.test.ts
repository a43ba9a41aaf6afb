import { describe, expect, it } from 'vitest';
import {
  anchorsByLine,
  cppGrammar,
  engineFlavors,
  flavorIds,
  flavorMenuOrder,
  flavorTitles,
  flavors,
  isCpp,
  isFlavorId,
  isPomsky,
  flavorOf,
  keepFlavorFlags,
  nodeEngineFlavors,
  runOrder,
  syntaxOf,
  targetFlavor,
  type FlavorDescriptor,
  type FlavorId,
} from './registry';

const letters = (id: FlavorId) => flavors.get(id)!.flags.map(([l]) => l).join('');

describe('the table', () => {
  it('holds the 32 flavors in table order', () => {
    expect(flavorIds).toEqual([
      'javascript', 'pcre2', 'go', 're2', 'icu', 'python', 'dotnet', 'java', 'rust', 'posix-ere', 'posix-bre',
      'cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep', 'lua', 'ruby', 'perl',
      'emacs', 'swift', 'vim', 'vbscript', 'pomsky-pcre2', 'pomsky-javascript', 'pomsky-java', 'pomsky-dotnet',
      'pomsky-python', 'pomsky-ruby', 'pomsky-rust', 'pomsky-re2',
    ]);
  });

  it.each<[FlavorId, string]>([
    ['javascript', 'gimsuvy'], ['pcre2', 'gimsxnUJu'], ['go', 'gimsU'], ['re2', 'gimsUl'], ['icu', 'gimsxwd'],
    ['python', 'gimsxa'], ['dotnet', 'gimsxnr'], ['java', 'gimsxuUd'], ['rust', 'gimsxUR'], ['posix-ere', 'gim'],
    ['posix-bre', 'gim'], ['cpp-ecmascript', 'gimw'], ['cpp-basic', 'giw'], ['cpp-egrep', 'giw'], ['lua', 'g'],
    ['ruby', 'gimx'], ['perl', 'gimsxn'], ['emacs', 'gi'], ['swift', 'gimsxnUuw'], ['vim', 'gi'], ['vbscript', 'gim'],
    ['pomsky-java', 'gimsxuUd'], ['pomsky-javascript', 'gimsuvy'], ['pomsky-re2', 'gimsUl'],
  ])('%s accepts %s', (id, expected) => {
    expect(letters(id)).toBe(expected);
  });

  it('gives a Pomsky flavor its target’s flags with their meanings, and its engine record', () => {
    const row = flavors.get('pomsky-java')!;
    expect(row.flags).toEqual(flavors.get('java')!.flags);
    expect(row.engine).toEqual({ id: 'pomsky', label: 'Pomsky', dialect: 'Java' });
    expect(row.label).toBe('Pomsky → Java');
    expect(row.pomsky).toEqual({ target: 'java' });
    expect(flavors.get('pomsky-javascript')!.title).toBe(
      'Pomsky, a regular expression language written to be read, compiled to a JavaScript regex that runs in JavaScript’s engine (with the u flag, which Pomsky writes for). Compiled by Pomsky* (not Pomsky’s own compiler): Glimmet’s own Pomsky* compiler, written from the 0.12 reference',
    );
  });

  it('marks only javascript and pcre2 for the debugger, and only vbscript as legacy', () => {
    expect(flavorIds.filter((id) => flavors.get(id)!.debugger)).toEqual(['javascript', 'pcre2']);
    expect(flavorIds.filter((id) => flavors.get(id)!.legacy)).toEqual(['vbscript']);
    expect('legacy' in flavors.get('ruby')!).toBe(false);
    expect('engine' in flavors.get('lua')!).toBe(false);
  });

  it('starts every flag list with g and never repeats a letter', () => {
    for (const id of flavorIds) {
      const l = letters(id);
      expect(l[0], id).toBe('g');
      expect(new Set(l).size, id).toBe(l.length);
    }
  });
});

describe('titles', () => {
  it('name the versions the build ships, and no version when the build names none', () => {
    const built = flavorTitles({ pcre2: '10.42', go: '1.19', lua: '5.4.4', rust: '1.7.1', perl: '5.36' });
    expect(built.pcre2).toBe('PCRE2 10.42, as in PHP, R, nginx and grep -P');
    expect(built.go).toBe('Go’s regexp package (RE2 syntax), as in Go 1.19; close to RE2 in C++ and Rust’s regex');
    expect(built.lua.startsWith('Lua 5.4.4’s patterns (string.find')).toBe(true);
    expect(built.rust.startsWith('Rust’s regex crate (1.7.1), as in ripgrep')).toBe(true);
    expect(built.perl.startsWith('Perl 5.36’s regular expressions')).toBe(true);
    const bare = flavorTitles({});
    expect(bare.pcre2).toBe('PCRE2, as in PHP, R, nginx and grep -P');
    expect(bare.python).toBe('Python’s re module');
    expect(bare.dotnet).toBe('.NET’s System.Text.RegularExpressions, as in C#, F# and PowerShell');
    expect(bare.emacs.startsWith('Emacs* (not GNU Emacs): Glimmet’s own engine for Emacs’s regular expressions. Found')).toBe(true);
    expect(bare.ruby.startsWith('Ruby’s Regexp (Onigmo): \\h for hex digits')).toBe(true);
    // No title names a version number that the build did not give.
    for (const [id, title] of Object.entries(bare)) {
      if (id === 'javascript' || id === 'icu' || id === 'vbscript') continue;
      expect(title, id).not.toMatch(/\d+\.\d+/);
    }
  });
});

describe('questions about an id', () => {
  it.each<[FlavorId, string, string]>([
    ['javascript', 'yg', 'gy'],
    ['javascript', 'gg', 'g'],
    ['lua', 'gim', 'g'],
    ['pcre2', 'Ux', 'xU'],
    ['java', 'u', 'u'],
    ['go', 'u', ''],
    ['javascript', 'G', ''],
    ['pomsky-rust', 'RgUz', 'gUR'],
  ])('keepFlavorFlags(%s, %s) is %s', (id, given, kept) => {
    expect(keepFlavorFlags(id, given)).toBe(kept);
  });

  it.each<[FlavorId, FlavorId[]]>([
    ['cpp-awk', ['cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep']],
    ['pomsky-ruby', flavorIds.filter((id) => id.startsWith('pomsky-'))],
    ['posix-bre', ['posix-ere', 'posix-bre']],
    ['lua', ['lua']],
  ])('the engine of %s serves %j', (id, expected) => {
    expect(engineFlavors(id)).toEqual(expected);
  });

  it.each([
    ['cpp-ecmascript', 'ECMAScript'], ['cpp-basic', 'basic'], ['cpp-extended', 'extended'], ['cpp-awk', 'awk'],
    ['cpp-grep', 'grep'], ['cpp-egrep', 'egrep'], ['cpp-other', 'ECMAScript'],
  ])('the grammar of %s is %s', (id, grammar) => {
    expect(cppGrammar(id)).toBe(grammar);
  });

  it('finds targets', () => {
    expect(targetFlavor('pomsky-dotnet')).toBe('dotnet');
    expect(targetFlavor('ruby')).toBe('ruby');
    expect(flavorIds.filter(isPomsky)).toHaveLength(8);
    expect(flavorIds.filter(isCpp)).toHaveLength(6);
  });

  it.each([42, null, undefined, 'JavaScript', 'pomsky-', 'toString', 'constructor', '__proto__', ['pcre2'], {}])(
    'isFlavorId refuses %j',
    (value) => {
      expect(isFlavorId(value)).toBe(false);
    },
  );

  it('isFlavorId accepts every id', () => {
    expect(flavorIds.every(isFlavorId)).toBe(true);
    expect(isFlavorId('cpp-egrep')).toBe(true);
  });
});

describe('flavorMenuOrder', () => {
  it('sorts by engine or flavor name, with legacy flavors last', () => {
    expect(flavorMenuOrder).toEqual([
      'cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep', 'emacs', 'go', 'icu', 'java',
      'javascript', 'lua', 'dotnet', 'pcre2', 'perl', 'pomsky-pcre2', 'pomsky-javascript', 'pomsky-java',
      'pomsky-dotnet', 'pomsky-python', 'pomsky-ruby', 'pomsky-rust', 'pomsky-re2', 'posix-ere', 'posix-bre',
      'python', 're2', 'ruby', 'rust', 'swift', 'vim', 'vbscript',
    ]);
  });
});

describe('what the rows say for the rest of the program', () => {
  const where = (test: (row: FlavorDescriptor) => boolean) => flavorIds.filter((id) => test(flavors.get(id)!));

  it('has ^ and $ stand at every line where the row says so with no flag, and elsewhere only with m', () => {
    expect(flavorIds.filter((id) => anchorsByLine(id, ''))).toEqual(['ruby', 'emacs', 'vim', 'pomsky-ruby']);
    expect(['pcre2', 'vim', 'lua'].map((id) => anchorsByLine(id, 'm'))).toEqual([true, true, false]);
  });

  it('runs every flavor but Pomsky in the many-engine tools’ order', () => {
    expect(runOrder).toEqual([
      'javascript', 'pcre2', 'go', 'python', 'dotnet', 'java', 're2', 'icu', 'rust', 'posix-ere', 'posix-bre',
      'cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep', 'lua', 'ruby', 'perl',
      'emacs', 'swift', 'vim', 'vbscript',
    ]);
  });

  it('decodes the replacement’s escapes for the engines that don’t read them, RE2 by its own rule', () => {
    expect(where((row) => row.escapesRule === 'decoded').sort()).toEqual([
      'go', 'rust', 'cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep',
      'lua', 'ruby', 'perl', 'swift', 'dotnet', 'java', 'vbscript',
    ].sort());
    expect(where((row) => row.escapesRule === 're2')).toEqual(['re2']);
  });

  it('colours by the tree walk the flavors whose parser reads no flags', () => {
    expect(where((row) => row.treeWalk)).toEqual([
      'posix-ere', 'posix-bre', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep', 'lua', 'emacs', 'vim', 'vbscript',
    ]);
  });

  it('names the engines Node loads from the build', () => {
    expect(nodeEngineFlavors).toEqual([
      'pcre2', 'go', 're2', 'icu', 'rust', 'posix-ere', 'posix-bre',
      'cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep', 'lua', 'emacs', 'vbscript',
    ]);
  });

  it('gives a Pomsky flavor its target’s syntax', () => {
    expect(flavorOf('pomsky-python').syntax).toBe(flavorOf('python').syntax);
    expect(syntaxOf('pomsky-rust').backtracks).toBe(false);
  });
});
