// Test-only helper: one conversion case on one line, checked in one place.
import { expect } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { convertPattern, type ConversionInput } from './index';

/**
 * [from, to, pattern, flags, expected pattern, expected flags (null: not checked), notes]. Each
 * note is a piece of a message that must be present; one that starts with "!" must be absent
 * from every message. A note piece that starts with "lost:" or "differs:" also checks severity.
 */
export type ConversionRow = [FlavorId, FlavorId, string, string, string, string | null, string[]?];

export function checkRow([from, to, pattern, flags, expected, expectedFlags, notes = []]: ConversionRow, input: Partial<ConversionInput> = {}): void {
  const result = convertPattern({ pattern, flags, ...input }, from, to);
  const where = `${from}→${to} ${pattern} /${flags}`;
  expect(result.pattern, where).toBe(expected);
  if (expectedFlags !== null) expect(result.flags, where).toBe(expectedFlags);
  for (const piece of notes) {
    if (piece.startsWith('!')) {
      expect(result.notes.map((n) => n.message).filter((m) => m.includes(piece.slice(1))), where).toEqual([]);
      continue;
    }
    const [, severity, text] = /^(?:(lost|differs):)?(.*)$/s.exec(piece)!;
    const found = result.notes.find((n) => n.message.includes(text));
    expect(found, `${where}: no note with “${text}” in ${JSON.stringify(result.notes)}`).toBeDefined();
    if (severity) expect(found!.severity, where).toBe(severity);
  }
}
