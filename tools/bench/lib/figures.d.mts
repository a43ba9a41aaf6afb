export type Figure =
  | { kind: 'engine'; engine: string; case: string; native: number; module: number; floor?: number }
  | { kind: 'files'; step: string; ms: number; against: string; againstMs: number; load: number }
  | { kind: 'python'; start: 'first-ever' | 'later'; ms: number }
  | { kind: 'document'; step: string; ms: number; mb: number; sizeMb: number; load: number }
  | { kind: 'java'; step: string; ms: number; target: number; load: number }
  | { kind: 'dotnet-load'; where: 'node' | 'program'; start: 'first' | 'later'; ms: number }
  | { kind: 'dotnet-memory'; wasmMb: number; processMb: number }
  | { kind: 'dotnet-case'; case: string; pack: number; interpreted: number; compiled: number }
  | { kind: 'dotnet-stop'; step: 'stopped' | 'next'; ms: number };
export function median(values: number[]): number;
export function printFigure(figure: Figure): void;
export function engineCase(name: string): string;
export function printEngineFigure(engine: string, caseName: string, native: number, module: number, floor?: number): void;
export function figuresIn(output: string): Figure[];
export function summaryOf(figures: Figure[]): string[];
