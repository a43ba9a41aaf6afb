// The `perl` flavor: the Perl interpreter in a WebAssembly module, driven through
// glimmet_perl.c and the package Glimmet.pm. Patterns are compiled by qr//, matches found by
// m//g and replacements made by s///e, so Perl's own rules apply to both. Offsets come back in
// characters (code points).
//
// The interpreter cannot recover from a die: every failure ends the call with a trap after the
// die hook has recorded Perl's message; the adapter starts a fresh instance and reports it.

import { maxLength, runWithEngine, type CompileInfo, type FindResult, type MatchRecord, type RegexEngine, type RunRequest, type RunResult } from '../contract';
import { checkRunClock } from '../run-deadline';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiBadDescriptor, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { ReplacedLength, readCString } from '../wasm/utf8-calls';
import { codePointOffsetWalker, matchesFromOffsets } from '../match-offsets';

interface PerlExports extends ReactorExports {
  pl_alloc(bytes: number): number;
  pl_free(pointer: number): void;
  pl_compile(pattern: number, length: number, flags: number, flagsLength: number): number;
  pl_find(text: number, length: number, all: number, limit: number, replacement: number, replacementLength: number): number;
  pl_replaced(): number;
  pl_out(): number;
  pl_out_length(): number;
  pl_message(): number;
}

export const perlStackMessage = 'Perl gave up on this pattern (it ran out of stack)';
const messageBytes = 4096;

/**
 * The module's WASI calls: standard input reads as empty (the interpreter's main program is read
 * from it), no environment, the real clock, no preopened folders; everything else, writing to an
 * output stream included, is not supported.
 */
const wasi: WasiAnswers = {
  errno: wasiNotSupported,
  answers: { environ_sizes_get: 0, environ_get: 0, fd_prestat_get: wasiBadDescriptor },
  calls: {
    fd_read: (memory, _fd, _vectors, _count, read) => {
      new DataView(memory.buffer).setUint32(read, 0, true);
      return 0;
    },
    // Also read every 65,536 steps of the match loop, where a run past its time gives up.
    clock_time_get: (memory, _clock, _precision, time) => {
      checkRunClock();
      new DataView(memory.buffer).setBigUint64(time, BigInt(Date.now()) * 1_000_000n, true);
      return 0;
    },
  },
};

/** The flag letters Perl is given after qr//'s closing delimiter: i, m, s, x and n, in that order. */
export function perlFlagLetters(flags: string): string {
  return ['i', 'm', 's', 'x', 'n'].filter((letter) => flags.includes(letter)).join('');
}

const evalTail = / at \(eval \d+\) line \d+(?:, within string|, at end of line|, at EOF)?\.?$/;

/**
 * Perl's message as the user sees it: without the lines about the evaluated code, the
 * "syntax error" lines when a more telling line is there, the "(eval N) line M" places and the
 * delimiter U+0001 of the code the package evaluates.
 */
export function cleanPerlMessage(message: string): string {
  let lines = message.split('\n').filter((line) => line !== '' && !/^Execution of \(eval \d+\)/.test(line));
  const telling = lines.filter((line) => !/^syntax error at \(eval \d+\)/.test(line));
  if (telling.length > 0) lines = telling;
  return lines
    .map((line) =>
      line
        .replace(evalTail, '')
        .replace(/ at \(eval \d+\) line \d+, near "/g, ' near "')
        .replace(/\u0001/g, ''),
    )
    .join('\n')
    .trim();
}

/**
 * The Perl adapter. Made by `load` from the module's bytes; serves one run at a time. The
 * interpreter of an instance starts at its first compile; after a restart (`fresh`), a find
 * compiles the last good pattern again first.
 */
export class PerlRegex extends GlueAdapter<PerlExports> implements RegexEngine {
  private groups = 0;
  private source = '';
  private flags = '';
  private fresh = true;

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'pl', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<PerlRegex> {
    const engine = new PerlRegex(await compileModule(bytes), replacedLimit);
    // The interpreter's first compile and search start Perl itself and compile the package: done
    // once here, that time counts as loading rather than against the user's first run and its
    // time limit, which a busy machine could otherwise spend on it.
    engine.find('aab c', 10, '$+{w}', engine.compile('(?<w>a+)b|c', '').names);
    return engine;
  }

  protected start(): void {
    super.start();
    this.fresh = true;
  }

  private out(x: PerlExports): string {
    return this.reactor.memory.readUtf8(x.pl_out(), x.pl_out_length());
  }

  private describe(x: PerlExports): string {
    return cleanPerlMessage(readCString(this.reactor.memory, x.pl_message(), messageBytes)) || perlStackMessage;
  }

  compile(source: string, flags: string): CompileInfo {
    const letters = perlFlagLetters(flags);
    const { groups, names } = this.withTexts(
      [source, letters],
      (x, [pattern, given]) => {
        const groups = x.pl_compile(pattern.pointer, pattern.length, given.pointer, given.length);
        return { groups, names: this.out(x) };
      },
      (_failure, x) => this.describe(x),
    );
    this.groups = groups;
    this.source = source;
    this.flags = flags;
    this.fresh = false;
    const named = new Array<string | undefined>(groups + 1).fill(undefined);
    for (const line of names.split('\n')) {
      const tab = line.indexOf('\t');
      if (tab < 0) continue;
      for (const number of line.slice(tab + 1).split(',')) named[Number(number)] = line.slice(0, tab);
    }
    return { groups, names: named };
  }

  find(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[]): FindResult {
    if (this.fresh) this.compile(this.source, this.flags);
    const texts = replacement === undefined ? [text] : [text, replacement];
    const { entries, pieces } = this.withSubject(
      texts,
      (x, [subject, template]) => {
        x.pl_find(subject.pointer, subject.length, limit === 1 ? 0 : 1, limit, template?.pointer ?? 0, template?.length ?? 0);
        const entries = this.out(x);
        if (template === undefined) return { entries, pieces: '' };
        x.pl_replaced();
        return { entries, pieces: this.out(x) };
      },
      (_failure, x) => this.describe(x),
    );
    const offsets = entries === '' ? [] : entries.split(/[;,]/).map(Number);
    const count = offsets.length / (2 * (this.groups + 1));
    const matches = matchesFromOffsets(offsets, 0, count, names.slice(0, this.groups + 1), codePointOffsetWalker(text));
    if (replacement === undefined) return { matches };
    return { matches, replacements: this.pieces(pieces, text, matches) };
  }

  /** The pieces of a replacing find, each given as its length in characters, ":" and the piece. */
  private pieces(packed: string, text: string, matches: readonly MatchRecord[]): string[] {
    const length = new ReplacedLength(text.length, this.replacedLimit);
    const pieces: string[] = [];
    for (let at = 0; at < packed.length && pieces.length < matches.length; ) {
      const colon = packed.indexOf(':', at);
      let end = colon + 1;
      for (let points = Number(packed.slice(at, colon)); points > 0; points--) {
        const unit = packed.charCodeAt(end);
        end += unit >= 0xd800 && unit <= 0xdbff && end + 1 < packed.length ? 2 : 1;
      }
      const piece = packed.slice(colon + 1, end);
      length.add(piece, matches[pieces.length]);
      pieces.push(piece);
      at = end;
    }
    return pieces;
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runWithEngine(this, request, maxMatches);
  }
}
