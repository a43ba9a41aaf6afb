// Colours generated code: one highlighter, made on first use with the light and dark themes and
// the engine that runs on the web view's own regular expressions, and each grammar loaded once,
// on its first use. Every failure answers null, and the next call tries again.

import type { HighlighterCore, LanguageRegistration } from 'shiki/core';

type Grammar = () => Promise<{ default: LanguageRegistration[] }>;

/** Each language's grammar, by the highlighter's name for it; Visual Basic's serves three. */
const grammars: Readonly<Record<string, [name: string, load: Grammar]>> = {
  javascript: ['javascript', () => import('shiki/langs/javascript.mjs')],
  typescript: ['typescript', () => import('shiki/langs/typescript.mjs')],
  dart: ['dart', () => import('shiki/langs/dart.mjs')],
  python: ['python', () => import('shiki/langs/python.mjs')],
  php: ['php', () => import('shiki/langs/php.mjs')],
  perl: ['perl', () => import('shiki/langs/perl.mjs')],
  ruby: ['ruby', () => import('shiki/langs/ruby.mjs')],
  java: ['java', () => import('shiki/langs/java.mjs')],
  kotlin: ['kotlin', () => import('shiki/langs/kotlin.mjs')],
  csharp: ['csharp', () => import('shiki/langs/csharp.mjs')],
  fsharp: ['fsharp', () => import('shiki/langs/fsharp.mjs')],
  vb: ['vb', () => import('shiki/langs/vb.mjs')],
  powershell: ['powershell', () => import('shiki/langs/powershell.mjs')],
  go: ['go', () => import('shiki/langs/go.mjs')],
  rust: ['rust', () => import('shiki/langs/rust.mjs')],
  swift: ['swift', () => import('shiki/langs/swift.mjs')],
  cpp: ['cpp', () => import('shiki/langs/cpp.mjs')],
  c: ['c', () => import('shiki/langs/c.mjs')],
  shell: ['shellscript', () => import('shiki/langs/shellscript.mjs')],
  lua: ['lua', () => import('shiki/langs/lua.mjs')],
  vim: ['viml', () => import('shiki/langs/viml.mjs')],
  elisp: ['emacs-lisp', () => import('shiki/langs/emacs-lisp.mjs')],
  vba: ['vb', () => import('shiki/langs/vb.mjs')],
  vbscript: ['vb', () => import('shiki/langs/vb.mjs')],
};

/** One promise shared by every caller; a failed one is forgotten, so the next call tries again. */
function shared<T>(make: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    if (pending) return pending;
    const attempt = make();
    pending = attempt;
    attempt.catch(() => {
      if (pending === attempt) pending = null;
    });
    return attempt;
  };
}

const highlighter = shared(async (): Promise<HighlighterCore> => {
  const [{ createHighlighterCore }, { createJavaScriptRegexEngine }, light, dark] = await Promise.all([
    import('shiki/core'),
    import('shiki/engine/javascript'),
    import('shiki/themes/github-light.mjs'),
    import('shiki/themes/github-dark.mjs'),
  ]);
  return createHighlighterCore({ themes: [light.default, dark.default], langs: [], engine: createJavaScriptRegexEngine() });
});

const loads = new Map<string, () => Promise<void>>();
function grammarLoad(name: string, load: Grammar): () => Promise<void> {
  let entry = loads.get(name);
  if (!entry) {
    entry = shared(async () => {
      const core = await highlighter();
      await core.loadLanguage(...(await load()).default);
    });
    loads.set(name, entry);
  }
  return entry;
}

/** The code as HTML with a light and a dark colour per token, or null when colouring failed. */
export async function highlightCode(code: string, language: string): Promise<string | null> {
  const grammar = grammars[language];
  if (!grammar) return null;
  try {
    const [name, load] = grammar;
    await grammarLoad(name, load)();
    const core = await highlighter();
    return core.codeToHtml(code, { lang: name, themes: { light: 'github-light', dark: 'github-dark' }, defaultColor: false });
  } catch {
    return null;
  }
}
