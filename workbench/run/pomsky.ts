/**
 * The page's rules for the Pomsky flavors: the expression is compiled on the main thread for the
 * flavor's target, and everything that runs takes the compiled regex under the target's id. The
 * compiler loads when a Pomsky flavor is chosen; until then every expression waits for it, and a
 * load that failed says why (and is tried again on the next choice of a Pomsky flavor).
 */
import { messageOf } from '../../engines/contract';
import type { PomskyCompiler, PomskyResult } from '../../engines/pomsky/pomsky';
import { targetFlavor, type FlavorId } from '../../flavors/registry';
import type { LintMark } from './findings';

export const pomskyLoading = 'Loading Pomsky…';
export const pomskyNotCompiled = 'Pomsky couldn’t compile this';

/** The pattern as the run loop and every tool take it. */
export interface EffectiveQuery {
  flavor: FlavorId;
  source: string;
  flags: string;
}

export interface PomskyPage {
  /** A Pomsky flavor was chosen: starts loading the compiler, again after a failed load. */
  chosen(): void;
  /** Compiles an expression for a flavor's target and keeps the result. */
  compilePomsky(expression: string, flavor: FlavorId): PomskyResult;
  /** The last kept result (the loading result before any compile). */
  kept(): PomskyResult;
  /** The target, the kept regex (empty when none) and the flags, with u for a JavaScript target. */
  effectiveQuery(flavor: FlavorId, flags: string): EffectiveQuery;
  /** Why a non-empty expression can't run (the first error, or a plain sentence), or null when it can. */
  refusal(expression: string): string | null;
  /** The pattern editor's findings for the expression, from the kept result. */
  pomskyDiagnostics(expression: string): LintMark[];
}

export interface PomskyPageOptions {
  load(): Promise<PomskyCompiler>;
  /** The compiler loaded, or its load failed: the page analyses the pattern again. */
  settled(): void;
}

function failure(message: string, expression: string): PomskyResult {
  return { regex: null, diagnostics: [{ error: true, message, help: null, start: 0, end: expression.length }] };
}

const loadingResult = (): PomskyResult => ({
  regex: null,
  diagnostics: [{ error: true, message: pomskyLoading, help: null, start: 0, end: 0 }],
});

export function createPomskyPage(options: PomskyPageOptions): PomskyPage {
  let compiler: PomskyCompiler | null = null;
  let loading = false;
  let loadFailure: string | null = null;
  let kept: PomskyResult = loadingResult();

  return {
    chosen() {
      if (compiler || loading) return;
      loading = true;
      loadFailure = null;
      options.load().then(
        (loaded) => {
          compiler = loaded;
          loading = false;
          options.settled();
        },
        (error: unknown) => {
          loadFailure = messageOf(error);
          loading = false;
          options.settled();
        },
      );
    },
    compilePomsky(expression, flavor) {
      if (!compiler) kept = loadFailure !== null ? failure(loadFailure, expression) : loadingResult();
      else {
        try {
          kept = compiler.compile(expression, targetFlavor(flavor));
        } catch (error) {
          kept = failure(messageOf(error), expression);
        }
      }
      return kept;
    },
    kept: () => kept,
    effectiveQuery(flavor, flags) {
      const target = targetFlavor(flavor);
      const withU = target === 'javascript' && !/[uv]/.test(flags) ? flags + 'u' : flags;
      return { flavor: target, source: kept.regex ?? '', flags: withU };
    },
    refusal(expression) {
      if (expression === '' || kept.regex !== null) return null;
      return kept.diagnostics.find((d) => d.error)?.message ?? pomskyNotCompiled;
    },
    pomskyDiagnostics(expression) {
      if (expression === '') return [];
      const length = expression.length;
      return kept.diagnostics.map((d) => ({
        start: Math.min(d.start, length - 1),
        end: Math.min(length, Math.max(d.end, d.start + 1)),
        message: d.help ? `${d.message}. ${d.help}` : d.message,
        severity: d.error ? ('error' as const) : ('warning' as const),
        unfinished: false,
      }));
    },
  };
}
