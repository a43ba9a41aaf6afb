// The octal and numeric escapes of the Perl and Python template parsers against the real
// interpreters, where they are installed: what the items insert must be what the language inserts.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { type ReplacementItem, parsePerlReplacement, parsePythonReplacement } from './index';

function installed(command: string): boolean {
  try {
    execFileSync(command, ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/** What the items insert when nothing refers to a group; null when an item is an error. */
function inserted(items: readonly ReplacementItem[]): string | null {
  let out = '';
  for (const item of items) {
    if (item.kind === 'invalid') return null;
    if (item.kind === 'text' || item.kind === 'escape') out += item.value;
  }
  return out;
}

const hex = (text: string | null) => (text === null ? null : [...text].map((c) => c.codePointAt(0)!.toString(16)).join(' '));

describe.skipIf(!installed('perl'))('Perl templates against perl', () => {
  const templates = ['\\19', '\\10', '\\18', '\\89', '\\1234', '\\400', '\\0', '\\012', '\\x41', '\\x{263a}', '\\x4g', '\\cA', '\\t\\e', '\\q\\$'];
  // perl receives each template as a value and substitutes it into "x" without any group.
  const script = 'binmode STDOUT, ":utf8"; for my $t (@ARGV) { my $s = "x"; eval "\\$s =~ s/x/$t/"; print join(" ", map { sprintf "%x", ord } split //, $s), "\\n" }';
  const answers = execFileSync('perl', ['-e', script, ...templates], { encoding: 'utf8' }).split('\n');
  it.each(templates.map((t, i) => [t, i] as const))('%s', (template, i) => {
    expect(hex(inserted(parsePerlReplacement(template, [])))).toBe(answers[i]);
  });
});

describe.skipIf(!installed('/usr/bin/python3'))('Python templates against Debian’s python3', () => {
  const templates = ['\\777', '\\400', '\\101', '\\0', '\\012', '\\07', '\\n\\\\', '\\-'];
  const script =
    'import re, sys\nfor t in sys.argv[1:]:\n  try: print(" ".join("%x" % ord(c) for c in re.sub("x", t, "x")))\n  except re.error: print("error")';
  const answers = execFileSync('/usr/bin/python3', ['-c', script, ...templates], { encoding: 'utf8' }).split('\n');
  it.each(templates.map((t, i) => [t, i] as const))('%s', (template, i) => {
    expect(hex(inserted(parsePythonReplacement(template, []))) ?? 'error').toBe(answers[i]);
  });
});
