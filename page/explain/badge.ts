/** The badge element: a small token naming the kind of construct a row explains. */
import type { BadgeKind, BadgeVariant } from '../../workbench/explain/rows';
import { badgeGlyph } from '../../workbench/explain/badge';

/** A badge of classes `badge`, `badge-<kind>` and the variant, hidden from screen readers. */
export function badgeElement(kind: BadgeKind, glyph?: string, variant?: BadgeVariant): HTMLElement {
  const badge = document.createElement('span');
  badge.className = variant ? `badge badge-${kind} ${variant}` : `badge badge-${kind}`;
  badge.setAttribute('aria-hidden', 'true');
  badge.textContent = badgeGlyph(kind, glyph);
  return badge;
}
