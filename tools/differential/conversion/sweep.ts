// The real-pattern conversion sweep: each real pattern (extract.ts) becomes an item of the sweep
// over every pair of flavors (pairs.ts), tried on real texts: up to 30 lines around the place the
// pattern was found, the strings its parse suggests, and texts with line breaks of every kind,
// letters past ASCII and characters beyond U+FFFF.

import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import type { FlavorId } from '../../../flavors/registry';
import { wellFormed } from '../reasons';
import type { RealPattern, SourceFlavor } from './extract';
import { textsFor } from './generated';
import type { SweepItem } from './pairs';

/** Up to 30 lines around where the pattern was found, the real text it was written to read. */
function textAround(origin: string): string {
  const at = origin.lastIndexOf(':');
  const file = origin.slice(0, at);
  const line = Number(origin.slice(at + 1));
  try {
    const bytes = readFileSync(file);
    const text = (file.endsWith('.gz') ? gunzipSync(bytes) : bytes).toString(file.endsWith('.pm') ? 'latin1' : 'utf8');
    return text.split('\n').slice(Math.max(0, line - 15), line + 15).join('\n').slice(0, 3000);
  } catch {
    return '';
  }
}

/** The real patterns of a flavor as sweep items: every match compared (g), on the texts above. */
export function realItems(source: SourceFlavor, patterns: readonly RealPattern[]): SweepItem[] {
  const flavor = source as FlavorId;
  return patterns.map((p) => {
    const pattern = wellFormed(p.pattern);
    const flags = `${p.flags.replace('g', '')}g`;
    return { flavor, pattern, flags, texts: textsFor(flavor, pattern, flags, [wellFormed(textAround(p.origin))]), origin: p.origin };
  });
}
