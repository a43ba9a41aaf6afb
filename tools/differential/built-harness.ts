// Native harnesses built by a language's own toolchain (Go, Rust) rather than a C compiler: the
// sources are copied into a private folder under build/differential/, built there by a command,
// and the program is kept until one of the sources changes.

import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { top } from './runner';

export interface ToolchainHarness {
  name: string;
  /** Files to copy, by their path in the build folder, from their path in the checkout. */
  files: Readonly<Record<string, string>>;
  /** The build command, run in the build folder; `{out}` in an argument is the program's path. */
  command: readonly string[];
  env?: Readonly<Record<string, string>>;
}

/** Builds the harness (unless the same sources and command built it before) and answers its path. */
export function buildToolchainHarness(recipe: ToolchainHarness): string {
  const folder = join(top, 'build/differential', `${recipe.name}-src.${process.pid}`);
  const output = join(top, 'build/differential', recipe.name);
  const hash = createHash('sha256').update(JSON.stringify([recipe.command, recipe.env ?? {}]));
  for (const [to, from] of Object.entries(recipe.files)) hash.update(to).update(readFileSync(join(top, from)));
  const key = hash.digest('hex');
  const keyFile = `${output}.key`;
  if (existsSync(output) && existsSync(keyFile) && readFileSync(keyFile, 'utf8') === key) return output;

  // Test files running side by side may build the same harness at once: each builds in a folder of
  // its own and puts the program in place with one rename, so none removes what another is using.
  const staging = `${output}.${process.pid}.tmp`;
  rmSync(folder, { recursive: true, force: true });
  for (const [to, from] of Object.entries(recipe.files)) {
    mkdirSync(dirname(join(folder, to)), { recursive: true });
    copyFileSync(join(top, from), join(folder, to));
  }
  const [program, ...args] = recipe.command.map((arg) => arg.replace('{out}', staging));
  const built = spawnSync(program, args, { cwd: folder, encoding: 'utf8', env: { ...process.env, ...recipe.env } });
  rmSync(folder, { recursive: true, force: true });
  if (built.status !== 0) throw new Error(`building the ${recipe.name} harness failed:\n${built.stderr}${built.error ?? ''}`);
  renameSync(staging, output);
  writeFileSync(keyFile, key);
  return output;
}
