/**
 * The ready-made patterns listed in the Library tab beside the user's own: 27 records written for
 * the `javascript` flavor, one of them (the whole address grammar of RFC 5322) built from the
 * grammar's pieces. Constant data; a preset has the shape of a library entry.
 */
import type { LibraryEntry } from '../../files/library';

/** A built-in pattern: a library entry without a flavor (JavaScript) or a save time. */
export type Preset = Omit<LibraryEntry, 'flavor' | 'savedAt' | 'pipeline'> & { category: string; description: string };

/** How deep comments may nest in the address grammar. */
const commentDepth = 2;

/** The address pattern of RFC 5322 (sections 3.2.2 to 3.4), one address or group per line. */
export function rfc5322Pattern(): string {
  const wsp = '[ \\t]';
  const fws = `(?:(?:${wsp}*\\r\\n)?${wsp}+)`;
  const quotedPair = '\\\\[\\x21-\\x7E \\t]';
  const ctext = '[\\x21-\\x27\\x2A-\\x5B\\x5D-\\x7E]';
  let comment = `\\((?:${fws}?(?:${ctext}|${quotedPair}))*${fws}?\\)`;
  for (let depth = 2; depth <= commentDepth; depth++) {
    comment = `\\((?:${fws}?(?:${ctext}|${quotedPair}|${comment}))*${fws}?\\)`;
  }
  const cfws = `(?:(?:${fws}?${comment})+${fws}?|${fws})`;
  const atext = "[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~]";
  const dottedAtoms = `${cfws}?${atext}+(?:\\.${atext}+)*${cfws}?`;
  const quoted = `"(?:${fws}?(?:[\\x21\\x23-\\x5B\\x5D-\\x7E]|${quotedPair}))*${fws}?"`;
  const quotedString = `${cfws}?${quoted}${cfws}?`;
  const phrase = `${cfws}?(?:${atext}+|${quoted})(?:${cfws}?${quoted}|${cfws}${atext}+|(?<=")${atext}+)*`;
  const domainLiteral = `${cfws}?\\[(?:${fws}?[\\x21-\\x5A\\x5E-\\x7E])*${fws}?\\]${cfws}?`;
  const addrSpec = `(?:${dottedAtoms}|${quotedString})@(?:${dottedAtoms}|${domainLiteral})`;
  const mailbox = `(?:(?:${phrase})?${cfws}?<${addrSpec}>${cfws}?|${addrSpec})`;
  const group = `${phrase}${cfws}?:(?:${mailbox}(?:,${mailbox})*|${cfws})?;${cfws}?`;
  return `^(?:${mailbox}|${group})$`;
}

const lines = (...parts: string[]): string => parts.join('\n');

export const presets: readonly Preset[] = [
  {
    id: 'preset:email',
    category: 'Validation',
    name: 'Email address',
    description: 'Practical, not RFC 5322: user part, @, and a dotted domain ending in a top-level domain of letters (so not a version like leaflet@1.9.4).',
    pattern: String.raw`(?<user>[\w.+-]+)@(?<domain>(?:[\w-]+\.)+[A-Za-z]{2,}\b)`,
    flags: 'g',
    sample: lines('jane@example.com', 'john.smith@mail.example.org', 'not-an-email@', 'alice+news@lists.example.net', 'leaflet@1.9.4'),
    tests: {
      match: ['jane@example.com', 'first.last+tag@mail.example.co.uk'],
      noMatch: ['not-an-email@', '@example.com', 'user@localhost', 'leaflet@1.9.4', 'a@b.c'],
    },
  },
  {
    id: 'preset:email-rfc5322',
    category: 'Validation',
    name: 'Email address, all of RFC 5322',
    description: 'The full grammar, one address per line: display names, quoted strings, nested comments, IP literals and groups. About 25,000 characters. Fun to look at; use the practical one in real forms.',
    pattern: rfc5322Pattern(),
    flags: 'gm',
    sample: lines(
      'jane@example.com',
      '"john smith"@example.com',
      String.raw`"\"quoted\" back\\slash (),:;<>[]@"@example.com`,
      "!#$%&'*+-/=?^_`{|}~@example.com",
      'user@[192.168.2.1]',
      'Jane Doe <jane@example.com>',
      'jane(work (old))@example.com',
      'Team: Jane Doe <jane@example.com>, bob@example.com, Sam Roe <sam@example.org>;',
      'Undisclosed recipients:;',
      'jane.doe.example.com',
      'jane..doe@example.com',
      'ja"ne"doe@example.com',
      'a@b@c@example.com',
    ),
  },
  {
    id: 'preset:url',
    category: 'Validation',
    name: 'URL (http and https)',
    description: 'Scheme, host, optional port and path. Leaves out trailing punctuation like a full stop.',
    pattern: String.raw`\bhttps?:\/\/[\w.-]+(?::\d+)?(?:\/(?:[^\s<>"']*[^\s<>"'.,;:!?)])?)?`,
    flags: 'g',
    sample: lines('See https://example.com/docs/page?id=42&lang=en and http://localhost:8080/.', 'ftp://files.example.com is not matched.'),
  },
  {
    id: 'preset:ipv4',
    category: 'Validation',
    name: 'IPv4 address',
    description: 'Four numbers from 0 to 255, separated by dots.',
    pattern: String.raw`\b(?:(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\b`,
    flags: 'g',
    sample: lines('192.168.1.1', '10.0.0.255', '256.1.1.1 is out of range', '8.8.8.8'),
    tests: { match: ['192.168.1.1', '0.0.0.0', '255.255.255.255'], noMatch: ['256.1.1.1', '1.2.3', 'a.b.c.d'] },
  },
  {
    id: 'preset:uuid',
    category: 'Validation',
    name: 'UUID',
    description: 'Versions 1–8 in the standard 8-4-4-4-12 form.',
    pattern: String.raw`\b[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\b`,
    flags: 'gi',
    sample: lines('id: 3f2504e0-4f89-41d3-9a0c-0305e82c3301', 'not: 3f2504e0-4f89-01d3-9a0c-0305e82c3301'),
    tests: { match: ['3f2504e0-4f89-41d3-9a0c-0305e82c3301'], noMatch: ['3f2504e0-4f89-01d3-9a0c-0305e82c3301', '3f2504e04f8941d39a0c0305e82c3301'] },
  },
  {
    id: 'preset:hex-color',
    category: 'Validation',
    name: 'Hex color',
    description: 'CSS colors with 3, 4, 6 or 8 hex digits.',
    pattern: String.raw`#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4})\b`,
    flags: 'g',
    sample: lines('color: #fff; background: #1d1b26; border: #3b6cf680;', 'not a color: #12345'),
    tests: { match: ['#fff', '#1d1b26', '#3b6cf680'], noMatch: ['#12345', 'fff', '#ggg'] },
  },
  {
    id: 'preset:phone-e164',
    category: 'Validation',
    name: 'Phone number (E.164)',
    description: 'International format: + and 7 to 15 digits, no spaces.',
    pattern: String.raw`\+[1-9]\d{6,14}\b`,
    flags: 'g',
    sample: lines('+46701234567', '+14155552671', '0701234567 has no country code'),
  },
  {
    id: 'preset:personnummer',
    category: 'Validation',
    name: 'Swedish personal identity number',
    description: 'Personnummer with or without century and separator. Does not check the control digit.',
    pattern: String.raw`\b(?:19|20)?\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])[-+]?\d{4}\b`,
    flags: 'g',
    sample: lines('19900101-1234', '900101-1234', '199001011234', '19901301-1234 has month 13'),
    tests: { match: ['19900101-1234', '900101-1234', '199001011234'], noMatch: ['19901301-1234', '19900132-1234', '900101-123'] },
  },
  {
    id: 'preset:semver',
    category: 'Validation',
    name: 'Semantic version',
    description: 'major.minor.patch with optional pre-release and build metadata, as named groups.',
    pattern: String.raw`\bv?(?<major>0|[1-9]\d*)\.(?<minor>0|[1-9]\d*)\.(?<patch>0|[1-9]\d*)(?:-(?<pre>[\da-z-]+(?:\.[\da-z-]+)*))?(?:\+(?<build>[\da-z-]+(?:\.[\da-z-]+)*))?\b`,
    flags: 'gi',
    sample: lines('v1.2.3', '2.0.0-beta.1+build.42', '1.02.3 has a leading zero'),
    tests: { match: ['1.2.3', 'v10.0.0-rc.1+build.5'], noMatch: ['1.2', '01.2.3'] },
  },
  {
    id: 'preset:mac-address',
    category: 'Validation',
    name: 'MAC address',
    description: 'Six hexadecimal octets separated by colons (the usual network-display form).',
    pattern: String.raw`\b(?:[0-9a-f]{2}:){5}[0-9a-f]{2}\b`,
    flags: 'gi',
    sample: lines('router 00:1A:2B:3C:4D:5E', 'not a MAC: 00:1A:2B:3C:4D', 'Bluetooth: aa:bb:cc:dd:ee:ff'),
    tests: { match: ['00:1A:2B:3C:4D:5E', 'aa:bb:cc:dd:ee:ff'], noMatch: ['00:1A:2B:3C:4D', '00-1A-2B-3C-4D-5E'] },
  },
  {
    id: 'preset:iso-date',
    category: 'Dates and numbers',
    name: 'ISO date, reformatted',
    description: 'YYYY-MM-DD with named groups, rewritten as DD/MM/YYYY.',
    pattern: String.raw`\b(?<year>\d{4})-(?<month>0[1-9]|1[0-2])-(?<day>0[1-9]|[12]\d|3[01])\b`,
    flags: 'g',
    replacement: '$<day>/$<month>/$<year>',
    sample: lines('Released 2026-10-01, patched 2026-10-15.', '2026-13-01 is not a date.'),
    tests: { match: ['2026-10-01', '1999-12-31'], noMatch: ['2026-13-01', '2026-10-32', '26-10-01'] },
  },
  {
    id: 'preset:time-24h',
    category: 'Dates and numbers',
    name: 'Time (24-hour)',
    description: 'HH:MM with optional seconds.',
    pattern: String.raw`\b(?:[01]\d|2[0-3]):[0-5]\d(?::[0-5]\d)?\b`,
    flags: 'g',
    sample: lines('Doors 09:30, show 20:00:00.', '24:00 and 12:60 are invalid.'),
    tests: { match: ['09:30', '23:59:59'], noMatch: ['24:00', '12:60', '9:30'] },
  },
  {
    id: 'preset:decimal',
    category: 'Dates and numbers',
    name: 'Decimal number',
    description: 'Optional sign, digits, optional decimal part.',
    pattern: String.raw`[-+]?\b\d+(?:\.\d+)?\b`,
    flags: 'g',
    sample: 'Totals: 42, -3.14, +0.5 and 1000.',
  },
  {
    id: 'preset:iso-timestamp',
    category: 'Dates and numbers',
    name: 'ISO 8601 timestamp',
    description: 'Date and time with seconds, optional fraction and UTC/Z or numeric offset. Checks field ranges, not calendar dates.',
    pattern: String.raw`\b\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])T(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d(?:\.\d+)?(?:Z|[+-](?:[01]\d|2[0-3]):?[0-5]\d)\b`,
    flags: 'gi',
    sample: lines('Started 2026-10-05T09:30:45Z', 'Local: 2026-10-05T11:30:45.123+02:00', 'Not: 2026-10-05 09:30:45Z'),
    tests: { match: ['2026-10-05T09:30:45Z', '1999-12-31T23:59:59.9-0330'], noMatch: ['2026-10-05 09:30:45Z', '2026-10-05T24:00:00Z'] },
  },
  {
    id: 'preset:duplicate-words',
    category: 'Text cleanup',
    name: 'Duplicate words',
    description: 'A word repeated right after itself, kept once.',
    pattern: String.raw`\b(\w+)\s+\1\b`,
    flags: 'gi',
    replacement: '$1',
    sample: lines('This is is a test of the the backreference.', 'The theory is fine.'),
  },
  {
    id: 'preset:trailing-whitespace',
    category: 'Text cleanup',
    name: 'Trailing whitespace',
    description: 'Spaces and tabs at the end of each line, removed.',
    pattern: String.raw`[ \t]+$`,
    flags: 'gm',
    replacement: '',
    sample: lines('first line   ', 'second line\t', 'clean line'),
  },
  {
    id: 'preset:repeated-spaces',
    category: 'Text cleanup',
    name: 'Repeated spaces',
    description: 'Two or more spaces in a row, collapsed into one.',
    pattern: ' {2,}',
    flags: 'g',
    replacement: ' ',
    sample: 'Too    many  spaces here.',
  },
  {
    id: 'preset:blank-lines',
    category: 'Text cleanup',
    name: 'Blank lines',
    description: 'Lines that are empty or only whitespace, removed.',
    pattern: String.raw`^[ \t]*\n`,
    flags: 'gm',
    replacement: '',
    sample: lines('one', '', '  ', 'two', '', 'three'),
  },
  {
    id: 'preset:split-camel-case',
    category: 'Text cleanup',
    name: 'Split camelCase',
    description: 'Puts a space between a lowercase letter or digit and the capital after it.',
    pattern: '([a-z0-9])([A-Z])',
    flags: 'g',
    replacement: '$1 $2',
    sample: lines('parseHttpResponse', 'userId2Name'),
  },
  {
    id: 'preset:line-endings-lf',
    category: 'Text cleanup',
    name: 'Windows/Mac line endings to LF',
    description: 'Converts CRLF and old-Mac CR line endings to Unix LF. The replacement uses the \\n escape switch.',
    pattern: String.raw`\r\n?`,
    flags: 'g',
    replacement: '\\n',
    replacementEscapes: true,
    sample: 'Windows line\r\nOld Mac line\rUnix line\n',
  },
  {
    id: 'preset:git-commit',
    category: 'Logs and identifiers',
    name: 'Git commit hash',
    description: 'A short or full hexadecimal Git object ID (7–40 characters).',
    pattern: String.raw`\b[0-9a-f]{7,40}\b`,
    flags: 'gi',
    sample: lines('Fixed in 4a7d1ed414474e4033ac29ccb8653d9b and cherry-picked as 9fceb02.', '123abc is too short.'),
    tests: { match: ['9fceb02', '4a7d1ed414474e4033ac29ccb8653d9b'], noMatch: ['123abc', 'g4a7d1e'] },
  },
  {
    id: 'preset:log-level',
    category: 'Logs and identifiers',
    name: 'Log level',
    description: 'Common application log levels, including WARN and WARNING.',
    pattern: String.raw`\b(?:trace|debug|info|warn(?:ing)?|error|fatal)\b`,
    flags: 'gi',
    sample: lines('2026-10-05 INFO server started', 'WARN cache is cold', 'ERROR connection refused', 'notice is not a standard level'),
    tests: { match: ['TRACE', 'WARNING', 'fatal'], noMatch: ['notice', 'informational'] },
  },
  {
    id: 'preset:code-marker',
    category: 'Logs and identifiers',
    name: 'TODO / FIXME marker',
    description: 'Common code annotations, optionally with an owner in parentheses and a colon.',
    pattern: String.raw`\b(?:TODO|FIXME|HACK|XXX)(?!\w)(?:\([^\r\n)]*\))?:?`,
    flags: 'g',
    sample: lines('// TODO: add retry', '# FIXME(bob): handle empty input', '// HACK temporary compatibility path', 'DONE is not matched'),
    tests: { match: ['TODO:', 'FIXME(bob):', 'HACK'], noMatch: ['DONE', 'TODOLIST'] },
  },
  {
    id: 'preset:quoted-string',
    category: 'Code and markup',
    name: 'Double-quoted string',
    description: 'Allows escaped quotes and backslashes inside.',
    pattern: String.raw`"(?:[^"\\]|\\.)*"`,
    flags: 'g',
    sample: String.raw`say("hello", "she said \"hi\"", "C:\\temp")`,
  },
  {
    id: 'preset:html-tag',
    category: 'Code and markup',
    name: 'HTML tag',
    description: 'Opening, closing and self-closing tags, with the tag name as group 1.',
    pattern: String.raw`<\/?([a-z][a-z0-9-]*)\b[^>]*>`,
    flags: 'gi',
    sample: lines('<p class="intro">Hello <em>world</em><br/></p>', '<my-widget data-id="7"></my-widget>'),
  },
  {
    id: 'preset:markdown-link',
    category: 'Code and markup',
    name: 'Markdown link to HTML',
    description: 'Turns [text](url) into an <a> element.',
    pattern: String.raw`\[(?<text>[^\]]+)\]\((?<url>[^)\s]+)\)`,
    flags: 'g',
    replacement: '<a href="$<url>">$<text></a>',
    sample: 'Read [the guide](https://example.com/guide) or [write to us](mailto:team@example.com).',
  },
  {
    id: 'preset:line-comment',
    category: 'Code and markup',
    name: 'Line comment (//)',
    description: 'From // to the end of the line. Naive: also matches // inside strings.',
    pattern: String.raw`\/\/.*$`,
    flags: 'gm',
    sample: lines('const a = 1 // the answer', '// a whole-line comment', 'const url = "https://example.com"'),
  },
];
