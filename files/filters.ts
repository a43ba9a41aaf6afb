/**
 * Which files a folder search reads: file-name globs for the skipped file types and for the Files
 * tab's mask. Globs are matched by a wildcard walk rather than a regular expression, so that a
 * glob with many stars stays linear-time on long names instead of backtracking. DOM-free.
 */

/** A test of a relative path, parts joined with "/". */
export type PathTest = (path: string) => boolean;

/**
 * A test of whole names against a glob, ignoring case: "*" stands for any run of characters other
 * than "/", "?" for one character other than "/", everything else for itself.
 */
export function globMatcher(glob: string): (name: string) => boolean {
  const test = lowerCaseGlobTest(glob.toLowerCase());
  return (name) => test(name.toLowerCase());
}

/** `globMatcher` for a glob and names already in lower case. */
function lowerCaseGlobTest(glob: string): (name: string) => boolean {
  // Wildcards never take "/", so the glob's slashes must line up with the name's.
  const parts = glob.split('/');
  // The usual file type, "*.log": one leading star, then plain characters. Tested as an ending, it
  // costs next to nothing over every file of a large folder.
  const ending = glob.slice(1);
  if (parts.length === 1 && glob.startsWith('*') && !ending.includes('*') && !ending.includes('?')) {
    return (name) => name.endsWith(ending) && !name.includes('/');
  }
  return (name) => {
    const names = name.split('/');
    return names.length === parts.length && parts.every((part, i) => wildcardMatch(part, names[i]));
  };
}

/**
 * The classic wildcard walk over a text without "/": on a mismatch, go back to the last star and
 * let it take one more character. Only the last star is ever resumed, so the cost is at most the
 * product of the two lengths, never the blow-up of a backtracking regular expression.
 */
function wildcardMatch(pattern: string, name: string): boolean {
  let p = 0;
  let n = 0;
  let starP = -1;
  let starN = 0;
  while (n < name.length) {
    const c = pattern[p];
    if (p < pattern.length && c !== '*' && (c === '?' || c === name[n])) {
      p++;
      n++;
    } else if (p < pattern.length && c === '*') {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern[p] === '*') p++;
  return p === pattern.length;
}

const lastPart = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

/** Matches a path whose file name matches any of the patterns; ".log" stands for "*.log". */
export function fileTypeMatcher(patterns: readonly string[]): PathTest {
  const tests = patterns.map((pattern) => lowerCaseGlobTest((pattern.startsWith('.') ? `*${pattern}` : pattern).toLowerCase()));
  return (path) => {
    const name = lastPart(path).toLowerCase();
    return tests.some((test) => test(name));
  };
}

/** Whether some run of consecutive folder names of the path, joined with "/", matches. */
function someFolderRun(folders: readonly string[], test: (name: string) => boolean): boolean {
  for (let from = 0; from < folders.length; from++) {
    for (let to = from + 1; to <= folders.length; to++) {
      if (test(folders.slice(from, to).join('/'))) return true;
    }
  }
  return false;
}

/**
 * The Files tab's mask: words split at white space, commas and semicolons; "!" in front excludes,
 * a final "/" names folders (matched against any run of the path's folders, at any depth), other
 * words name files. An empty mask passes everything.
 */
export function fileMaskFilter(mask: string): PathTest {
  const includeFiles: ((name: string) => boolean)[] = [];
  const includeFolders: ((name: string) => boolean)[] = [];
  const excludeFiles: ((name: string) => boolean)[] = [];
  const excludeFolders: ((name: string) => boolean)[] = [];
  for (const word of mask.split(/[\s,;]+/)) {
    if (word === '' || word === '!') continue;
    const excluding = word.startsWith('!');
    const body = excluding ? word.slice(1) : word;
    const folder = body.endsWith('/');
    const test = globMatcher(folder ? body.replace(/\/+$/, '') : body);
    (excluding ? (folder ? excludeFolders : excludeFiles) : folder ? includeFolders : includeFiles).push(test);
  }
  if (includeFiles.length + includeFolders.length + excludeFiles.length + excludeFolders.length === 0) return () => true;
  return (path) => {
    const parts = path.split('/');
    const name = parts[parts.length - 1];
    const folders = parts.slice(0, -1);
    if (excludeFiles.some((test) => test(name))) return false;
    if (excludeFolders.some((test) => someFolderRun(folders, test))) return false;
    if (includeFiles.length > 0 && !includeFiles.some((test) => test(name))) return false;
    if (includeFolders.length > 0 && !includeFolders.some((test) => someFolderRun(folders, test))) return false;
    return true;
  };
}
