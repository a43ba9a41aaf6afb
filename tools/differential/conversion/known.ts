// Differences between a pattern and its conversion that no note names but that have a known
// reason outside the converter: each says why, and the sweep counts them apart from its faults.

import type { KnownReason } from './pairs';

export const knownReasons: readonly KnownReason[] = [
  {
    // The program's JavaScript is JavaScriptCore (2.50 here), which has ES2025's (?i:…); the sweep
    // runs JavaScript in Node, whose V8 (Node 20) refuses it.
    reason: 'the sweep’s JavaScript (Node 20’s V8) has no modifier groups like (?i:…); the program’s JavaScriptCore has',
    applies: ({ to, result, there }) =>
      to === 'javascript' && !there.ok && /Invalid group/.test(there.error) && /\(\?[ims]*-?[ims]*:/.test(result.pattern),
  },
];
