// What a new text changes of the text it replaces, as the byte ranges the host splices into the
// file: the bytes kept at either end and the new bytes between. Pure, so the Files tab and its
// tests share it with no host.

/** Any character outside ASCII, whose UTF-8 form takes more than one byte. */
const beyondAscii = /[^\u0000-\u007f]/;

/** The UTF-8 length of `text` from `start` to `end` (a whole number of characters). */
function utf8Length(text: string, start: number, end: number): number {
  // Mostly ASCII: one native scan settles it, where a loop over the characters would take
  // seconds over a folder's texts.
  if (!beyondAscii.test(text.slice(start, end))) return end - start;
  let bytes = 0;
  for (let i = start; i < end; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < end) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

/** The runs two texts are compared in, longest first: equal runs are compared natively, and only
 * the last few characters one at a time. */
const compareRuns = [4096, 256, 16, 1];

/** How many characters `a` and `b` share at their starts (`fromEnd` false) or at their ends,
 * up to `most`. */
function sharedLength(a: string, b: string, most: number, fromEnd: boolean): number {
  let shared = 0;
  for (const run of compareRuns) {
    while (shared + run <= most) {
      const same = fromEnd
        ? a.slice(a.length - shared - run, a.length - shared) === b.slice(b.length - shared - run, b.length - shared)
        : a.slice(shared, shared + run) === b.slice(shared, shared + run);
      if (!same) break;
      shared += run;
    }
  }
  return shared;
}

/** How many UTF-16 units two texts share at their starts and, after those, at their ends; neither
 * end splits a surrogate pair. */
export function sharedEnds(before: string, after: string): { start: number; end: number } {
  const shorter = Math.min(before.length, after.length);
  let start = sharedLength(before, after, shorter, false);
  if (start > 0 && (before.charCodeAt(start - 1) & 0xfc00) === 0xd800) start--;
  let end = sharedLength(before, after, shorter - start, true);
  if (end > 0 && (before.charCodeAt(before.length - end) & 0xfc00) === 0xdc00) end--;
  return { start, end };
}

/** What a new text changes of the text read, as the host splices it into the file's bytes: the
 * UTF-8 bytes kept from the start (`head`) and from the end (`tail`) of the text read, and the
 * new bytes between. Only what changed then crosses to the host, which compares the file with
 * the version read before it splices. */
export function changedPart(before: string, after: string, encoder: TextEncoder): { head: number; tail: number; middle: Uint8Array } {
  const { start, end } = sharedEnds(before, after);
  return {
    head: utf8Length(before, 0, start),
    tail: utf8Length(before, before.length - end, before.length),
    middle: encoder.encode(after.slice(start, after.length - end)),
  };
}
