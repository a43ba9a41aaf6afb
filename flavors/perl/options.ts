// The dialect switches of the Perl-family parser, and which flavor turns on which.

/** Every field false when not given. */
export interface PerlFamilyOptions {
  /** Every flavor but JavaScript: \Q…\E, free spacing, comments, mode groups, verbs, conditions, possessive quantifiers. */
  pcre?: boolean;
  /** Go, RE2, Rust: no backtracking constructs. */
  go?: boolean;
  re2?: boolean;
  rust?: boolean;
  python?: boolean;
  dotnet?: boolean;
  /** Java and ICU. */
  java?: boolean;
  icu?: boolean;
  ruby?: boolean;
  perl?: boolean;
  swift?: boolean;
  /** JavaScript with the u or v flag. */
  unicode?: boolean;
  /**
   * JavaScript without u or v as web browsers read it (not std::regex's ECMAScript): \1 to \7 in a
   * class, and a \N that no group of the pattern answers, are octal escapes; \8 and \9 the digits.
   */
  legacyOctal?: boolean;
  /** Nested classes and set operations in classes. */
  sets?: boolean;
  /** Free-spacing mode at the start. */
  extended?: boolean;
  /** Plain groups don't capture. */
  noAutoCapture?: boolean;
  /** Perl's i flag: only Perl's rule on unescaped braces reads it. */
  ignoreCase?: boolean;
}

/** The options of a flavor with its flag letters; an unknown id reads as JavaScript. */
export function perlFamilyOptions(flavor: string, flags: string): PerlFamilyOptions {
  const x = flags.includes('x');
  const n = flags.includes('n');
  switch (flavor) {
    case 'pcre2':
      return { pcre: true, extended: x, noAutoCapture: n };
    case 'go':
      return { pcre: true, go: true };
    case 're2':
      return { pcre: true, go: true, re2: true };
    case 'rust':
      return { pcre: true, go: true, rust: true, sets: true, extended: x };
    case 'python':
      return { pcre: true, python: true, extended: x };
    case 'dotnet':
      return { pcre: true, dotnet: true, extended: x, noAutoCapture: n };
    case 'java':
      return { pcre: true, java: true, extended: x };
    case 'icu':
      return { pcre: true, java: true, icu: true, extended: x };
    case 'ruby':
      return { pcre: true, ruby: true, sets: true, extended: x };
    case 'perl':
      return { pcre: true, perl: true, extended: x, noAutoCapture: n, ignoreCase: flags.includes('i') };
    case 'swift':
      return { pcre: true, swift: true, sets: true, extended: x, noAutoCapture: n };
    default: {
      const unicode = flags.includes('u') || flags.includes('v');
      return { unicode, sets: flags.includes('v'), legacyOctal: !unicode && flavor === 'javascript' };
    }
  }
}
