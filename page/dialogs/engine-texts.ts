// What the program says about its engines, in the About dialog's rows and in Help's sentence
// listing them: both from one table, so the two always agree. Each engine is named by the version
// this build carries (build/engines/versions.json); an engine the build does not carry reads
// "not in this build" in About and is left out of the sentence.
import { engineVersions } from '../../flavors/registry';
import { inWords } from '../../files/grouped';

/** Where the page runs, as the engine texts need it. */
export interface EngineTextContext {
  /** Inside the desktop shell (the web view is WebKitGTK's, so JavaScript is JavaScriptCore). */
  desktop: boolean;
  /** The web view's engine as detected (`jsEngine`), or null. */
  jsEngine: string | null;
  /** The versions this build carries, by engine; a missing or empty one is an engine not built. */
  versions?: Readonly<Record<string, string>>;
  /**
   * The installed JDK that runs Java where the build has no Java pack, as the host last described
   * it; null or absent when unknown or not asked.
   */
  installedJava?: { usable: boolean; version: string } | null;
}

/** An engine's row: its label, its versions key, its About value and its phrase in the list. */
interface EngineRow {
  label: string;
  /** The versions key; absent for the engines of the program's own or of the web view. */
  key?: string;
  about(version: string): string;
  /** Its phrase in the list of engines compiled to WebAssembly. */
  list?(version: string): string;
}

const notBuilt = 'not in this build';

const engineRows: readonly EngineRow[] = [
  { label: 'JavaScript', about: () => '' },
  { label: 'PCRE2', key: 'pcre2', about: (v) => `PCRE2 ${v}`, list: (v) => `PCRE2 ${v}` },
  { label: 'Go', key: 'go', about: (v) => `regexp, Go ${v}`, list: (v) => `Go ${v}’s regexp` },
  { label: 'Python', key: 'python', about: (v) => `re, Python ${v} in Pyodide`, list: (v) => `Python ${v}’s re (in Pyodide)` },
  { label: '.NET', key: 'dotnet', about: (v) => `Regex, .NET ${v}`, list: (v) => `.NET ${v}’s Regex` },
  { label: 'Java', key: 'java', about: (v) => `java.util.regex, Java ${v}`, list: (v) => `Java ${v}’s java.util.regex` },
  { label: 'Rust', key: 'rust', about: (v) => `regex crate ${v}`, list: (v) => `Rust’s regex crate ${v}` },
  { label: 'POSIX', key: 'posix', about: () => 'regcomp and regexec, musl’s', list: () => 'musl’s POSIX regcomp' },
  { label: 'C++', key: 'cpp', about: () => 'std::regex, libc++’s', list: () => 'C++’s std::regex (libc++)' },
  { label: 'Lua', key: 'lua', about: (v) => `string library, Lua ${v}`, list: (v) => `Lua ${v}’s patterns` },
  { label: 'Vim', key: 'vim', about: (v) => `regexp.c, Vim ${v}`, list: (v) => `Vim ${v}’s regexp.c` },
  { label: 'Ruby', key: 'ruby', about: (v) => `Onigmo, Ruby ${v}`, list: (v) => `Ruby ${v}’s Onigmo` },
  { label: 'Perl', key: 'perl', about: (v) => `Perl ${v} itself`, list: (v) => `Perl ${v} itself` },
  { label: 'Swift', key: 'swift', about: (v) => `Regex, Swift ${v}`, list: (v) => `Swift ${v}’s Regex` },
  { label: 'Emacs*', about: () => '' },
  { label: 'RE2', key: 're2', about: (v) => `RE2 ${v}`, list: (v) => `Google’s RE2 (${v})` },
  { label: 'ICU', key: 'icu', about: (v) => `ICU4C ${v}’s regex, with its data`, list: (v) => `ICU ${v}’s regex` },
  { label: 'VBScript*', about: () => 'Glimmet’s own, checked against VBScript.RegExp 5.5' },
  { label: 'Pomsky', key: 'pomsky', about: (v) => `${pomskyCompiler(v)}, into the engines above`, list: pomskyCompiler },
];

/**
 * The Pomsky compiler named with the language's version: the build names it as "0.12 (Glimmet’s
 * own Pomsky*)", whose remark belongs before the version, not between it and a possessive.
 */
function pomskyCompiler(version: string): string {
  const own = /^(.*?)\s*\((.*)\)$/.exec(version);
  return own ? `${own[2]}, the compiler of Pomsky ${own[1]}` : `Pomsky ${version}’s compiler`;
}

/** The labels of the engines written in the program's own code: neither compiled to WebAssembly nor the web view's. */
export function programEngineLabels(): string[] {
  return engineRows.filter((row) => !row.key && row.label !== 'JavaScript').map((row) => row.label);
}

function versionOf(context: EngineTextContext, key: string): string | undefined {
  const value = (context.versions ?? engineVersions)[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** "Glimmet’s own", with the Emacs the tables were checked against when the build knows it. */
function emacsAbout(context: EngineTextContext): string {
  const emacs = versionOf(context, 'emacs');
  return emacs ? `Glimmet’s own, checked against Emacs ${emacs}` : 'Glimmet’s own';
}

/** Java on the installed JDK, named by the version the JDK gives; undefined when it doesn't run there. */
function installedJavaText(context: EngineTextContext): string | undefined {
  const java = context.installedJava;
  if (versionOf(context, 'java') !== undefined || !java) return undefined;
  if (!java.usable) return undefined;
  return java.version ? `Java ${java.version}’s java.util.regex (installed JDK)` : 'java.util.regex of the installed JDK';
}

function javascriptAbout(context: EngineTextContext): string {
  if (context.desktop) return 'JavaScriptCore, the system’s own';
  return context.jsEngine ?? 'This browser’s own';
}

/** The About dialog's rows, [label, value], in the dialog's order. */
export function aboutEngineRows(context: EngineTextContext): [string, string][] {
  return engineRows.map((row) => {
    if (row.label === 'JavaScript') return [row.label, javascriptAbout(context)];
    if (row.label === 'Emacs*') return [row.label, emacsAbout(context)];
    if (row.key === 'java' && context.installedJava && versionOf(context, 'java') === undefined) {
      return [row.label, installedJavaText(context) ?? 'needs a JDK 17 or later (sudo apt install default-jdk-headless)'];
    }
    if (!row.key) return [row.label, row.about('')];
    const version = versionOf(context, row.key);
    return [row.label, version === undefined ? notBuilt : row.about(version)];
  });
}

/** The sentence of Help's about topic that names every engine (without its heading). */
export function engineListText(context: EngineTextContext): string {
  const compiled: string[] = [];
  for (const row of engineRows) {
    if (!row.key || !row.list) continue;
    const version = versionOf(context, row.key);
    if (version !== undefined) compiled.push(row.list(version));
  }
  const joined = inWords(compiled);
  const emacs = versionOf(context, 'emacs');
  const javascript = context.desktop
    ? 'JavaScript runs in the system’s WebKit, JavaScriptCore'
    : `JavaScript runs in this browser’s own engine${context.jsEngine ? `, ${context.jsEngine}` : ''}`;
  const java = installedJavaText(context);
  return (
    (joined ? `${joined}, each compiled to WebAssembly; ` : '') +
    (java ? `${java.replace(' (installed JDK)', '')}, in the JDK installed on this computer; ` : '') +
    `Emacs*, Glimmet’s own engine for Emacs’s regular expressions${emacs ? `, checked against Emacs ${emacs}` : ''}; ` +
    'VBScript*, Glimmet’s own engine for VBScript.RegExp, checked against Windows’ own; ' +
    `${javascript}.`
  );
}
