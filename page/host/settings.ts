/**
 * The user's settings: one record under "glimmet:settings", read once when the page loads, each
 * field falling back to its default by itself; the theme kept apart under "glimmet:theme" for the
 * theme script; and the top bar's theme button. The Settings dialog lives in settings-dialog.ts.
 */
import { isPlainObject, oneOf, readStringList } from '../../files/records';
import { readStored, readStoredJson, removeStored, writeStored } from './storage';

export const settingsKey = 'glimmet:settings';
export const themeKey = 'glimmet:theme';

/** Folder names a folder listing leaves out by default. */
export const defaultSkippedFolders: readonly string[] = Object.freeze([
  'node_modules', '.git', '.hg', '.svn', 'dist', 'build', 'target', '.next', '.cache', 'vendor',
]);

/** File-name patterns never read by default. */
export const defaultSkippedFileTypes: readonly string[] = Object.freeze([
  '*.bak', '*.bak-*', '*.exe', '*.dll', '*.so', '*.dylib', '*.o', '*.a', '*.lib', '*.obj', '*.class', '*.jar', '*.pyc',
  '*.wasm', '*.zip', '*.gz', '*.tgz', '*.bz2', '*.xz', '*.7z', '*.rar', '*.dmg', '*.iso', '*.png', '*.jpg', '*.jpeg',
  '*.gif', '*.webp', '*.ico', '*.bmp', '*.tiff', '*.psd', '*.pdf', '*.mp3', '*.wav', '*.mp4', '*.mov', '*.avi',
  '*.mkv', '*.woff', '*.woff2', '*.ttf', '*.otf', '*.sqlite', '*.db',
]);

/** The entries that joined the default list last; a stored list without only them is upgraded. */
export const addedSkippedFileTypes: readonly string[] = Object.freeze(['*.bak', '*.bak-*']);

export const textSizes = ['small', 'medium', 'large', 'larger'] as const;
export const textScales: Readonly<Record<(typeof textSizes)[number], number>> = {
  small: 0.875, medium: 1, large: 1.15, larger: 1.3,
};

export interface Settings {
  readonly textSize: (typeof textSizes)[number];
  readonly side: 'beside' | 'below';
  readonly flavorSwitch: 'offer' | 'convert' | 'keep';
  readonly skipFolders: readonly string[];
  readonly skipFileTypes: readonly string[];
  readonly emacsEngine: 'installed' | 'own';
  readonly suggestions: 'on' | 'off';
  readonly updateChecks: 'on' | 'off';
}

export const defaultSettings: Settings = Object.freeze({
  textSize: 'medium',
  side: 'beside',
  flavorSwitch: 'offer',
  skipFolders: defaultSkippedFolders,
  skipFileTypes: defaultSkippedFileTypes,
  emacsEngine: 'installed',
  suggestions: 'on',
  updateChecks: 'on',
});

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

/** A stored list equal to the default without the entries added last becomes the whole default. */
export function upgradeSkippedFileTypes(list: readonly string[]): readonly string[] {
  const older = defaultSkippedFileTypes.filter((entry) => !addedSkippedFileTypes.includes(entry));
  return sameList(list, older) ? [...defaultSkippedFileTypes] : list;
}

/** Reads a parsed settings value; every field that fails its check takes its default alone. */
export function readSettings(value: unknown): Settings {
  if (!isPlainObject(value)) return defaultSettings;
  const d = defaultSettings;
  const fileTypes = readStringList(value.skipFileTypes, 500, 200);
  return Object.freeze({
    textSize: oneOf(value.textSize, textSizes) ?? d.textSize,
    side: oneOf(value.side, ['beside', 'below'] as const) ?? d.side,
    flavorSwitch: oneOf(value.flavorSwitch, ['offer', 'convert', 'keep'] as const) ?? d.flavorSwitch,
    skipFolders: readStringList(value.skipFolders, 200, 200) ?? d.skipFolders,
    skipFileTypes: fileTypes ? upgradeSkippedFileTypes(fileTypes) : d.skipFileTypes,
    emacsEngine: oneOf(value.emacsEngine, ['installed', 'own'] as const) ?? d.emacsEngine,
    suggestions: oneOf(value.suggestions, ['on', 'off'] as const) ?? d.suggestions,
    updateChecks: oneOf(value.updateChecks, ['on', 'off'] as const) ?? d.updateChecks,
  });
}

type SettingsListener = (settings: Settings) => void;
let settings: Settings = readSettings(readStoredJson(settingsKey) ?? {});
const listeners: SettingsListener[] = [];

/** The current settings. A record handed out is never changed. */
export function getSettings(): Settings {
  return settings;
}

/** Calls `listener` now and after every update, in subscription order. */
export function subscribeSettings(listener: SettingsListener): void {
  listeners.push(listener);
  listener(settings);
}

/** Replaces the given fields, stores the whole record (a failure is ignored) and tells every listener. */
export function updateSettings(change: Partial<Settings>): void {
  settings = Object.freeze({ ...settings, ...change });
  const { textSize, side, flavorSwitch, skipFolders, skipFileTypes, emacsEngine, suggestions, updateChecks } = settings;
  writeStored(
    settingsKey,
    JSON.stringify({ textSize, side, flavorSwitch, skipFolders, skipFileTypes, emacsEngine, suggestions, updateChecks }),
  );
  for (const listener of [...listeners]) listener(settings);
}

// The text size drives the editors' font through one CSS variable on the root element; the
// store's own listener, always first.
function applyEditorScale(s: Settings): void {
  if (typeof document !== 'undefined') {
    document.documentElement.style.setProperty('--editor-scale', String(textScales[s.textSize]));
  }
}
listeners.push(applyEditorScale);
applyEditorScale(settings);

/** Re-reads the stored settings and forgets every listener but the store's own; for tests. */
export function reloadSettingsForTests(): void {
  settings = readSettings(readStoredJson(settingsKey) ?? {});
  listeners.length = 1;
  applyEditorScale(settings);
}

// Theme

export type Theme = 'system' | 'light' | 'dark';
export const themeCycle: readonly Theme[] = ['system', 'light', 'dark'];

function readTheme(): Theme {
  const stored = readStored(themeKey);
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

let theme: Theme = readTheme();
const themeListeners: ((theme: Theme) => void)[] = [];

export function getTheme(): Theme {
  return theme;
}

/** Makes `next` the theme: on the root element, in storage ("system" removes the key) and to every listener. */
export function setTheme(next: Theme): void {
  theme = next;
  const root = document.documentElement;
  if (next === 'system') {
    root.removeAttribute('data-theme');
    removeStored(themeKey);
  } else {
    root.setAttribute('data-theme', next);
    writeStored(themeKey, next);
  }
  for (const listener of [...themeListeners]) listener(next);
}

/** Adds a theme listener; it is not called at once. */
export function subscribeTheme(listener: (theme: Theme) => void): void {
  themeListeners.push(listener);
}

export function reloadThemeForTests(): void {
  theme = readTheme();
  themeListeners.length = 0;
}

export const themeLabels: Readonly<Record<Theme, string>> = {
  system: 'Theme: follows the system',
  light: 'Theme: light',
  dark: 'Theme: dark',
};

const themeIcons: Readonly<Record<Theme, string[]>> = {
  system: ['M8 2.5a5.5 5.5 0 1 0 0 11z', 'circle'],
  light: ['M8 1.5v1.5 M8 13v1.5 M1.5 8H3 M13 8h1.5 M3.4 3.4l1 1 M11.6 11.6l1 1 M3.4 12.6l1-1 M11.6 4.4l1-1', 'sun'],
  dark: ['M13 9.5A5.5 5.5 0 0 1 6.5 3a5.5 5.5 0 1 0 6.5 6.5z', ''],
};

function themeIcon(which: Theme): SVGSVGElement {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  const [d, extra] = themeIcons[which];
  if (extra) {
    const circle = document.createElementNS(ns, 'circle');
    circle.setAttribute('cx', '8');
    circle.setAttribute('cy', '8');
    circle.setAttribute('r', extra === 'sun' ? '3' : '5.5');
    svg.append(circle);
  }
  const path = document.createElementNS(ns, 'path');
  path.setAttribute('d', d);
  if (which === 'system') path.setAttribute('fill', 'currentColor');
  svg.append(path);
  return svg;
}

/** Shows the theme on the button and follows every change; a click moves to the next theme. */
export function bindThemeButton(button: HTMLElement): void {
  const show = (which: Theme) => {
    button.replaceChildren(themeIcon(which));
    button.setAttribute('aria-label', themeLabels[which]);
    button.title = `${themeLabels[which]} (click to change)`;
  };
  show(theme);
  subscribeTheme(show);
  button.addEventListener('click', () => {
    setTheme(themeCycle[(themeCycle.indexOf(theme) + 1) % themeCycle.length]);
  });
}
