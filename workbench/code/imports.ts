/** Go's import lines: one package on one line, several in a block. */
export function goImports(paths: readonly string[]): string[] {
  if (paths.length === 0) return [];
  if (paths.length === 1) return [`import "${paths[0]}"`];
  return ['import (', ...paths.map((p) => `\t"${p}"`), ')'];
}
