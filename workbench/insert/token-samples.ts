/**
 * Every token of a flavor's menu written into a small pattern the way a user would use it: after
 * two groups (so that references have something to refer to), a quantifier after an atom, a wrap
 * token around its placeholder. The checks run these through the flavor's engine.
 */
import { parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import { menuTokens, tokenMenu, type Token } from './catalog';

/** Two groups in each grammar's own syntax; a named one where the flavor has names. */
const groupPrefix: Readonly<Record<string, string>> = {
  javascript: '(a)(?<g>b)',
  pcre2: '(a)(?<g>b)',
  python: '(a)(?P<g>b)',
  dotnet: '(a)(?<g>b)',
  java: '(a)(?<g>b)',
  icu: '(a)(?<g>b)',
  go: '(a)(?P<g>b)',
  re2: '(a)(?P<g>b)',
  rust: '(a)(?P<g>b)',
  'posix-bre': '\\(a\\)\\(b\\)',
  'cpp-basic': '\\(a\\)\\(b\\)',
  'cpp-grep': '\\(a\\)\\(b\\)',
  vim: '\\(a\\)\\(b\\)',
  emacs: '\\(a\\)\\(b\\)',
};

export interface TokenSample {
  label: string;
  source: string;
  flags: string;
}

/** The pattern that uses a token's text `text`. */
function used(t: Token, text: string, prefix: string, flavor: FlavorId): string {
  if (t.mode === 'suffix') return `${prefix}${flavor === 'vim' && t.badge === 'lookaround' ? '\\(a\\)' : 'a'}${text}`;
  if (t.mode === 'wrap') return `${prefix}${text}${t.empty ?? 'a'}${t.close ?? ''}`;
  return `${prefix}${text}a`;
}

/** One sample per token, and one per form built from its initial values. */
export function tokenSamples(flavor: FlavorId): TokenSample[] {
  const prefix = groupPrefix[flavor] ?? '(a)(b)';
  const groups = parsePattern(prefix, '', flavor).groups;
  const samples: TokenSample[] = [];
  for (const { token: t, section } of menuTokens(tokenMenu(() => groups, () => {}, flavor))) {
    const label = `${section ?? 'Basics'} › ${t.label}`;
    const flags = flavor === 'javascript' && t.unicode ? 'u' : '';
    samples.push({ label, source: used(t, t.text, prefix, flavor), flags });
    if (t.form) {
      const values = Object.fromEntries(t.form.fields.map((field) => [field.id, field.value]));
      const built = t.form.build(values);
      if ('text' in built) samples.push({ label: `${label} (form)`, source: used(t, built.text, prefix, flavor), flags });
      else samples.push({ label: `${label} (form refused: ${built.error})`, source: '(', flags });
    }
  }
  return samples;
}
