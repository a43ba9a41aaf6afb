import { describe, expect, it } from 'vitest';
import { writeProject } from './project';
import { findTextSpan } from './project-text';
import { readProjectBytes, type ProjectRead } from './reader';

const utf8 = (text: string) => new TextEncoder().encode(text);
const head = '"format":"glimmet-project","version":1,"flavor":"pcre2","pattern":"a","flags":"g"';

/** A project read with its text taken out of its bytes where it can be, and read whole; each as
 * what it read (the text decoded from its bytes) or its fault's sentence. */
async function bothWays(bytes: Uint8Array) {
  const read = (latin1From: number) =>
    readProjectBytes({ bytes: bytes.slice() }, latin1From).then(
      (got: ProjectRead) => {
        const { latin1Text, ...rest } = got;
        if (!latin1Text) return { read: rest, route: 'whole' };
        return { read: { ...rest, workspace: { ...rest.workspace, text: new TextDecoder('latin1').decode(latin1Text) } }, route: 'bytes' };
      },
      (error: Error) => ({ fault: error.message, route: 'whole' }),
    );
  return { fromBytes: await read(0), whole: await read(Infinity) };
}

describe('a project’s text read out of its bytes', () => {
  // Each case: the file's text (or bytes), and whether its text can be read out of the bytes.
  const cases: [string, string | Uint8Array, boolean][] = [
    ['as Glimmet writes it', writeProject({ workspace: { flavor: 'pcre2', pattern: 'a+', flags: 'g', text: 'one\ntwo\n' } }), true],
    ['every escape and Latin-1 letter', writeProject({ workspace: { flavor: 'pcre2', pattern: 'x', flags: '', text: 'q"\\/\b\f\n\r\t\u0001 größe façade ÿ\u00a0' } }), true],
    ['\\u escapes in either case, and a solidus escaped', `{${head},"text":"\\u00e9\\u00C0\\u0041\\/\\u0009"}`, true],
    ['the text before the other fields, with nesting after it', `{"text":"first","tests":{"match":["a","text"],"noMatch":[]},${head},"pipeline":[{"kind":"replace","pattern":"a","flags":"","replacement":"b"}]}`, true],
    ['a "text" key inside nested values only', `{${head},"tests":{"match":["x"],"noMatch":[]},"other":{"text":"inner"},"list":[{"text":"x"}]}`, false],
    ['an empty text', `{${head},"text":""}`, true],
    ['a byte-order mark first', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(`{${head},"text":"é"}`)]), true],
    ['whitespace everywhere', `\r\n\t{ ${head.replace(/:/g, ' : ')} ,\n "text"\t:\r\n "spaced" \n}\n`, true],
    ['backslashes before the closing quote', `{${head},"text":"ends in \\\\\\\\"}`, true],
    ['a character past U+00FF', writeProject({ workspace: { flavor: 'pcre2', pattern: 'x', flags: '', text: 'a € b' } }), false],
    ['an astral character', writeProject({ workspace: { flavor: 'pcre2', pattern: 'x', flags: '', text: 'a 😀 b' } }), false],
    ['a C1 control, which the web’s Latin-1 reads otherwise', writeProject({ workspace: { flavor: 'pcre2', pattern: 'x', flags: '', text: 'a\u0085b' } }), false],
    ['a \\u escape past U+00FF', `{${head},"text":"\\u0100"}`, false],
    ['a \\u escape of a C1 control', `{${head},"text":"\\u009f"}`, false],
    ['a lone surrogate escaped', `{${head},"text":"\\ud800"}`, false],
    ['bytes that aren’t UTF-8 in the text', new Uint8Array([...utf8(`{${head},"text":"a`), 0xff, ...utf8('b"}')]), false],
    ['bytes that aren’t UTF-8 elsewhere', new Uint8Array([...utf8(`{${head},"text":"ab","x":"`), 0xff, ...utf8('"}')]), true],
    ['two "text" keys, the last of which JSON keeps', `{${head},"text":"first","text":"second"}`, false],
    ['a key spelled with an escape', `{${head},"te\\u0078t":"escaped key"}`, false],
    ['a text that isn’t a string', `{${head},"text":null}`, false],
    ['a text that is a list', `{${head},"text":["a"]}`, false],
    ['a text too long for a project', `{${head},"text":"${'x'.repeat(50_000_001)}"}`, false],
    ['a raw control character in the text', `{${head},"text":"a\tb"}`, false],
    ['an unknown escape', `{${head},"text":"a\\xb"}`, false],
    ['a \\u escape cut short', `{${head},"text":"\\u00e"}`, false],
    ['a text never closed', `{${head},"text":"open`, false],
    ['a comma missing after the text', `{${head},"text":"a" "x":1}`, false],
    ['garbage after the object', `{${head},"text":"a"} trailing`, false],
    ['a list at the top', `[{${head},"text":"a"}]`, false],
    ['a damaged field beside a good text', `{"format":"glimmet-project","version":1,"flavor":"nope","pattern":"a","flags":"","text":"a"}`, false],
    ['too many tests beside a good text', `{${head},"text":"a","tests":{"match":${JSON.stringify(Array.from({ length: 1_001 }, () => 'm'))}}}`, false],
  ];

  it.each(cases)('reads the same as the whole read: %s', async (_what, file, fromBytes) => {
    const bytes = typeof file === 'string' ? utf8(file) : file;
    const both = await bothWays(bytes);
    expect(both.fromBytes).toEqual({ ...both.whole, route: fromBytes ? 'bytes' : 'whole' });
    expect(both.whole.route).toBe('whole');
  });

  it('finds the top-level text and nothing else', () => {
    const file = `{"tests":{"text":"no"},"text" : "yes \\" \\\\","after":["text"]}`;
    const span = findTextSpan(utf8(file))!;
    expect(file.slice(span.start, span.end)).toBe('yes \\" \\\\');
  });

  it('unescapes a large text in the bytes themselves, the hash still that of the bytes as they came', async () => {
    const text = `${'größe façade line\n'.repeat(300_000)}end "quoted" \\ back`;
    const bytes = utf8(writeProject({ workspace: { flavor: 'pcre2', pattern: 'a', flags: 'g', text } }));
    const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((byte) => byte.toString(16).padStart(2, '0')).join('');
    const held: { bytes: Uint8Array<ArrayBuffer> | null } = { bytes };
    const read = await readProjectBytes(held);
    expect(held.bytes).toBeNull();
    expect(read.savedHash).toBe(digest);
    expect(read.workspace).toEqual({ flavor: 'pcre2', pattern: 'a', flags: 'g' });
    // The text's bytes are the file's own buffer, overwritten.
    expect(read.latin1Text!.buffer).toBe(bytes.buffer);
    expect(new TextDecoder('latin1').decode(read.latin1Text)).toBe(text);
  });
});
