import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
// @ts-expect-error: a build script in plain JavaScript
import { commonLicenseReferences, debianLicense, gatherLicenses, packageFolder, pinnedPackages, upstreamVersion } from './gather-licenses.mjs';

describe('Debian copyright files', () => {
  const dep5 = (body: string) => `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: x\n\n${body}`;
  const cases: [string, string, string | null][] = [
    ['the paragraph for every file', dep5('Files: debian/*\nLicense: GPL-2+\n\nFiles: *\nCopyright: 2020 A\nLicense: BSD-3-clause\n with an exception\n'), 'BSD-3-clause'],
    ['a Files field over several lines, the star on a later one', dep5('Files: src/*\n       *\nLicense: MIT or Apache-2.0\n'), 'MIT or Apache-2.0'],
    ['no paragraph for every file: the first', dep5('Files: library/*\n src/*\nLicense: MIT or Apache-2.0\n\nFiles: fonts/*\nLicense: OFL\n'), 'MIT or Apache-2.0'],
    ['the header’s licence when no paragraph names one', 'Format: x\nLicense: Zlib\n', 'Zlib'],
    ['free-form text', 'This package was debianized by someone.\nLicense: GPL\n', null],
  ];
  it.each(cases)('%s', (_, text, expected) => expect(debianLicense(text)).toBe(expected));

  it('points to the common licences that exist, once each', () => {
    const text = 'see /usr/share/common-licenses/GPL-2 and /usr/share/common-licenses/GPL-2.\nAlso /usr/share/common-licenses/No-Such.';
    expect(commonLicenseReferences(text)).toEqual(['GPL-2']);
  });
});

describe('names and versions', () => {
  const versions: [string, string][] = [['1:14.0.6-12', '14.0.6'], ['10.42-1', '10.42'], ['2:9.0.1378-2+deb12u2', '9.0.1378'], ['28.2+1-15', '28.2+1'], ['3.11.2', '3.11.2']];
  it.each(versions)('%s is upstream %s', (debian, upstream) => expect(upstreamVersion(debian)).toBe(upstream));

  const folders: [string, string | null][] = [
    ['node_modules/crelt/index.js', 'node_modules/crelt'],
    ['node_modules/@codemirror/view/dist/index.js', 'node_modules/@codemirror/view'],
    ['node_modules/a/node_modules/@b/c/lib/x.js', 'node_modules/a/node_modules/@b/c'],
    ['page/main.ts', null],
  ];
  it.each(folders)('%s belongs to %s', (input, folder) => expect(packageFolder(input)).toBe(folder));

  it('reads the pinned packages of an engine, comments and blank lines aside', () => {
    expect(pinnedPackages('# what\nrustc 1.63.0 installed\n\n  librust-regex-dev 1.7.1-1 installed\n')).toEqual([
      ['rustc', '1.63.0', 'installed'],
      ['librust-regex-dev', '1.7.1-1', 'installed'],
    ]);
  });
});

describe('the list', () => {
  it('fails for an engine module whose sources, and so its licence, are unknown', () => {
    const engines = mkdtempSync(join(tmpdir(), 'licenses-'));
    try {
      writeFileSync(join(engines, 'mystery.wasm'), '');
      expect(() => gatherLicenses({ metafile: { inputs: {} }, executable: '/bin/true', enginesDir: engines })).toThrow(
        /mystery\.wasm has no engines\/mystery\/source/,
      );
    } finally {
      rmSync(engines, { recursive: true });
    }
  });

  it('lists the .NET pack’s runtime with its licence and notices where the build made one, and not otherwise', () => {
    const engines = mkdtempSync(join(tmpdir(), 'licenses-'));
    try {
      mkdirSync(join(engines, 'dotnet-licenses'));
      writeFileSync(join(engines, 'dotnet-licenses', 'LICENSE.TXT'), 'The MIT License (MIT)\n');
      writeFileSync(join(engines, 'dotnet-licenses', 'THIRD-PARTY-NOTICES.TXT'), 'Notices\n');
      const dotnetItem = (versions: Record<string, string>) => {
        writeFileSync(join(engines, 'versions.json'), JSON.stringify(versions));
        const list = gatherLicenses({ metafile: { inputs: {} }, executable: '/bin/true', enginesDir: engines });
        const item = list.groups[0].items.find((entry: { name: string }) => entry.name.startsWith('.NET'));
        return item && { version: item.version, texts: item.texts.map((index: number) => list.texts[index]) };
      };
      expect(dotnetItem({ dotnet: '10.0.12' })).toEqual({ version: '10.0.12', texts: ['The MIT License (MIT)\n', 'Notices\n'] });
      expect(dotnetItem({ dotnet: '' })).toBeUndefined();
    } finally {
      rmSync(engines, { recursive: true });
    }
  });
});
