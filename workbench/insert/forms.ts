/**
 * The values some tokens ask for before they are inserted (a count, a hex code, a control letter,
 * a group's name, a group to refer to) and how each is checked and written. DOM-free.
 */
import type { FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { groupNameProblem } from './names';

/** One value a form asks for; `options` makes it a choice. */
export interface TokenField {
  id: string;
  label: string;
  value: string;
  short?: boolean;
  options?: { value: string; label: string }[];
}

/** The text a form builds, or the message saying why it cannot. */
export type FormResult = { text: string } | { error: string };

export interface TokenForm {
  fields: TokenField[];
  build(values: Readonly<Record<string, string>>): FormResult;
}

/** How a grammar writes the braces of a counted repeat. */
export type BraceStyle = 'plain' | 'escaped' | 'open';

const countMessage = 'Write the number of times as digits';
const mostMessage = 'Write the most times as digits';
const lessMessage = '“At most” can’t be less than “At least”';

/** Decimal digits as the number they denote, written as text so that no count turns into 1e+21. */
function countOf(value: string): string | null {
  const trimmed = value.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  return trimmed.replace(/^0+(?=[0-9])/, '');
}

/** Whether one digit string denotes a smaller number than another (both without leading zeros). */
function lessThan(a: string, b: string): boolean {
  return a.length !== b.length ? a.length < b.length : a < b;
}

/** Writes a repeat's braces around its body in a grammar's style. */
export function braces(body: string, style: BraceStyle): string {
  if (style === 'escaped') return `\\{${body}\\}`;
  if (style === 'open') return `\\{${body}}`;
  return `{${body}}`;
}

export type CountKind = 'exactly' | 'atLeast' | 'between';

/** The form of a counted repeat; `suffix` is "", "?" (lazy) or "+" (possessive). */
export function countForm(kind: CountKind, suffix: string, style: BraceStyle): TokenForm {
  const fields: TokenField[] =
    kind === 'exactly'
      ? [{ id: 'n', label: 'Times', value: '3', short: true }]
      : kind === 'atLeast'
        ? [{ id: 'n', label: 'At least', value: '2', short: true }]
        : [
            { id: 'n', label: 'At least', value: '2', short: true },
            { id: 'm', label: 'At most', value: '4', short: true },
          ];
  return {
    fields,
    build(values) {
      const n = countOf(values.n ?? '');
      if (n === null) return { error: countMessage };
      if (kind === 'exactly') return { text: braces(n, style) + suffix };
      if (kind === 'atLeast') return { text: braces(`${n},`, style) + suffix };
      const m = countOf(values.m ?? '');
      if (m === null) return { error: mostMessage };
      if (lessThan(m, n)) return { error: lessMessage };
      return { text: braces(`${n},${m}`, style) + suffix };
    },
  };
}

export type HexKind = 2 | 4 | 'codePoint';

/**
 * The form of a character by its code: the token's text is `before` + digits + `after`. A code
 * point padded to `pad` digits (Python's eight) keeps that width.
 */
export function hexForm(kind: HexKind, before: string, digits: string, after = '', pad = 0): TokenForm {
  return {
    fields: [{ id: 'hex', label: 'Hex code', value: digits, short: true }],
    build(values) {
      const hex = (values.hex ?? '').trim().replace(/^(?:u\+|0x)/i, '');
      if (kind === 'codePoint') {
        if (!/^[0-9a-fA-F]{1,6}$/.test(hex) || parseInt(hex, 16) > 0x10ffff) {
          return { error: 'Write a code point in hex, up to 10FFFF' };
        }
      } else if (!new RegExp(`^[0-9a-fA-F]{${kind}}$`).test(hex)) {
        return { error: `Write exactly ${kind} hex digits` };
      }
      return { text: before + hex.toUpperCase().padStart(pad, '0') + after };
    },
  };
}

/** The form of "\c" and a letter. */
export function controlForm(): TokenForm {
  return {
    fields: [{ id: 'letter', label: 'Letter', value: 'A', short: true }],
    build(values) {
      const letter = (values.letter ?? '').trim();
      if (!/^[A-Za-z]$/.test(letter)) return { error: 'Write one letter, A to Z (Ctrl+that letter)' };
      return { text: `\\c${letter.toUpperCase()}` };
    },
  };
}

/** The form of a named group: the name judged by the flavor, refused when a group already has it. */
export function nameForm(flavor: FlavorId, groups: readonly GroupInfo[], open: (name: string) => string): TokenForm {
  return {
    fields: [{ id: 'name', label: 'Name', value: 'name' }],
    build(values) {
      const name = (values.name ?? '').trim();
      const problem = groupNameProblem(name, flavor) ?? duplicateProblem(name, flavor, groups);
      return problem ? { error: problem } : { text: open(name) };
    },
  };
}

function duplicateProblem(name: string, flavor: FlavorId, groups: readonly GroupInfo[]): string | null {
  if (flavor === 'dotnet' || !groups.some((group) => group.name === name)) return null;
  return `There is already a group named “${name}”`;
}

export const noGroupsMessage = 'The pattern has no capturing groups yet';

/** The choice of one of the pattern's groups: its name, or its number when it has none. */
export function groupChoice(id: string, label: string, groups: readonly GroupInfo[]): TokenField {
  const options = groups.map((group) => ({
    value: group.name ?? String(group.number),
    label: group.name !== undefined ? `${group.name} (group ${group.number})` : `Group ${group.number}`,
  }));
  return { id, label, value: options[0]?.value ?? '', options };
}

/** A form over one group choice; `write` gets the chosen group's name or number. */
export function groupChoiceForm(label: string, groups: readonly GroupInfo[], write: (group: string) => string): TokenForm {
  return {
    fields: [groupChoice('group', label, groups)],
    build(values) {
      const group = values.group ?? '';
      if (groups.length === 0 || group === '') return { error: noGroupsMessage };
      return { text: write(group) };
    },
  };
}

/** .NET's balancing group that captures what lay between: the group first, then the new name. */
export function balancingForm(groups: readonly GroupInfo[]): TokenForm {
  return {
    fields: [
      { id: 'name', label: 'New group’s name', value: 'inner' },
      groupChoice('group', 'Group to take it from', groups),
    ],
    build(values) {
      const group = values.group ?? '';
      if (groups.length === 0 || group === '') return { error: noGroupsMessage };
      const name = (values.name ?? '').trim();
      const problem = groupNameProblem(name, 'dotnet');
      return problem ? { error: problem } : { text: `(?<${name}-${group}>` };
    },
  };
}

/** A form whose every built text passes through `rewrite` (the Ruby menu's rewrites). */
export function rewrittenForm(form: TokenForm, rewrite: (text: string) => string): TokenForm {
  return {
    fields: form.fields,
    build(values) {
      const result = form.build(values);
      return 'text' in result ? { text: rewrite(result.text) } : result;
    },
  };
}
