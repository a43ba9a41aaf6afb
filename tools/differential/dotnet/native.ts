// The .NET flavor's native harness: harness/ with the pack's engines/dotnet/Engine.cs beside it,
// built by the machine's .NET SDK for its own runtime into build/differential/dotnet-native/, and
// kept until a source or the SDK changes. It is run as `dotnet GlimmetNative.dll`.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { DifferentialCase, Outcome } from '../cases';
import { top } from '../runner';
import { nativeOutcome, type NativeLine } from './outcomes';

const sources: Readonly<Record<string, string>> = {
  'GlimmetNative.csproj': 'tools/differential/dotnet/harness/GlimmetNative.csproj',
  'Harness.cs': 'tools/differential/dotnet/harness/Harness.cs',
  'Engine.cs': 'engines/dotnet/Engine.cs',
};

/** Whether the .NET SDK is on PATH (looked up, not run: a busy machine may be slow to start it). */
export function hasDotnet(): boolean {
  return spawnSync('sh', ['-c', 'command -v dotnet'], { encoding: 'utf8' }).status === 0;
}

/** Builds the harness unless the same sources and SDK built it, and answers the path of its program (a .dll). */
export function dotnetHarness(): string {
  const sdk = spawnSync('dotnet', ['--version'], { encoding: 'utf8' }).stdout.trim();
  const hash = createHash('sha256').update(sdk);
  for (const [name, from] of Object.entries(sources)) hash.update(name).update(readFileSync(join(top, from)));
  const key = hash.digest('hex');
  const output = join(top, 'build/differential/dotnet-native');
  const program = join(output, 'GlimmetNative.dll');
  const keyFile = `${output}.key`;
  if (existsSync(program) && existsSync(keyFile) && readFileSync(keyFile, 'utf8') === key) return program;

  // Test files running side by side may build it at once: each in a folder of its own, put in
  // place with one rename.
  const staging = join(top, 'build/differential', `dotnet-native.${process.pid}`);
  rmSync(staging, { recursive: true, force: true });
  mkdirSync(join(staging, 'src'), { recursive: true });
  for (const [name, from] of Object.entries(sources)) copyFileSync(join(top, from), join(staging, 'src', name));
  const built = spawnSync(
    'dotnet',
    ['build', join(staging, 'src/GlimmetNative.csproj'), '-c', 'Release', '-o', join(staging, 'out'), '--disable-build-servers', '-nodeReuse:false'],
    { encoding: 'utf8', env: { ...process.env, DOTNET_CLI_TELEMETRY_OPTOUT: '1', DOTNET_NOLOGO: '1', DOTNET_CLI_USE_MSBUILD_SERVER: '0' } },
  );
  if (built.status !== 0) throw new Error(`building the .NET harness failed:\n${built.stdout}${built.stderr}`);
  rmSync(output, { recursive: true, force: true });
  renameSync(join(staging, 'out'), output);
  rmSync(staging, { recursive: true, force: true });
  writeFileSync(keyFile, key);
  return program;
}

/** Runs cases through the native harness: its lines as written, Engine.Run's answer and Regex.Replace's text. */
export function runNativeDotnetLines(program: string, cases: readonly DifferentialCase[]): NativeLine[] {
  const input = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
  const ran = spawnSync('dotnet', [program], { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (ran.status !== 0) throw new Error(`the .NET harness ended with ${ran.status ?? ran.signal}:\n${ran.stderr}`);
  return ran.stdout.split('\n').filter((line) => line.length > 0).map((line) => JSON.parse(line) as NativeLine);
}

/** Runs cases through the native harness. */
export function runNativeDotnet(program: string, cases: readonly DifferentialCase[]): Outcome[] {
  return runNativeDotnetLines(program, cases).map(nativeOutcome);
}
