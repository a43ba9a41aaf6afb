// Group-syntax checkers: several flavors refuse group constructs that PCRE2
// accepts, each in its own words. Each checker looks only at how the text
// from a `(` begins and answers a message, or undefined when the group is fine.

/** The messages for a mode switch of known letters in a form the flavor refuses. */
export const modeFormMessages = {
  bareDash: (example: string) => `A - in a mode switch must be followed by the modes it turns off, as in ${example}`,
  dashes: (name: string) => `${name} takes one - in a mode switch`,
  caretLate: 'The ^ that resets the modes must come first, as in (?^i)',
  caretDash: (name: string) => `${name} turns no modes off after the ^, which has already reset them`,
  noCaret: (name: string) => `${name} has no (?^…); turn modes off with -, as in (?-i)`,
  empty: (name: string) => `${name} has no empty mode switch (?)`,
  onOnly: (name: string, letters: string[]) => `${name} can’t turn ${letters.join(', ')} off`,
};

/** Go, RE2 and Rust. */
export function goGroupProblem(text: string, rust: boolean, re2: boolean): string | undefined {
  if (!text.startsWith('(?') && !text.startsWith('(*')) return undefined;
  const name = rust ? 'Rust' : re2 ? 'RE2' : 'Go';
  const modes = rust ? /^\(\?[imsUuxR]*(?:-[imsUuxR]+)?[:)]/ : /^\(\?[imsU]*(?:-[imsU]+)?[:)]/;
  if (text.startsWith('(?:') || text.startsWith('(?P<') || /^\(\?<(?![=!])/.test(text)) return undefined;
  if (modes.test(text) && !(rust && text.startsWith('(?)'))) return undefined;
  if (text.startsWith('(?)')) return modeFormMessages.empty(name);
  const letters = rust ? /^\(\?[imsUuxR]*-[imsUuxR]*/ : /^\(\?[imsU]*-[imsU]*/;
  const dashed = letters.exec(text);
  if (dashed && text[dashed[0].length] === '-') return modeFormMessages.dashes(name);
  if (dashed && dashed[0].endsWith('-') && /[:)]/.test(text[dashed[0].length] ?? '')) return modeFormMessages.bareDash('(?-i)');
  if (/^\(\?(?:=|!|<=|<!)/.test(text)) {
    return rust ? 'Rust doesn’t support lookarounds (look-ahead and look-behind): it never backtracks' : `${name} doesn’t support lookarounds`;
  }
  if (text.startsWith('(?>')) return `${name} doesn’t support atomic groups`;
  if (text.startsWith('(?|')) return `${name} doesn’t support branch reset groups`;
  if (text.startsWith('(?(')) return `${name} doesn’t support conditionals`;
  if (text.startsWith('(?#')) {
    return rust ? 'Rust doesn’t support (?#…) comments; with the x flag, # starts one' : `${name} doesn’t support comments in patterns`;
  }
  if (/^\(\?(?:R|[+-]?\d|&|P>)/.test(text)) return `${name} doesn’t support recursion`;
  if (text.startsWith('(?P=')) return `${name} doesn’t support backreferences`;
  if (text.startsWith("(?'")) return `${name} names groups as (?P<name>…) or (?<name>…)`;
  if (text.startsWith('(*')) return `${name} doesn’t support (*…) verbs`;
  if (text.startsWith('(?C')) return `${name} doesn’t support callouts`;
  return rust ? 'Rust only knows the modes i, m, s, U, u, x and R' : `${name} only knows the modes i, m, s and U`;
}

/** Python; `atStart` tells whether only global mode groups and comments stand before the group. */
export function pythonGroupProblem(text: string, atStart: boolean): string | undefined {
  if (!text.startsWith('(?')) return undefined;
  if (/^\(\?(?::|=|!|>|#|<=|<!|P<|P=)/.test(text)) return undefined;
  if (/^\(\?\((?:\d+|[\p{XID_Start}_]\p{XID_Continue}*)\)/u.test(text)) return undefined;
  if (text.startsWith('(?(')) return 'Python’s conditionals test a group number or name only';
  if (/^\(\?[aiLmsux]+\)/.test(text)) {
    return atStart ? undefined : 'Global flags like (?i) must be at the start of the pattern; use (?i:…) for part of it';
  }
  if (/^\(\?[aiLmsux]*(?:-[imsx]+)?:/.test(text)) return undefined;
  if (/^\(\?(?:R|[+-]?\d|&|P>)/.test(text)) return 'Python doesn’t support recursion';
  if (/^\(\?[aiLmsux]*-(?![imsx])/.test(text)) return modeFormMessages.bareDash('(?-i:…)');
  if (/^\(\?[aiLmsux]*-[imsx]+\)/.test(text)) return 'Python turns flags off only for a part of the pattern, as in (?-i:…)';
  if (text.startsWith('(?|')) return 'Python doesn’t support branch reset groups';
  if (/^\(\?(?:<[\p{L}_]|')/u.test(text)) return 'Python names groups as (?P<name>…)';
  return 'Unknown extension: Python doesn’t know this (? group';
}

/** .NET. */
export function dotnetGroupProblem(text: string): string | undefined {
  if (!text.startsWith('(?') && !text.startsWith('(*')) return undefined;
  if (/^\(\?P[<=>]/.test(text)) {
    return '.NET names groups as (?<name>…) or (?\'name\'…), and refers to them as \\k<name>';
  }
  if (text.startsWith('(?|')) return '.NET doesn’t support branch reset groups';
  if (/^\(\?(?:R|[+-]?\d+\)|&)/.test(text)) return '.NET doesn’t support recursion';
  if (text.startsWith('(*')) return '.NET doesn’t support (*…) verbs';
  if (text.startsWith('(?C')) return '.NET doesn’t support callouts';
  if (text.startsWith('(?*') || text.startsWith('(?<*')) return '.NET doesn’t support non-atomic lookarounds';
  return undefined;
}

/** Java and ICU (the ICU pass names ICU in these messages afterwards). */
export function javaGroupProblem(text: string, icu: boolean): string | undefined {
  if (!text.startsWith('(?') && !text.startsWith('(*')) return undefined;
  if (/^\(\?(?:P[<=>]|')/.test(text)) return 'Java names groups as (?<name>…), and refers to them as \\k<name>';
  if (text.startsWith('(?#') && !icu) return 'Java has no (?#…) comments; with the x flag, # starts one to the end of the line';
  if (text.startsWith('(?(')) return 'Java doesn’t support conditionals';
  if (text.startsWith('(?|')) return 'Java doesn’t support branch reset groups';
  if (/^\(\?(?:R|[+-]?\d+\)|&)/.test(text)) return 'Java doesn’t support recursion';
  if (text.startsWith('(*')) return 'Java doesn’t support (*…) verbs';
  if (text.startsWith('(?C')) return 'Java doesn’t support callouts';
  if (text.startsWith('(?*') || text.startsWith('(?<*')) return 'Java doesn’t support non-atomic lookarounds';
  const named = /^\(\?<(?![=!])([^>]{0,256})>/.exec(text);
  if (named && !/^[A-Za-z][A-Za-z0-9]*$/.test(named[1])) {
    return `“${named[1]}” isn’t a name Java takes: letters and digits, starting with a letter`;
  }
  return undefined;
}

/** Swift. */
export function swiftGroupProblem(text: string): string | undefined {
  if (!text.startsWith('(?') && !text.startsWith('(*')) return undefined;
  if (
    /^\(\?<[=!*]/.test(text) ||
    /^\(\*(?:plb|nlb|positive_lookbehind|negative_lookbehind|napla|naplb|non_atomic_positive_lookahead|non_atomic_positive_lookbehind):/.test(text)
  ) {
    return 'Lookbehind is not currently supported';
  }
  if (text.startsWith('(?*')) return 'Non-atomic lookahead is not currently supported';
  if (text.startsWith('(?|')) return 'Branch reset group is not currently supported';
  if (text.startsWith('(?(')) return 'Conditional is not currently supported';
  if (/^\(\?(?:R|[+-]?\d+\)|&|P>)/.test(text)) return 'Subpattern is not currently supported';
  if (text.startsWith('(?C')) return 'Callout is not currently supported';
  if (/^\(\*(?:sr|asr|script_run|atomic_script_run):/.test(text)) return 'Script run is not currently supported';
  if (text.startsWith('(?~')) return 'Absent function is not currently supported';
  // A balancing name has its dash within reach of the opener; looking for it first is far quicker.
  const dash = text.indexOf('-', 3);
  if (dash >= 0 && dash <= 259 && /^\(\?(?:<[^>-]{0,256}-[^>]{0,256}>|'[^'-]{0,256}-[^']{0,256}')/.test(text)) {
    return 'Balanced capture is not currently supported';
  }
  if (/^\(\*[A-Z]+(?::[^)]{0,256})?\)/.test(text)) return 'Backtracking directive is not currently supported';
  const modes = /^\(\?([A-Za-z^-]*)/.exec(text)?.[1] ?? '';
  if (modes.includes('J')) return 'Duplicate group naming is not currently supported';
  if (modes.includes('w')) return 'Unicode word boundary mode is not currently supported';
  if (modes.includes('X')) return 'Grapheme semantic mode is not currently supported';
  if (modes.includes('u')) return 'Unicode scalar semantic mode is not currently supported';
  if (modes.includes('b')) return 'Byte semantic mode is not currently supported';
  if (/^\(\?[A-Za-z^-]*y\{/.test(text)) return 'Text segment mode is not currently supported';
  return undefined;
}
