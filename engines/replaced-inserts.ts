// A replaced text as the page rebuilds it: the run's subject, which the page holds already, with
// each match replaced by its own piece of one string of replacements. On a text of megabytes with
// a few thousand matches that string is kilobytes, where the replaced text would cross from the
// worker whole. Only a replaced text that is exactly that is sent so: every replacement marked
// (none past the match limit), each where its match was, and the text between them the subject's.

/** Where the run's matches lie in its subject. */
export interface MatchPositions {
  readonly length: number;
  start(i: number): number;
  end(i: number): number;
}

/**
 * The replacements' length in all when a replaced text of `replacedLength` units has each of the
 * `count` matches replaced by its span (`spans` holding start and end pairs), every match kept,
 * with as many units between the spans as the subject of `subjectLength` units has between the
 * matches; otherwise -1.
 */
function alignedLength(matches: MatchPositions, count: number, spans: ArrayLike<number>, subjectLength: number, replacedLength: number): number {
  const n = matches.length;
  if (count !== n || spans.length !== 2 * n) return -1;
  let lastEnd = 0;
  let written = 0;
  let length = 0;
  for (let i = 0; i < n; i++) {
    const start = matches.start(i);
    const end = matches.end(i);
    const from = spans[2 * i];
    const to = spans[2 * i + 1];
    if (!(start >= lastEnd && end >= start && from - written === start - lastEnd && to >= from)) return -1;
    length += to - from;
    lastEnd = end;
    written = to;
  }
  return replacedLength - written === subjectLength - lastEnd ? length : -1;
}

/**
 * The replacements of `text` one after another, when `text` is `subject` with match `i` replaced
 * by the text of span `i` (`spans` holding start and end pairs) for every match, as many as
 * `count`; otherwise null.
 */
export function replacementInserts(subject: string, matches: MatchPositions, text: string, spans: Float64Array, count: number): string | null {
  if (alignedLength(matches, count, spans, subject.length, text.length) < 0) return null;
  const n = matches.length;
  const pieces: string[] = new Array(n);
  let lastEnd = 0;
  let written = 0;
  for (let i = 0; i < n; i++) {
    const from = spans[2 * i];
    if (text.slice(written, from) !== subject.slice(lastEnd, matches.start(i))) return null;
    pieces[i] = text.slice(from, spans[2 * i + 1]);
    lastEnd = matches.end(i);
    written = spans[2 * i + 1];
  }
  if (text.slice(written) !== subject.slice(lastEnd)) return null;
  return pieces.join('');
}

/**
 * The units of the replacements of a replaced text made as UTF-16 `units` by copying its subject's
 * units between the matches, one after another, when every match of the `subjectLength` units'
 * subject was kept and stands where its piece does (span `i` of `spans`, start and end pairs);
 * otherwise null, and the text is sent whole. The units between the pieces are not compared: they
 * are the subject's by the way the text was made.
 */
export function insertUnits(matches: MatchPositions, count: number, subjectLength: number, units: Uint16Array, spans: ArrayLike<number>): Uint16Array | null {
  const length = alignedLength(matches, count, spans, subjectLength, units.length);
  if (length < 0) return null;
  const inserts = new Uint16Array(length);
  let at = 0;
  for (let i = 0; i < matches.length; i++) {
    inserts.set(units.subarray(spans[2 * i], spans[2 * i + 1]), at);
    at += spans[2 * i + 1] - spans[2 * i];
  }
  return inserts;
}

/** A subject split at line feeds, with where each line starts. */
export interface SubjectLines {
  readonly lines: readonly string[];
  readonly starts: Float64Array;
}

export function subjectLines(subject: string): SubjectLines {
  const lines = subject.split('\n');
  const starts = new Float64Array(lines.length);
  for (let i = 1; i < lines.length; i++) starts[i] = starts[i - 1] + lines[i - 1].length + 1;
  return { lines, starts };
}

/**
 * The lines (split at line feeds alone) of the replaced text `replacementInserts` described: the
 * subject with match `i` replaced by the next `spans[2i + 1] - spans[2i]` units of `inserts`. A
 * line without a match is the subject's own string, and no text of megabytes is joined only to be
 * split into lines again. Throws a RangeError when they don't fit together.
 */
export function linesFromInserts(subject: SubjectLines, matches: MatchPositions, spans: ArrayLike<number>, inserts: string): string[] {
  const n = matches.length;
  if (spans.length !== 2 * n) throw new RangeError('replaced spans that are not one a match');
  return linesInPlace(subject, matches, spans, inserts) ?? linesAnew(subject.lines, matches, spans, inserts);
}

/**
 * The replaced lines when no match and no replacement holds a line feed, so that each line stands
 * where the subject's did and only the lines with a match are made; otherwise null.
 */
function linesInPlace({ lines, starts }: SubjectLines, matches: MatchPositions, spans: ArrayLike<number>, inserts: string): string[] | null {
  if (inserts.includes('\n')) return null;
  const out = lines.slice();
  const n = matches.length;
  let line = 0;
  let taken = 0;
  let at = 0;
  for (let i = 0; i < n; ) {
    while (line + 1 < lines.length && starts[line + 1] <= matches.start(i)) line++;
    const text = lines[line];
    const from = starts[line];
    const lineEnd = from + text.length;
    if (matches.start(i) > lineEnd) return null;
    let made = '';
    at = Math.max(at, from);
    for (; i < n && matches.start(i) <= lineEnd; i++) {
      const start = matches.start(i);
      const end = matches.end(i);
      const size = spans[2 * i + 1] - spans[2 * i];
      if (!(start >= at && end >= start && end <= lineEnd && size >= 0 && taken + size <= inserts.length)) return null;
      made += text.slice(at - from, start - from) + inserts.slice(taken, taken + size);
      taken += size;
      at = end;
    }
    out[line] = made + text.slice(at - from);
  }
  return taken === inserts.length ? out : null;
}

/** The replaced lines made one after another, line feeds in matches and replacements and all. */
function linesAnew(lines: readonly string[], matches: MatchPositions, spans: ArrayLike<number>, inserts: string): string[] {
  const n = matches.length;
  const out: string[] = [];
  // The replaced line being made, from the last line feed written; none while lines pass whole.
  let open = '';
  // Appends `piece`, which may hold line feeds, to the replaced text.
  const write = (piece: string) => {
    let feed = piece.indexOf('\n');
    if (feed < 0) {
      open += piece;
      return;
    }
    out.push(open + piece.slice(0, feed));
    let at = feed + 1;
    while ((feed = piece.indexOf('\n', at)) >= 0) {
      out.push(piece.slice(at, feed));
      at = feed + 1;
    }
    open = piece.slice(at);
  };
  let i = 0;
  let taken = 0;
  // Where the subject is next kept: the end of the last match.
  let kept = 0;
  let pos = 0;
  for (const line of lines) {
    const lineEnd = pos + line.length;
    const from = pos;
    pos = lineEnd + 1;
    // The whole line and its line feed in a match.
    if (kept > lineEnd) continue;
    if (open === '' && kept <= from && (i >= n || matches.start(i) > lineEnd)) {
      out.push(line);
      continue;
    }
    let at = Math.max(kept, from);
    while (i < n && matches.start(i) <= lineEnd) {
      const start = matches.start(i);
      const end = matches.end(i);
      const size = spans[2 * i + 1] - spans[2 * i];
      if (!(start >= at && end >= start && size >= 0 && taken + size <= inserts.length)) throw new RangeError('replacements that do not fit the text');
      open += line.slice(at - from, start - from);
      write(inserts.slice(taken, taken + size));
      taken += size;
      at = kept = end;
      i++;
      if (end > lineEnd) break;
    }
    if (at <= lineEnd) {
      out.push(open + line.slice(at - from));
      open = '';
    }
  }
  if (i < n || taken !== inserts.length || kept >= pos) throw new RangeError('replacements that do not fit the text');
  return out;
}
