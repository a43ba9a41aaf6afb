// The pattern emitter: writes a source pattern's tree for a target flavor node by node. This
// file holds the dispatch over node types and the structural constructs (sequences, anchors,
// groups, inline modes, repetition, references and the constructs only some flavors have);
// characters, classes and properties are written by the base class.

import { flavorOf, isPosix, syntaxOf, type FlavorId } from '../../flavors/registry';
import { lookbehindTakes } from '../../flavors/syntax';
import type {
  AnchorNode, BackrefNode, FlagsNode, GroupNode, PatternNode, QuantifiedNode, SequenceNode,
} from '../../flavors/tree';
import { groupNameRule } from '../insert/names';
import { EmitterCore, type EmitterOptions } from './emitter-base';
import {
  canMatchEmpty, flavorHasFlag, hasCapture, icuLookbehindProblem, isAsciiScoped, javaLookbehindProblem, lengthRange, repeatedAtomicLoop, variableAlternative,
  repeatedCapture, ungreedyFlavor, unicodeShorthands,
} from './measures';

export { type GroupRef } from './emitter-base';

/** The mode letters each target accepts inside «(?…)» and «(?…:…)». */
const inlineLetters: Readonly<Partial<Record<FlavorId, string>>> = {
  javascript: 'ims', pcre2: 'imnsxJU', go: 'imsU', re2: 'imsU', python: 'aimsux', dotnet: 'imnsx',
  java: 'idmsuxU', rust: 'imsUxR', icu: 'imswx', ruby: 'imx', perl: 'imnsxa', swift: 'imnsxU',
};

const onlyInlineSwitches = /^(?:\(\?[\p{L}^-]*\))*$/u;
/** An inline switch or group that turns m on somewhere in the pattern. */
const inlineMultiline = /\(\?\^?[a-zA-Z]*m[a-zA-Z-]*[:)]/;

/** An assertion that always holds, which .NET doesn't see through. */
const keptApart = '(?<!(?!))';

/** What ^ with m follows beyond \n in Java (without d) and ICU: ICU's also follows \v and \f. */
const lineStartsAfter = (flavor: FlavorId): string => (flavor === 'icu' ? '\\r, \\v, \\f and Unicode’s other line ends' : '\\r and Unicode’s other line ends');

/** Java's $ and \Z (without d) and ICU's stand before \r\n and Unicode's other line ends too. */
const everyBreak = (f: FlavorId, flags: string) => (f === 'java' && !flags.includes('d')) || f === 'icu';

export class PatternEmitter extends EmitterCore {
  /** Atomic groups and possessive repeats that .NET would fold into the repeat around them. */
  private readonly unfolded = new Set<PatternNode>();
  /** How many lookbehinds the node being written is inside. */
  private lookbehindDepth = 0;
  /** Whether the quantifiers written now swap greed: the source's U mode, where the target has none. */
  private swapped = this.flipLazy;

  constructor(options: EmitterOptions) {
    super(options);
  }

  private copied(node: { start: number; end: number }, what: string): string {
    this.note(`${this.label} has no ${what}`);
    return this.slice(node);
  }

  /** The text of one node for the target. */
  node(node: PatternNode): string {
    switch (node.type) {
      case 'char':
        return this.charNode(node);
      case 'literal':
        return this.literalNode(node);
      case 'dot':
        return this.dotNode(node);
      case 'shorthand':
        return this.shorthandNode(node);
      case 'property':
        return this.property(node);
      case 'class': {
        const text = this.classNode(node);
        if (this.to === 'dotnet' && node.negated && /\\[bB]/.test(this.source)) return `(?:${text}|[^\\s\\S])`;
        return text;
      }
      case 'sequence':
        return this.sequence(node);
      case 'alternation':
        if (isPosix(this.from) !== this.posix) {
          this.note(
            'POSIX takes the longest match of all the alternatives; the Perl family takes the first alternative that matches, so a|ab finds a there, ab in POSIX',
            'differs',
          );
        }
        return node.alternatives.map((alternative) => this.node(alternative)).join(this.op('|'));
      case 'group':
        return this.posix ? this.posixGroup(node) : this.group(node);
      case 'quantified':
        return this.quantified(node);
      case 'backref':
        return this.backref(node);
      case 'anchor':
        return this.posix ? this.posixAnchor(node) : this.anchor(node);
      case 'flags':
        return this.inlineFlags(node, node.modifiers);
      case 'recursion':
        return this.syntax.recursion ? this.slice(node) : this.copied(node, 'recursion like (?R) or (?1)');
      case 'verb':
        return this.syntax.verbs ? this.slice(node) : this.copied(node, `(*${node.name}) and the like`);
      case 'callout':
        return this.to === 'pcre2' ? this.slice(node) : this.copied(node, 'callouts');
      case 'balanced':
        return this.copied(node, 'balanced match like %b()');
      case 'frontier':
        return this.copied(node, 'frontier like %f[%w]');
      case 'and':
        return this.copied(node, '\\& (all of these must match here)');
      case 'optionalSequence':
        return this.copied(node, '\\%[…] (as much of a sequence as matches)');
      case 'position':
        return this.copied(node, this.slice(node));
      case 'comment': {
        const text = this.slice(node);
        if (this.extended && text.startsWith('#')) return text;
        if (['pcre2', 'python', 'dotnet'].includes(this.to)) return `(?#${node.text.replace(/\)/g, '')})`;
        // A target whose x mode has # comments keeps the comment as one, in an x-mode group when
        // the pattern is not written in x mode.
        if (flavorHasFlag(this.to, 'x')) {
          const comment = `#${node.text.replace(/[\n\r]/g, ' ')}\n`;
          return this.extended ? comment : `(?x:${comment})`;
        }
        this.note(`${this.label} has no comments in patterns, so they are left out`, 'differs');
        return '';
      }
      case 'error':
        this.note(`Not converted: ${node.message}`);
        return this.slice(node);
      default:
        return this.slice(node);
    }
  }

  private sequence(node: SequenceNode): string {
    const pieces: string[] = [];
    const gap = (start: number, end: number) => {
      const text = this.source.slice(start, end);
      if (this.extended && /^\s*$/.test(text)) pieces.push(text);
    };
    let at = node.start;
    node.items.forEach((item, i) => {
      gap(at, item.start);
      this.atFirst = i === 0;
      this.atLast = i === node.items.length - 1;
      pieces.push(this.node(item));
      at = item.end;
    });
    gap(at, node.end);
    return pieces.join('');
  }

  private quantified(node: QuantifiedNode): string {
    const target = node.target;
    if (target.type === 'backref' && this.emptyInJavaScript(target)) return '';
    if (canMatchEmpty(target)) {
      this.note(
        `A repeated or optional part that can match an empty string, like (a?)*, matches and captures differently in ${this.fromLabel} and ${this.label}`,
        'differs',
      );
    }
    if (isPosix(this.from) !== this.posix && node.min !== node.max && lengthRange(target)[1] > 1) {
      this.note(
        'POSIX takes the longest match overall; the Perl family repeats as it first can, so with a repeated part of more than one character, as in \\w*(..)+, the match can end sooner there',
        'differs',
      );
    }
    const repeated = target.type === 'group' && (target.kind === 'capture' || target.kind === 'named') ? target.body : target;
    if (node.max !== 1 && (this.from === 'javascript' || this.to === 'javascript') && hasCapture(repeated)) {
      this.note('JavaScript clears the groups inside a repeated group on each repetition; the other flavors keep their last match', 'differs');
    }
    const pair = `${this.from}>${this.to}`;
    if (target.type === 'shorthand' && target.letter === 'R' && (pair === 'pcre2>java' || pair === 'java>pcre2')) {
      this.note('A repeated \\R gives nothing back in PCRE2, as if possessive; in Java it does, so they can match differently', 'differs');
    }
    const own = this.source.slice(node.quantifier.start, node.quantifier.end);
    if (this.from === 'pcre2' && /^\{\s*,/.test(own)) {
      this.note('PCRE2 before 10.43 reads {,n} as plain text; from 10.43 on it repeats up to n times', 'differs');
    }
    if (this.from === 'javascript' && !/[uv]/.test(this.flags) && target.type === 'char' && target.value.length === 2) {
      this.note('JavaScript without u repeats only the second half of a character beyond U+FFFF, as in 😀+');
    }
    // .NET reads UTF-16 units too, whatever its flags.
    if (this.from === 'dotnet' && this.to !== 'dotnet' && target.type === 'char' && target.value.length === 2) {
      this.note('.NET repeats only the second half of a character beyond U+FFFF, as in 😀+');
    }
    if (node.max !== null && node.min > node.max) {
      this.note(`${this.label} refuses a repetition like ${this.source.slice(node.quantifier.start, node.quantifier.end)}, whose least count is above its greatest`);
    }
    // .NET folds (?>a+){2} into one atomic a{2,}: an assertion that always holds, (?<!(?!)),
    // placed after the loop in the atomic group keeps the two repeats apart.
    const atomicLoop = this.to === 'dotnet' ? repeatedAtomicLoop(node) : null;
    if (atomicLoop) this.unfolded.add(atomicLoop);
    let written = this.node(target);
    // .NET writes a character beyond U+FFFF as its two halves: the repeat takes both.
    if (this.to === 'dotnet' && target.type === 'char' && target.value.length === 2) written = `(?:${written})`;
    // A target with atomic groups but no possessive quantifiers (.NET) writes a++ as (?>a+).
    if (node.possessive && !this.syntax.possessive && this.syntax.atomicGroups) {
      const own = this.source.slice(node.quantifier.start, node.quantifier.end - 1);
      return `(?>${written}${own}${this.unfolded.has(node) ? keptApart : ''})`;
    }
    if (target.type === 'quantified' && this.to !== 'rust') written = this.posix ? written : `(?:${written})`;
    return written + (this.posix ? this.posixQuantifier(node) : this.quantifier(node));
  }

  private canonical(node: QuantifiedNode): string {
    const { min, max } = node;
    if (max === null) return min === 0 ? '*' : min === 1 ? '+' : `{${min},}`;
    if (min === 0 && max === 1) return '?';
    return min === max ? `{${min}}` : `{${min},${max}}`;
  }

  private quantifier(node: QuantifiedNode): string {
    let possessive = node.possessive === true;
    const lazy = !possessive && node.lazy !== this.swapped;
    if (possessive && !this.syntax.possessive) {
      this.note(`${this.label} has no possessive quantifiers like ++, so they become greedy ones`, 'differs');
      possessive = false;
    }
    if ((this.to === 'go' || this.to === 're2') && (node.min > 1000 || (node.max ?? 0) > 1000)) {
      this.note(`${this.label} allows at most 1000 repetitions in {n,m}`);
    }
    if (this.to === 'pcre2' && (node.min > 65535 || (node.max ?? 0) > 65535)) {
      this.note('PCRE2 allows at most 65535 repetitions in {n,m}');
    }
    const own = this.source.slice(node.quantifier.start, node.quantifier.end);
    if (!this.swapped && possessive === (node.possessive === true) && !/\{\s*,|\s|\\/.test(own)) return own;
    return this.canonical(node) + (lazy ? '?' : possessive ? '+' : '');
  }

  private posixQuantifier(node: QuantifiedNode): string {
    if (node.possessive) {
      this.note(`${this.label} has no possessive quantifiers like ++, so they become greedy ones`, 'differs');
    } else if (node.lazy !== this.swapped) {
      this.note(`${this.label} has no lazy quantifiers like *?: POSIX takes the longest match`);
    }
    if (node.min > 255 || (node.max ?? 0) > 255) this.note(`${this.label} allows at most 255 repetitions in {n,m}`);
    const { min, max } = node;
    if (max === null && min === 0) return '*';
    if (max === null && min === 1) return this.op('+');
    if (min === 0 && max === 1) return this.op('?');
    const inner = max === null ? `${min},` : min === max ? `${min}` : `${min},${max}`;
    return this.bre ? `\\{${inner}\\}` : `{${inner}}`;
  }

  private asciiNote(): void {
    if (!this.unicodeDiffers()) return;
    const which = this.to === 'dotnet' || this.to === 'icu' ? this.fromLabel : this.label;
    this.note(`\\b knows only ASCII letters in ${which}`, 'differs');
  }

  private anchor(node: AnchorNode): string {
    const m = this.flags.includes('m');
    const to = this.to;
    const text = this.slice(node);
    switch (node.kind) {
      case 'start': {
        if (isPosix(this.realFrom) && node.start !== 0) {
          this.note(
            'POSIX (musl, as macOS’s grep) gives up a match where a ^ that isn’t first in the pattern can’t match, even in an alternative like (^|a) or an optional group',
            'differs',
          );
        }
        const strict = (f: FlavorId) => f === 'pcre2' || f === 'java' || f === 'icu';
        const multiline = m || inlineMultiline.test(this.source);
        if (multiline && this.jsOther()) {
          this.note(`With m, ^ in JavaScript also follows \\r and the Unicode line separators; in ${this.jsOther()} only \\n`, 'differs');
        }
        if (multiline && !this.jsOther() && everyBreak(this.from, this.flags) !== everyBreak(to, this.toFlags)) {
          const [which, other] = everyBreak(this.from, this.flags) ? [this.from, this.label] : [to, this.fromLabel];
          this.note(`With m, ^ in ${flavorOf(which).label} also follows ${lineStartsAfter(which)}; in ${other} only \\n`, 'differs');
        } else if (multiline && (this.from === 'icu') !== (to === 'icu') && everyBreak(this.from, this.flags) && everyBreak(to, this.toFlags)) {
          this.note(`With m, ^ in ICU also follows \\v and \\f; in ${this.from === 'icu' ? this.label : this.fromLabel} it doesn’t`, 'differs');
        }
        if (multiline && strict(this.from) !== strict(to)) {
          const which = strict(this.from) ? this.fromLabel : this.label;
          this.note(`With m, ^ in ${which} doesn’t match after a line break that ends the text; the others do`, 'differs');
        }
        if (multiline && (this.from === 'java') !== (to === 'java')) {
          this.note(`With m, ^ in Java doesn’t match in an empty text; in ${this.from === 'java' ? this.label : this.fromLabel} it does`, 'differs');
        }
        return '^';
      }
      case 'end': {
        if (everyBreak(this.from, this.flags) !== everyBreak(to, this.toFlags)) {
          const [which, other] = everyBreak(this.from, this.flags) ? [this.fromLabel, this.label] : [this.label, this.fromLabel];
          this.note(`${which}’s $ also stands before \\r\\n and Unicode’s other line ends, ${other}’s before \\n only`, 'differs');
        }
        const finalBreak = !m && syntaxOf(this.from).dollarBeforeFinalBreak;
        const veryEnd = !m && !finalBreak;
        if (finalBreak && to === 'javascript') return '(?=\\n?$)';
        if (finalBreak && !this.syntax.dollarBeforeFinalBreak) {
          this.note(`$ in ${this.label} matches only at the very end, not before a final line break`, 'differs');
          return '$';
        }
        // Python's \Z is the very end, as \z is elsewhere.
        if (veryEnd && to === 'python') return '\\Z';
        if (veryEnd && this.syntax.dollarBeforeFinalBreak) return '\\z';
        if (m && this.jsOther()) {
          this.note(`With m, $ in JavaScript also stops at \\r and the Unicode line separators; in ${this.jsOther()} only at \\n`, 'differs');
        }
        return '$';
      }
      case 'boundary':
      case 'nonBoundary': {
        if (node.kind === 'nonBoundary' && this.from !== to && (this.from === 're2' || to === 're2')) {
          this.note(
            '\\B in RE2 can also match inside a character past ASCII (between the bytes of é, say), where the other engines see no place at all',
            'differs',
          );
        }
        if (isPosix(this.from)) {
          this.note(`POSIX (musl) counts the very start and end of the text as word boundaries, whatever is there; ${this.label} only next to a word character`, 'differs');
        }
        if (this.asciiScope && to !== 'rust' && unicodeShorthands(to, this.toFlags)) {
          if (to === 'python') return `(?a:${text})`;
          this.note(`\\b in (?-u:…) knows only ASCII letters; in ${this.label} every script’s`, 'differs');
          return text;
        }
        this.asciiNote();
        // Rust refuses an ASCII \B in a pattern that matches text (it could fall inside a character).
        if (this.scopedAscii && to === 'rust') {
          if (node.kind === 'boundary') return `(?-u:${text})`;
          this.note(`\\B in ${this.label} knows every script’s letters, in ${this.fromLabel} only ASCII`, 'differs');
          return text;
        }
        if (this.scopedAscii && to === 'python') return `(?a:${text})`;
        return text;
      }
      case 'textStart':
        if (to === 'javascript') return m ? '(?<![\\s\\S])' : '^';
        return '\\A';
      case 'textEnd':
        if (to === 'javascript') return m ? '(?![\\s\\S])' : '$';
        return to === 'python' ? '\\Z' : '\\z';
      case 'textEndNewline':
        if (everyBreak(this.from, this.flags) && !everyBreak(to, this.toFlags)) {
          this.note(`${this.fromLabel}’s \\Z also stands before \\r\\n and Unicode’s other line ends, ${this.label}’s before \\n only`, 'differs');
        }
        if (to === 'javascript') return '(?=\\n?(?![\\s\\S]))';
        if (to === 'python') return '(?=\\n?\\Z)';
        if (everyBreak(to, this.toFlags) && !everyBreak(this.from, this.flags)) return '(?=\\n?\\z)';
        if (!this.syntax.endBeforeFinalBreak) {
          this.note(`${this.label} has no \\Z (end of text or before a final line break); \\z is the very end`, 'differs');
          return '\\z';
        }
        return '\\Z';
      case 'searchStart':
        if (!this.syntax.searchStart) this.note(`${this.label} has no \\G`);
        return '\\G';
      case 'keep':
        if (!this.syntax.keepOut) this.note(`${this.label} has no \\K; a lookbehind can often do the same`);
        return '\\K';
      case 'matchEnd':
        this.note(`${this.label} has no \\ze; a lookahead can often do the same`);
        return '';
      case 'symbolStart':
      case 'symbolEnd':
        this.note(`${this.label} has no symbol boundaries like \\_< and \\_>`);
        return '';
      case 'graphemeBoundary':
        if (to !== 'java') this.note(`${this.label} has no \\b{g} (a boundary between grapheme clusters)`);
        return '\\b{g}';
      default:
        return this.wordEdge(node);
    }
  }

  /** \< \> and their half forms. */
  private wordEdge(node: AnchorNode): string {
    // Rust's own \< and \> came with regex 1.10; the build's crate (1.7.1) refuses them.
    if (this.to === 'rust' && this.from === 'rust') return this.slice(node);
    this.asciiNote();
    if (this.asciiScope && unicodeShorthands(this.to, this.toFlags)) {
      this.note(`\\< and \\> in (?-u:…) know only ASCII letters; in ${this.label} every script’s`, 'differs');
    }
    const half = node.kind === 'wordStartHalf' || node.kind === 'wordEndHalf';
    if (this.to === 'go' || this.to === 're2' || this.to === 'rust') {
      this.note(`${this.label} has no word starts and ends like \\< and \\>; \\b is the nearest`, 'differs');
      return half ? '' : '\\b';
    }
    const forms: Record<string, string> = {
      wordStart: '(?:\\b(?=\\w))', wordEnd: '(?:\\b(?<=\\w))', wordStartHalf: '(?:(?<!\\w))', wordEndHalf: '(?:(?!\\w))',
    };
    return forms[node.kind] ?? this.slice(node);
  }

  private posixAnchor(node: AnchorNode): string {
    const m = this.flags.includes('m');
    const label = this.label;
    switch (node.kind) {
      case 'start':
        if (node.start !== 0 && !this.cppTarget()) {
          this.note(
            'POSIX (musl, as macOS’s grep) gives up a match where a ^ that isn’t first in the pattern can’t match, even in an alternative like (^|a) or an optional group',
            'differs',
          );
        }
        if (this.bre && !this.atFirst) this.note(`${label} reads ^ as an anchor only at the start of the pattern, a group or an alternative`);
        if (m && this.from === 'javascript') {
          this.note(`With m, ^ in JavaScript also follows \\r and the Unicode line separators; in ${label} only \\n`, 'differs');
        } else if (m && everyBreak(this.from, this.flags)) {
          this.note(`With m, ^ in ${this.fromLabel} also follows ${lineStartsAfter(this.from)}; in ${label} only \\n`, 'differs');
        }
        return '^';
      case 'end':
        if (this.bre && !this.atLast) this.note(`${label} reads $ as an anchor only at the end of the pattern, a group or an alternative`);
        if (m && this.from === 'javascript') {
          this.note(`With m, $ in JavaScript also stops at \\r and the Unicode line separators; in ${label} only at \\n`, 'differs');
        } else if (everyBreak(this.from, this.flags)) {
          this.note(`${this.fromLabel}’s $ also stands before \\r\\n and Unicode’s other line ends, ${label}’s before \\n only`, 'differs');
        }
        if (!m && syntaxOf(this.from).dollarBeforeFinalBreak) {
          this.note(`$ in ${label} matches only at the very end, not before a final line break`, 'differs');
        }
        return '$';
      case 'boundary':
      case 'nonBoundary':
      case 'wordStart':
      case 'wordEnd':
        if (node.kind === 'boundary' || node.kind === 'nonBoundary') {
          this.note(`${label} (musl) counts the very start and end of the text as word boundaries, whatever is there`, 'differs');
        }
        if (this.unicodeDiffers()) this.note(`\\b in ${label} knows every script’s letters, in ${this.fromLabel} only ASCII`, 'differs');
        return { boundary: '\\b', nonBoundary: '\\B', wordStart: '\\<', wordEnd: '\\>' }[node.kind];
      case 'textStart':
      case 'textEnd':
      case 'textEndNewline': {
        if (m) {
          this.note(`${label} has no very start or end of the text with m: ^ and $ are the line’s there`);
        } else {
          if (node.kind === 'textEndNewline') this.note(`${label}’s $ is the very end, not before a final line break`, 'differs');
          const placed = node.kind === 'textStart' ? this.atFirst : this.atLast;
          if (this.bre && !placed) {
            this.note(`${label} reads ^ and $ as anchors only at the start and end of the pattern, a group or an alternative`);
          }
        }
        return node.kind === 'textStart' ? '^' : '$';
      }
      default:
        return this.copied(node, this.slice(node));
    }
  }

  /** When exactly one side is JavaScript, the other side's label; else empty. */
  private jsOther(): string {
    if ((this.from === 'javascript') === (this.to === 'javascript')) return '';
    return this.from === 'javascript' ? this.label : this.fromLabel;
  }

  private cppTarget(): boolean {
    return this.realTo.startsWith('cpp-');
  }

  /** The group's body written, with its number marked closed afterwards. */
  private body(node: GroupNode): string {
    // An inline switch inside the group holds to its end.
    const swapped = this.swapped;
    if (node.number !== undefined) this.openedGroups.add(node.number);
    const text = this.node(node.body);
    this.swapped = swapped;
    if (node.number !== undefined) this.closedGroups.add(node.number);
    return text;
  }

  /**
   * The source's U (swap greed) in inline letters, where the target has no such mode: it is taken
   * out of the letters and the quantifiers it governs are written with their greed swapped.
   */
  private swapGreed(letters: string): string {
    if (!letters.includes('U') || !ungreedyFlavor(this.from) || ungreedyFlavor(this.to)) return letters;
    const [on, off = ''] = letters.split('-');
    if (on.includes('U')) this.swapped = true;
    if (off.includes('U')) this.swapped = false;
    return letters.replace(/U/g, '').replace(/-$/, '');
  }

  private group(node: GroupNode): string {
    const opening = this.source.slice(node.start, node.body.start);
    const closing = node.unterminated ? '' : ')';
    const copiedWith = (what: string) => {
      this.note(`${this.label} has no ${what}`);
      return opening + this.body(node) + closing;
    };
    const to = this.to;
    switch (node.kind) {
      case 'capture':
        this.handNumbered(node);
        return '(' + this.body(node) + closing;
      case 'named': {
        const name = node.name ?? '';
        const rule = groupNameRule(to);
        if (rule.test !== null && !rule.test.test(name)) this.note(`“${name}” can’t name a group in ${this.label}: a group name there is ${rule.wording}`);
        // Python, and the Go, RE2 and Rust builds here, read only the P form of a named group.
        return (this.syntax.namedGroup === '(?P<name>' ? `(?P<${name}>` : `(?<${name}>`) + this.body(node) + closing;
      }
      case 'noncapture':
        return '(?:' + this.body(node) + closing;
      case 'lookahead':
      case 'negLookahead':
      case 'lookbehind':
      case 'negLookbehind': {
        if (!this.syntax.lookahead) return copiedWith('lookarounds');
        this.lookaroundChecks(node);
        const open = { lookahead: '(?=', negLookahead: '(?!', lookbehind: '(?<=', negLookbehind: '(?<!' }[node.kind];
        const behind = node.kind === 'lookbehind' || node.kind === 'negLookbehind';
        if (behind) this.lookbehindDepth++;
        const text = open + this.body(node) + closing;
        if (behind) this.lookbehindDepth--;
        return text;
      }
      case 'atomic':
        if (!this.syntax.atomicGroups) return copiedWith('atomic groups');
        return '(?>' + this.body(node) + (this.unfolded.has(node) ? keptApart : '') + closing;
      case 'branchReset':
        return this.syntax.branchReset ? opening + this.body(node) + closing : copiedWith('branch reset groups');
      case 'scriptRun':
        return to === 'pcre2' ? opening + this.body(node) + closing : copiedWith('script runs');
      case 'conditional':
        return this.conditional(node, opening, closing);
      case 'modifiers':
        return this.modifierGroup(node, closing);
      case 'balancing':
        return copiedWith('balancing groups');
      default:
        return copiedWith('the absent operator (?~…)');
    }
  }

  private conditional(node: GroupNode, opening: string, closing: string): string {
    const condition = node.condition;
    const to = this.to;
    const copiedWith = (what: string) => {
      this.note(`${this.label} has no ${what}`);
      return opening + this.body(node) + closing;
    };
    if (!this.syntax.conditionals || !condition) return copiedWith('conditionals');
    // .NET reads (?(name)…) whose name no group has as a test of the text: (?(?=name)…).
    const expression = this.from === 'dotnet' && condition.kind === 'group' && condition.name !== undefined && !this.groups.some((g) => g.name === condition.name);
    if (to === 'python' && (condition.kind !== 'group' || expression)) return copiedWith('conditionals on anything but a group');
    if (expression) return `(?(?=${condition.name})` + this.body(node) + closing;
    if (to === 'dotnet' && condition.kind !== 'group' && condition.kind !== 'assert') {
      return copiedWith('conditionals on DEFINE, recursion or versions');
    }
    let head = this.source.slice(node.start, condition.end);
    if (condition.kind === 'group' && (to === 'python' || condition.name === undefined)) {
      // The condition names the group the target knows, renumbered as the references are.
      const mapped = condition.number !== undefined ? this.groupRef(condition.number) : undefined;
      const ref = condition.name ?? (mapped === undefined ? undefined : 'name' in mapped ? mapped.name : String(mapped.number));
      if (ref !== undefined) head = `(?(${ref})`;
    }
    return head + this.body(node) + closing;
  }

  private modifierGroup(node: GroupNode, closing: string): string {
    const swapped = this.swapped;
    const letters = this.swapGreed(node.modifiers ?? '');
    const opening = this.modifiers(letters);
    const saved = this.asciiScope;
    const savedPython = this.pythonAsciiScope;
    const [on, off = ''] = letters.split('-');
    if (this.from === 'rust') {
      if (off.includes('u')) this.asciiScope = true;
      else if (on.includes('u')) this.asciiScope = false;
    }
    if (this.from === 'python' && on.includes('a')) this.pythonAsciiScope = true;
    const text = opening + this.body(node) + closing;
    this.asciiScope = saved;
    this.pythonAsciiScope = savedPython;
    this.swapped = swapped;
    return text;
  }

  private lookaroundChecks(node: GroupNode): void {
    const behind = node.kind === 'lookbehind' || node.kind === 'negLookbehind';
    const [least, greatest] = lengthRange(node.body);
    const to = this.to;
    if (behind) {
      const kind = this.syntax.lookbehind;
      if (!lookbehindTakes(kind, 'alternatives') && least !== greatest) this.note(`${this.label}’s lookbehind must match a fixed length`);
      else if (!lookbehindTakes(kind, 'any') && greatest === Infinity) this.note(`${this.label}’s lookbehind must have a limited length`);
      else if (kind === 'alternatives' && variableAlternative(node.body)) {
        this.note('PCRE2 before 10.43 needs each alternative of a lookbehind to have a fixed length');
      }
      else if (to === 'java' && javaLookbehindProblem(node.body)) {
        this.note('Java’s lookbehind can’t repeat a group with alternatives or of varying length, as in (a|b){2}');
      } else if (to === 'icu' && icuLookbehindProblem(node.body)) {
        this.note('ICU’s lookbehind can’t hold a lazy quantifier (even a??), nor a lookaround that repeats without end, as (?=a+)');
      }
      if (this.from === 'java' && greatest === Infinity) {
        this.note('Java takes a lookbehind without a length limit, but doesn’t always match it as the others do', 'differs');
      }
    }
    const negative = node.kind === 'negLookahead' || node.kind === 'negLookbehind';
    if ((this.from === 'java') !== (to === 'java') && (negative ? hasCapture(node.body) : repeatedCapture(node.body))) {
      this.note('A group inside a lookaround: Java can keep what it captured on a try that failed, the others don’t', 'differs');
    }
  }

  /** Whether some top-level alternative of a lookbehind's body can match more than one length. */
  /** .NET's (?<7>…) takes the number it is given; elsewhere a group is numbered by its place. */
  private handNumbered(node: GroupNode): void {
    if (this.from === 'dotnet' && this.to !== 'dotnet' && /^\(\?(?:<\d+>|'\d+')/.test(this.source.slice(node.start, node.body.start))) {
      this.note(`${this.label} has no groups numbered by hand like .NET’s (?<7>…), so they are numbered here by their place`, 'differs');
    }
  }

  private posixGroup(node: GroupNode): string {
    const write = () => this.op('(') + this.body(node) + (node.unterminated ? '' : this.op(')'));
    const copiedWith = (what: string) => {
      this.note(`${this.label} has no ${what}`);
      return this.source.slice(node.start, node.body.start) + this.body(node) + (node.unterminated ? '' : ')');
    };
    switch (node.kind) {
      case 'capture':
        this.handNumbered(node);
        return write();
      case 'named': {
        const mapped = this.groupRef(node.number ?? 0);
        const number = 'number' in mapped ? mapped.number : node.number;
        this.note(`${this.label} has no named groups: (?<${node.name}>…) is group ${number} there`, 'differs');
        return write();
      }
      case 'noncapture':
        this.note(`${this.label} has no non-capturing groups: (?:…) becomes a group, and the groups after it are numbered on`, 'differs');
        return write();
      case 'modifiers':
        this.note(`${this.label} can’t switch modes for a part, as (?i:…) does`);
        return write();
      case 'lookahead':
      case 'negLookahead':
      case 'lookbehind':
      case 'negLookbehind':
        return copiedWith('lookarounds');
      case 'atomic':
        return copiedWith('atomic groups');
      case 'conditional':
        return copiedWith('conditionals');
      default:
        return copiedWith('groups like this one');
    }
  }

  /** PCRE2's ASCII options (aD, aS, aW, aP, aT) taken out of mode letters, with their notes. */
  private asciiModes(letters: string, atStart = false): string {
    if (this.from !== 'pcre2' || this.to === 'pcre2' || !letters.includes('a')) return letters;
    const meant: string[] = [];
    const firstA = letters.indexOf('a');
    const dash = letters.indexOf('-');
    const rest = letters.replace(/a([DSWPT]?)/g, (_, which: string) => {
      for (const w of which ? [which] : ['D', 'S', 'W', 'P', 'T']) if (!meant.includes(w)) meant.push(w);
      return '';
    });
    if (dash >= 0 && firstA > dash) return rest;
    if (this.to === 'python' && ['D', 'S', 'W'].every((w) => meant.includes(w))) {
      return rest.startsWith('^') ? '^a' + rest.slice(1) : 'a' + rest;
    }
    if (unicodeShorthands(this.to, this.toFlags) && !(atStart && isAsciiScoped(this.source))) {
      const names = meant.filter((w) => 'DSW'.includes(w)).map((w) => '\\' + w.toLowerCase());
      if (names.length > 0) this.note(`${this.label} has no inline mode for ASCII-only ${names.join(', ')}: here they know every script`, 'differs');
    } else if (this.to === 'javascript' && meant.includes('S') && this.source.includes('\\s')) {
      this.note('JavaScript’s \\s takes Unicode’s spaces too (\\u00a0, \\u2028 and more), not only ASCII’s', 'differs');
    }
    return rest;
  }

  /** The opening of a scoped mode group with the letters the target has. */
  private modifiers(letters: string, atStart = false): string {
    let l = this.asciiModes(letters, atStart);
    if (l.includes('U') && ungreedyFlavor(this.from) !== ungreedyFlavor(this.to)) {
      this.note(`Inline U means something else in ${this.label}, so it is left out`);
      l = l.replace(/U/g, '');
    }
    if (this.from === 'rust' && this.to !== 'rust') l = l.replace(/u/g, '');
    if (l.includes('R') && this.to !== 'rust') {
      this.note(`${this.label} has no CRLF mode: ^, $ and . see only \\n as a line break`, 'differs');
      l = l.replace(/R/g, '');
    }
    let [onPart, offPart = ''] = l.split('-');
    const accepted = inlineLetters[this.to] ?? '';
    // (?^…) turns off every mode it doesn't name: the target, which has no ^, says which.
    if (onPart.startsWith('^')) offPart += [...'imsn'].filter((c) => !onPart.includes(c) && !offPart.includes(c) && this.mayBeOn(c)).join('');
    const missing: string[] = [];
    const keep = (part: string) =>
      [...part]
        .filter((c) => {
          if (c === '^') return false;
          const has = accepted.includes(c);
          if (!has && !missing.includes(c)) missing.push(c);
          return has && (c !== 'x' || this.extended);
        })
        .join('');
    // Python's (?a), at the start or for a group, says what a target without Unicode shorthands already does.
    if (this.from === 'python' && !unicodeShorthands(this.to, this.toFlags)) onPart = onPart.replace('a', '');
    const on = keep(onPart);
    const off = keep(offPart);
    if (missing.length > 0) this.note(`${this.label} has no inline ${missing.join(', ')} mode`);
    if (!on && !off) return '(?:';
    return `(?${on}${off ? '-' + off : ''}:`;
  }

  /** Whether the source's flags or one of its inline switches turn mode `letter` on. */
  private mayBeOn(letter: string): boolean {
    return this.flags.includes(letter) || new RegExp(`\\(\\?\\^?[a-zA-Z]*${letter}[a-zA-Z-]*[:)]`).test(this.source);
  }

  /** An inline mode switch that holds to the end of its group or pattern. */
  private inlineFlags(node: FlagsNode, given: string): string {
    const letters = this.posix ? given : this.swapGreed(given);
    // (?) and (?-) change nothing: nothing to write.
    if (!/[^-]/.test(letters)) return '';
    const atStart = onlyInlineSwitches.test(this.source.slice(0, node.start));
    const to = this.to;
    if (this.posix) {
      if (atStart && /^i+$/.test(letters)) {
        if (!this.movedFlags.includes('i')) this.movedFlags += 'i';
      } else {
        this.note(`${this.label} has no inline modes like (?i)`);
      }
      return '';
    }
    if (to === 'javascript' || (to === 'python' && !atStart)) {
      const ascii = this.asciiModes(letters, atStart);
      if (ascii !== letters) return /[^-]/.test(ascii) ? this.inlineFlags(node, ascii) : '';
    }
    if (to !== 'javascript' && (to !== 'python' || atStart)) {
      if (to === 'python' && letters.includes('-')) {
        this.note('Python can’t switch modes off for the rest of a pattern');
        return this.slice(node);
      }
      const inner = this.modifiers(letters, atStart).slice(2, -1);
      return inner ? `(?${inner})` : '';
    }
    if (atStart && !letters.includes('-')) {
      for (const c of letters) if ('ims'.includes(c) && !this.movedFlags.includes(c)) this.movedFlags += c;
      return '';
    }
    this.note(`${this.label} can’t switch modes for the rest of a pattern; use (?i:…) around the part instead`);
    return this.slice(node);
  }

  /** The group a reference names, by its number in the source. */
  private referredGroup(node: BackrefNode): number | undefined {
    return node.number ?? this.groups.find((g) => g.name === node.name)?.number;
  }

  /**
   * A JavaScript reference to a group that hasn't closed yet (one after it, or one around it)
   * always matches empty: JavaScript clears a repeated group's captures on each repetition, so
   * no earlier capture reaches it. In a lookbehind, which matches from right to left, it does.
   */
  private emptyInJavaScript(node: BackrefNode): boolean {
    const group = this.referredGroup(node);
    return this.realFrom === 'javascript' && this.lookbehindDepth === 0 && group !== undefined && !this.closedGroups.has(group);
  }

  private backref(node: BackrefNode): string {
    if (this.emptyInJavaScript(node)) return '';
    const byNumber = node.number !== undefined;
    const ref = byNumber ? `\\${node.number}` : '';
    const posixSide = isPosix(this.from) || this.posix || this.cppSide();
    const realFromLabel = this.realFromLabel();
    if (this.otherEngine && byNumber && posixSide) {
      if (this.nullableGroups.has(node.number!)) {
        this.note(`${ref} refers to a group that can match nothing, which ${this.label} doesn’t match as ${realFromLabel} does`, 'differs');
      } else if (this.optionalGroups.has(node.number!)) {
        this.note(`${ref} refers to a group that may not take part in the match, which ${this.label} doesn’t take as ${realFromLabel} does`, 'differs');
      }
      if ((isPosix(this.from) || this.cppSide()) && !this.closedGroups.has(node.number!)) {
        this.note(`${ref} refers to a group that isn’t closed before it, which ${this.label} doesn’t take as POSIX does`);
      }
    }
    const other = this.jsOther();
    const group = this.referredGroup(node);
    if (other && group !== undefined) {
      const refText = this.slice(node);
      if (!this.closedGroups.has(group)) {
        this.note(`${refText} comes before its group closes: JavaScript matches it as empty there, ${other} fails`, 'differs');
      } else if (this.optionalGroups.has(group)) {
        this.note(`${refText} refers to a group that may not take part in the match: JavaScript then matches it as empty, ${other} fails`, 'differs');
      }
    }
    const text = this.slice(node);
    if (this.to === 'python' && !other && group !== undefined && !this.closedGroups.has(group)) {
      this.note(`Python refuses ${text} there: it refers only to a group closed before it`);
    }
    // ICU and Java know a name only from its group's opening on.
    if ((this.to === 'icu' || this.to === 'java') && node.name !== undefined && group !== undefined && !this.openedGroups.has(group)) {
      this.note(`${this.label} refuses ${text} there: it refers by name only to a group opened before it`);
    }
    const exists = byNumber ? this.groups.some((g) => g.number === node.number) : this.groups.some((g) => g.name === node.name);
    if (!exists) {
      this.note(`Not converted: ${text} refers to a group the pattern doesn’t have`);
      return text;
    }
    if (this.posix) {
      const mapped = byNumber ? this.groupRef(node.number!) : undefined;
      const number = mapped && 'number' in mapped ? mapped.number : undefined;
      if (this.bre) {
        if (number === undefined || number > 9) this.note(`${this.label}’s backreferences are \\1 to \\9, by number`);
      } else {
        this.note(`${this.label} has no backreferences; POSIX BRE has them`);
      }
      return number !== undefined && number <= 9 ? `\\${number}` : text;
    }
    if (!this.syntax.backreferences) return this.copied(node, 'backreferences');
    const mapped = byNumber ? this.groupRef(node.number!) : { name: node.name! };
    if ('name' in mapped) return this.to === 'python' ? `(?P=${mapped.name})` : `\\k<${mapped.name}>`;
    const written = `\\${mapped.number}`;
    return /[0-9]/.test(this.source[node.end] ?? '') ? `(?:${written})` : written;
  }

  private realFromLabel(): string {
    return flavorOf(this.realFrom).label;
  }
}
