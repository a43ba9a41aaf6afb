/**
 * Share links: one workbench state in an address's fragment, "v1." + base64url of raw DEFLATE of a
 * compact JSON object with one-letter keys. The reader bounds its work before it starts (the
 * link's length) and while it inflates (the bytes that came out, fed a few KB of input at a time),
 * and the nesting of what came out before it is parsed, so a crafted link costs a few megabytes at
 * most; it never throws.
 */
import { jsEngineNames } from '../engines/javascript/detect';
import { isFlavorId } from '../flavors/registry';
import { grouped } from './grouped';
import {
  flagsLimit, isPlainObject, oneOf, quoteForMessage, readChain, readTestCases, recordLimits, textUpTo,
  type WorkspaceSnapshot,
} from './records';

/** The longest fragment the reader looks at, after the "#". */
export const shareLinkLimit = 2_000_000;
/** The most bytes a link may inflate to. */
export const shareInflatedLimit = 4_000_000;
/**
 * The deepest nesting of arrays and objects a link's JSON may have. A link Glimmet makes nests
 * four deep (the snapshot, its test details, a detail, its groups); a crafted one of a few
 * thousand characters can inflate to millions of nested arrays, which parsing would build.
 */
export const shareDepthLimit = 32;

const prefix = 'v1.';
/**
 * Input is handed to the decompressor in pieces sized so that each inflates to about this many
 * bytes, going by the ratio seen so far: a bomb is fed a few hundred bytes at a time, while an
 * ordinary text goes in large pieces. The web view inflates each piece whole, so this bounds memory.
 */
const outputPerPiece = 262_144;
const smallestPiece = 256;
const largestPiece = 65_536;

/** A snapshot as a link carries it: the flavor absent for JavaScript, and maybe the engine it was made in. */
export type SharedWorkspace = WorkspaceSnapshot & { engine?: string };

/** The fragment text of a link to the snapshot, without the "#". */
export async function encodeShareLink(snapshot: SharedWorkspace): Promise<string> {
  const object: Record<string, unknown> = { p: snapshot.pattern, f: snapshot.flags };
  if (snapshot.flavor !== undefined && snapshot.flavor !== 'javascript') object.l = snapshot.flavor;
  if (snapshot.engine !== undefined) object.j = snapshot.engine;
  if (snapshot.replacement !== undefined) object.r = snapshot.replacement;
  if (snapshot.replacementEscapes === true) object.e = 1;
  if (snapshot.text !== undefined) object.t = snapshot.text;
  if (snapshot.tests !== undefined) {
    object.m = snapshot.tests.match ?? [];
    object.n = snapshot.tests.noMatch ?? [];
    if (snapshot.tests.details !== undefined) object.d = snapshot.tests.details;
  }
  if (snapshot.pipeline && snapshot.pipeline.length > 0) object.s = snapshot.pipeline;
  const bytes = new TextEncoder().encode(JSON.stringify(object));
  const compressed = await new Response(
    new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw')),
  ).arrayBuffer();
  return prefix + base64UrlEncode(new Uint8Array(compressed));
}

/** A link read: the snapshot, or why the text is no link, as a clause ("it is damaged or cut short"). */
export type ShareLinkReading = { link: SharedWorkspace } | { fault: string };

const damagedLink = 'it is damaged or cut short';
/** The fault of a text that isn't a link at all. */
export const notALink = 'it isn’t a Glimmet link';
/** The faults of a link past one of the reader's caps. */
export const overLengthFault = `it is longer than ${grouped(shareLinkLimit)} characters, more than Glimmet opens`;
export const overUnpackedFault = `it unpacks to more than ${grouped(shareInflatedLimit)} bytes, more than Glimmet opens`;
export const overDepthFault = `it nests its contents more than ${shareDepthLimit} levels deep, more than Glimmet opens`;

/** The white space `String.prototype.trim` drops. */
const isSpace = (code: number): boolean =>
  (code >= 0x09 && code <= 0x0d) || code === 0x20 || code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) ||
  code === 0x2028 || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;

/**
 * Whether the link in `text` (white space around it dropped, from its first "#", or the whole
 * text without one, as the reader is handed it) is longer than the reader opens. Read in place:
 * nothing of the text is copied, so a link too long is refused before any copy of it is made.
 */
export function linkOverLength(text: string): boolean {
  if (text.length <= shareLinkLimit) return false;
  let start = 0;
  let end = text.length;
  while (start < end && isSpace(text.charCodeAt(start))) start++;
  while (end > start && isSpace(text.charCodeAt(end - 1))) end--;
  const hash = text.indexOf('#', start);
  const from = hash >= 0 && hash < end ? hash + 1 : start;
  return end - from > shareLinkLimit;
}

/** Whether JSON text (as UTF-8 bytes) nests arrays and objects deeper than `limit`, brackets inside strings not counted. */
export function nestsDeeperThan(json: Uint8Array, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < json.length; i++) {
    const byte = json[i];
    if (inString) {
      if (byte === 0x5c) i++;
      else if (byte === 0x22) inString = false;
    } else if (byte === 0x22) {
      inString = true;
    } else if (byte === 0x5b || byte === 0x7b) {
      if (++depth > limit) return true;
    } else if (byte === 0x5d || byte === 0x7d) {
      depth--;
    }
  }
  return false;
}

/**
 * Reads a link, answering the snapshot it carries or why it is none: a wrong prefix, too long, bad
 * base64, a broken or oversized DEFLATE stream, JSON nested too deep, bad JSON or fields. Never throws.
 */
export async function readShareLink(text: string): Promise<ShareLinkReading> {
  try {
    const at = text.startsWith('#') ? 1 : 0;
    if (!text.startsWith(prefix, at)) {
      const version = /^v(\d{1,9})\./.exec(text.slice(at, at + 16));
      return { fault: version && Number(version[1]) > 1 ? 'it was made by a newer Glimmet; update to open it' : notALink };
    }
    // Measured before anything is made of the text.
    if (text.length - at > shareLinkLimit) {
      return { fault: overLengthFault };
    }
    const compressed = base64UrlDecode(text.slice(at + prefix.length));
    if (compressed === null) return { fault: damagedLink };
    const inflated = await inflateBounded(compressed, shareInflatedLimit);
    if (inflated === 'over') {
      return { fault: overUnpackedFault };
    }
    if (inflated === 'broken') return { fault: damagedLink };
    if (nestsDeeperThan(inflated, shareDepthLimit)) return { fault: overDepthFault };
    let value: unknown;
    try {
      value = JSON.parse(new TextDecoder().decode(inflated));
    } catch {
      return { fault: damagedLink };
    }
    return readLinkObject(value);
  } catch {
    return { fault: damagedLink };
  }
}

/** The snapshot a link carries, or null when the text is no link. Never throws. */
export async function decodeShareLink(text: string): Promise<SharedWorkspace | null> {
  const reading = await readShareLink(text);
  return 'link' in reading ? reading.link : null;
}

function readLinkObject(value: unknown): ShareLinkReading {
  if (!isPlainObject(value)) return { fault: damagedLink };
  const pattern = textUpTo(value.p, recordLimits.pattern);
  const flags = textUpTo(value.f, flagsLimit);
  if (pattern === undefined || flags === undefined) return { fault: 'it has no pattern, or one too long, or no flags' };
  const link: SharedWorkspace = { pattern, flags };
  if (value.l !== undefined) {
    if (!isFlavorId(value.l)) return { fault: `its flavor (${quoteForMessage(value.l)}) isn’t one Glimmet knows` };
    link.flavor = value.l;
  }
  const engine = oneOf(value.j, jsEngineNames);
  if (engine !== undefined) link.engine = engine;
  const replacement = textUpTo(value.r, recordLimits.pattern);
  if (replacement !== undefined) link.replacement = replacement;
  if (value.e === 1) link.replacementEscapes = true;
  const text = textUpTo(value.t, recordLimits.text);
  if (text !== undefined) link.text = text;
  const tests = readTestCases({ match: value.m, noMatch: value.n, details: value.d });
  if (tests !== undefined && (value.m !== undefined || value.n !== undefined)) link.tests = tests;
  const chain = readChain(value.s);
  if (chain !== undefined) link.pipeline = chain;
  return { link };
}

/**
 * Inflates raw DEFLATE bytes, answering "over" once more than `limit` bytes came out and "broken"
 * when the stream is broken. Input goes in a few KB at a time and only after the output so far was read, so
 * memory stays near the limit whatever the stream would inflate to.
 */
async function inflateBounded(input: Uint8Array<ArrayBuffer>, limit: number): Promise<Uint8Array | 'over' | 'broken'> {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const pieces: Uint8Array[] = [];
  let total = 0;
  let over = false;
  let broken = false;

  const reading = (async () => {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      total += value.byteLength;
      if (total > limit) {
        over = true;
        await reader.cancel().catch(() => {});
        await writer.abort().catch(() => {});
        return;
      }
      pieces.push(value);
    }
  })().catch(() => {
    broken = true;
  });

  try {
    let at = 0;
    while (at < input.length && !over && !broken) {
      const ratio = at === 0 ? 1_032 : Math.max(1, total / at);
      const piece = Math.min(largestPiece, Math.max(smallestPiece, Math.floor(outputPerPiece / ratio)));
      // `ready` resolves once the decompressor has taken what it was given, so its output is drained
      // by the reading loop before the next piece goes in.
      await writer.ready;
      await writer.write(input.subarray(at, at + piece));
      at += piece;
    }
    if (!over && !broken) await writer.close();
  } catch {
    broken = true;
  }
  await reading;
  if (over) return 'over';
  if (broken) return 'broken';
  const out = new Uint8Array(total);
  let offset = 0;
  for (const piece of pieces) {
    out.set(piece, offset);
    offset += piece.byteLength;
  }
  return out;
}

const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const alphabetIndex = new Int16Array(128).fill(-1);
for (let i = 0; i < alphabet.length; i++) alphabetIndex[alphabet.charCodeAt(i)] = i;
// Standard base64 characters read the same, so a link written with "+" and "/" still opens.
alphabetIndex['+'.charCodeAt(0)] = 62;
alphabetIndex['/'.charCodeAt(0)] = 63;

/** Unpadded base64url. */
export function base64UrlEncode(bytes: Uint8Array): string {
  const out: string[] = [];
  let chunk = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const left = bytes.length - i;
    chunk += alphabet[(n >> 18) & 63] + alphabet[(n >> 12) & 63];
    if (left > 1) chunk += alphabet[(n >> 6) & 63];
    if (left > 2) chunk += alphabet[n & 63];
    if (chunk.length >= 8_192) {
      out.push(chunk);
      chunk = '';
    }
  }
  out.push(chunk);
  return out.join('');
}

/** The bytes of base64url text (padding optional), or null when it is not base64. */
export function base64UrlDecode(text: string): Uint8Array<ArrayBuffer> | null {
  let end = text.length;
  while (end > 0 && text[end - 1] === '=') end--;
  if (end % 4 === 1 || text.length - end > 2) return null;
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let bits = 0;
  let buffer = 0;
  let at = 0;
  for (let i = 0; i < end; i++) {
    const code = text.charCodeAt(i);
    const digit = code < 128 ? alphabetIndex[code] : -1;
    if (digit < 0) return null;
    buffer = (buffer << 6) | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[at++] = (buffer >> bits) & 0xff;
    }
  }
  return out.subarray(0, at);
}

