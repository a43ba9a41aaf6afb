/** A badge's glyph: the small token naming the kind of construct a row explains. */
import type { BadgeKind } from './rows';
import { badgeGlyphs } from './wording';

/** The longest glyph of a row's own that a badge shows. */
export const badgeGlyphLimit = 6;

/** The glyph a badge shows: the row's own when it has one of at most 6 characters, else the kind's. */
export function badgeGlyph(kind: BadgeKind, glyph?: string): string {
  return glyph !== undefined && glyph.length <= badgeGlyphLimit ? glyph : badgeGlyphs[kind];
}
