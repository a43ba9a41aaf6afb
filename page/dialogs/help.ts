// The built-in help: fourteen topics in one modal dialog, a list of sections beside the text.
// Topics are written with the Mac's key glyphs and shown through `keyLabel`; code between
// backticks is shown as it stands. The dialog is built once and opened with F1, the top bar's
// help button, the menu, and the help links of the engine warning and the Emacs notice.
import { jsEngine } from '../../engines/javascript/detect';
import { closeOnBackdrop } from '../widgets/backdrop';
import { element, button } from '../widgets/element';
import { chainStepKinds } from '../../files/records';
import { backupsFolderName } from '../../files/folder-types';
import { engineListText, type EngineTextContext } from './engine-texts';
import { flavorEntries, flavorsIntroduction } from './help-flavors';
import { knownInstalledJava } from '../host/installed-java';
import { keyLabel } from '../widgets/keys';
import { runsInDesktopShell } from '../host/shell';
import { versionText } from '../host/version';

export { versionText };

/** One paragraph (code between backticks), a bulleted list of them, or a table of keys and meanings. */
export type HelpBlock = string | { list: string[] } | { keys: [keys: string, meaning: string][] };

export interface HelpTopic {
  id: string;
  title: string;
  blocks: HelpBlock[];
}

/** The Help dialog, as its openers reach it. */
export interface HelpDialog {
  /** Opens Help at a topic, or at its start (also for an id that is no topic). */
  open(topic?: string): void;
}

/** A button placed at the end of a topic's section. */
export interface HelpAction {
  label: string;
  run(): void;
}

/** The key table, with the Mac's glyphs; two or more spaces separate chords shown side by side. */
const keyTable: [string, string][] = [
  ['F1', 'This help'],
  ['⌘,', 'Settings, in the desktop app'],
  ['⌘I', 'Insert token menu (or right-click in the pattern)'],
  ['⌃Space', 'Suggestions at the cursor, in the pattern and the replacement; after a word, search them'],
  ['Enter  ⇧Enter', 'Next and previous match, in the pattern field'],
  ['⌘G  ⇧⌘G', 'Next and previous match, anywhere (F3 and ⇧F3 too)'],
  ['⌥↑  ⌥↓', 'Older and newer patterns from the history, in the pattern field'],
  ['⌘N', 'New: start over, in the same flavor'],
  ['⌘O', 'Open a file as the test text, or a project; in Files, a folder to search'],
  ['⌥⌘O', 'Open a project'],
  ['⇧⌘O', 'Open a folder to search, in Files'],
  ['⌘S  ⇧⌘S', 'Save the project, or save it as a new file'],
  ['⌘\\', 'Fold or unfold the side panel'],
  ['⌘Z  ⇧⌘Z', 'Undo and redo, in each field (also loads and conversions); outside the fields, in the one last typed in, or New'],
  ['←  →', 'Previous and next tab, with a tab focused; previous and next step in the debugger'],
  ['Esc', 'Close a menu or dialog'],
];

/** What Help says depends on: where the page runs, its engines, and whether this build looks for updates. */
/** What each kind of chain step does, as clauses of one sentence: only the first begins with a capital. */
function chainStepClauses(): string {
  return chainStepKinds
    .map((step, i) => {
      const article = /^[AEIOU]/.test(step.caption) ? 'an' : 'a';
      return `${i === 0 ? article[0].toUpperCase() + article.slice(1) : article} ${step.caption} step ${step.does}`;
    })
    .join('; ');
}

export interface HelpContext extends EngineTextContext {
  /** This build can look for and install new versions (the host answers an update kind other than "none"). */
  updates?: boolean;
}

/** The topics, in order; the about topic names the engines of this build and where the page runs. */
export function helpTopics(context: HelpContext): HelpTopic[] {
  const updates = context.desktop && context.updates === true;
  return [
    {
      id: 'start',
      title: 'Getting started',
      blocks: [
        'Type a regular expression in the pattern field at the top and some text below it. Every match is highlighted as you type, each group in a colour of its own, and the bar above the text shows how many matches there are and how long the engine took.',
        'Matching happens on your computer, in the engine of the flavor you chose; nothing is sent anywhere. A pattern that runs away (catastrophic backtracking) is stopped after two seconds, and Glimmet says so.',
        {
          list: [
            'Open… (⌘O) loads a text file as the test text; you can also drop a file on the window, pick one from File → Open Recent, or open one from the file manager with Glimmet.',
            'A project keeps the pattern, the flavor, the replacement, the tests and the text together in one file with the extension `.glimmet`. While it has changes not saved, the window’s title says so; Save (⌘S) writes them. Quitting keeps your workspace as it was, project or not.',
            'Enter and ⇧Enter in the pattern field step to the next and previous match, and scroll the text to it.',
            'New (⌘N) starts over in the same flavor; ⌘Z right after it brings everything back.',
            'Undo and Redo act in the field you last typed in.',
          ],
        },
      ],
    },
    {
      id: 'pattern',
      title: 'The pattern',
      blocks: [
        'The row above the pattern chooses the flavor and shows its flags. The letters after the closing slash are the flags in force: g (all matches), i (ignore case), m (multiline), s (dot matches line breaks), and more for flavors that have them; hover over a letter to see what it does, click it to switch it.',
        'The Insert menu (⌘I, or a right-click in the pattern) lists the constructs of the current flavor by kind, with a short explanation of each; choosing one puts it at the cursor.',
        'Suggestions appear while you type, and on ⌃Space. After a word, ⌃Space searches the constructs for it, so `digit` finds `\\d`.',
        'The history button beside the pattern lists the patterns you ran before; ⌥↑ and ⌥↓ step through them in the pattern field.',
        'Pasting code that holds a pattern (a line of JavaScript, Python, PHP and others) offers to take the pattern out of it, with its flags. Pasting several lines into the pattern offers to join them.',
        'Mistakes are underlined with a wavy line, and what is not finished yet (an open group, a class not closed) with a dotted one; hover to read why. A pattern that can backtrack catastrophically gets a warning with a safer form you can apply in one click.',
      ],
    },
    {
      id: 'flavors',
      title: 'Flavors',
      blocks: [
        flavorsIntroduction(context),
        { list: flavorEntries(context) },
        'When you switch flavor and the pattern reads differently there, the bar under the pattern offers to convert it: Convert rewrites it for the new flavor, Keep as is leaves it. Conversion starts from the flavor the pattern was written for, so switching back and forth does not pile up changes. Its notes say in red what could not be carried over and in grey what now behaves differently; where the two engines may disagree, it looks for a short text on which they do, and Add to the text puts it in your test text.',
        'Patterns from the library and presets are converted the same way when you load them into another flavor.',
      ],
    },
    {
      id: 'javascript-engine',
      title: 'The JavaScript engine',
      blocks: [
        'The JavaScript flavor runs in the web view’s own engine: JavaScriptCore, in WebKitGTK. Engines agree on ordinary patterns but differ most under heavy backtracking.',
        'JavaScriptCore gives up silently on a pattern that backtracks too much: it reports no match where there is one. When that may have happened, Glimmet warns under the pattern and counts the matches as “or more”.',
        'To be sure of a result, rewrite the pattern to backtrack less (the warning’s safer form often does), or run it in PCRE2, whose limits are reported as errors.',
        'The engine check runs a set of cases on which engines have been known to differ and shows how this one answers each.',
      ],
    },
    {
      id: 'emacs-star',
      title: 'Emacs*: not GNU Emacs',
      blocks: [
        'GNU Emacs cannot be put inside the page, so the Emacs flavor runs Glimmet’s own engine, written from how Emacs behaves (its syntax table, its categories, `\\_<` for symbols) and checked against GNU Emacs on many random cases. It can still differ on something those cases did not reach: the star in Emacs* says so.',
        'If GNU Emacs is installed, Settings → Emacs flavor can run your patterns in it instead. The status line then names the Emacs that answered, and the notice under the pattern says which engine is in use.',
        'Glimmet is not affiliated with the Free Software Foundation or the GNU Emacs project. GNU is a trademark of the Free Software Foundation.',
      ],
    },
    {
      id: 'vbscript-star',
      title: 'VBScript*: not Microsoft’s',
      blocks: [
        'Microsoft’s `VBScript.RegExp` exists only on Windows, so the VBScript flavor runs Glimmet’s own engine, checked against `VBScript.RegExp` on Windows on many random cases. It can still differ on something those cases did not reach: the star in VBScript* says so.',
        'Where `VBScript.RegExp` would backtrack for ever, VBScript* stops and says so instead.',
      ],
    },
    {
      id: 'replace',
      title: 'Replace',
      blocks: [
        'The Find and Replace switch above the text adds a replacement field. The result appears below with each replaced piece marked; Copy puts the whole result on the clipboard.',
        {
          list: [
            'JavaScript, .NET, Go, Rust and PCRE2: `$1` or `${1}` for a group, `$<name>` or `${name}` by name, `$&` or `$0` for the whole match, `$$` for a dollar sign.',
            'Python: `\\1` and `\\g<name>`; Ruby: `\\1` and `\\k<name>`; Perl: `$1` and `$+{name}`, read as a double-quoted string.',
            'POSIX, C++ and Vim: `\\1` to `\\9` and `&` (Vim) or `$&` (C++ ECMAScript) for the whole match; Lua: `%1` and `%0`.',
          ],
        },
        'The "\\n" button makes escapes such as `\\n` and `\\t` in the replacement mean a line break and a tab, for flavors whose replacement does not read them itself.',
        'The Explain tab explains the replacement too, piece by piece.',
      ],
    },
    {
      id: 'side',
      title: 'The side panel',
      blocks: [
        {
          list: [
            'Explain: the pattern as a tree, each part in words, and as a railroad diagram; hover a part to see it in the pattern, drag it to move it. The diagram opens larger and can be saved as an SVG file.',
            'Matches: every match with its position and groups, in a table; Collect… gathers them into a text.',
            'Tests: strings the pattern should and should not match, checked after every run.',
            'Debug: the engine’s steps through a match, one by one, for the flavors that can show them.',
            'Library: your saved patterns and the presets, ready to load.',
            'Code: the pattern as code for 24 languages, for finding, testing and replacing.',
            `Chain: steps after the pattern, each working on the previous one’s output. ${chainStepClauses()}.`,
            'Compare: the same pattern in other flavors, side by side, grouped by which give the same matches.',
          ],
        },
        'Drag the panel’s edge to resize it; ⌘\\ folds or unfolds it. The button in its bar moves it below the text or beside it. In a narrow panel the tabs show icons, and those that do not fit go to a menu. Every tab has a ☰ menu with its own actions.',
      ],
    },
    {
      id: 'files',
      title: 'Files (GREP)',
      blocks: [
        'The Files switch above the text searches every file of a folder with the pattern and lists each hit with its line; click a hit to open its file as the test text, at the match.',
        'Binary files, very large files and files in folders such as `.git` and `node_modules` are skipped; the list says how many, and “Search them too” takes the skipped folders in. The filter chooses the files: name patterns such as `*.ts`, folders, and `!` in front of what to leave out.',
        'Reload searches again, Close leaves the folder, and Open Folder… (⇧⌘O) chooses another.',
        `Replace in files… shows how many replacements each file gets and asks before it writes. It can keep a copy of each file first, in \`${backupsFolderName}\` in the folder; Undo replace puts those copies back, and Show backups opens their folder.`,
        context.desktop
          ? 'While Files is shown, the side panel keeps only Explain and Library.'
          : 'While Files is shown, the side panel keeps only Explain and Library. A web browser cannot search folders: that takes the desktop program.',
      ],
    },
    {
      id: 'collect',
      title: 'Collecting matches',
      blocks: [
        'Collect… in the Matches tab, and in Files for every file searched, turns the matches into a text: one line per match, written by a template.',
        'For example, with the pattern `(\\w+)@(\\w+)\\.com` and the template `$2: $1`, the text “ann@example.com, bob@test.com” gives the lines “example: ann” and “test: bob”.',
        'The template reads the same in every flavor: `$1` for a group, `$<name>` by name, `$&` for the whole match, `$$` for a dollar sign and `\\t` for a tab. An empty template writes the whole match.',
        'Duplicates: Keep all writes a line for every match, Remove duplicate lines writes each line once, and One per group writes one line for each text a group took. Sorted sorts the lines; File name and Line number put each match’s file and line in front, in grep’s form `path:line:text`.',
        'Copy puts the result on the clipboard, Save as… writes it to a file. The preview shows the first 1,000 lines.',
      ],
    },
    {
      id: 'share',
      title: 'Sharing',
      blocks: [
        'Share makes a link that holds the pattern, the flavor, the flags, the replacement and the text. Everything is in the part after the #, which browsers never send to a server: opening the link puts it all back in the page, nothing is stored anywhere.',
        'To open a link someone sent you, paste it in the same dialog.',
      ],
    },
    {
      id: 'settings',
      title: 'Settings',
      blocks: [
        context.desktop
          ? 'Settings open from Edit → Settings… (⌘,) in the menu bar.'
          : 'Settings open with the gear button at the top right of the page.',
        `General holds the text size, where the side panel sits${updates ? ', when suggestions appear and when Glimmet looks for a new version' : ' and when suggestions appear'}; Flavors holds what switching flavor does to the pattern and who runs the Emacs flavor; Files holds the folders and file types Files leaves out.`,
        'Settings open on the tab you used last.',
      ],
    },
    {
      id: 'about',
      title: 'About Glimmet',
      blocks: [
        `Glimmet ${versionText}.`,
        `Regular expression engines: ${engineListText(context)}`,
        'Nothing you type leaves your computer. Shared links keep everything after the #, which is never sent to a server.' +
          (updates
            ? ' Glimmet asks the maker’s site only whether there is a new version; Settings → General → Updates can keep that to when you ask.'
            : context.desktop
              ? ' This build never looks for new versions: it asks no site for anything.'
              : ''),
        'Glimmet is built on open-source components: the regex engines, the editor component, the application shell and others. The licenses dialog lists each with its license.',
      ],
    },
    { id: 'keys', title: 'Keyboard shortcuts', blocks: [{ keys: keyTable }] },
  ];
}

/** A text cut into plain runs and code spans, as backticks mark them. */
export function codeSpans(text: string): { code: boolean; text: string }[] {
  const parts: { code: boolean; text: string }[] = [];
  let plain = '';
  let i = 0;
  while (i < text.length) {
    if (text[i] !== '`') {
      plain += text[i++];
      continue;
    }
    let run = 1;
    while (text[i + run] === '`') run++;
    const close = closingRun(text, i + run, run);
    if (close < 0) {
      plain += text.slice(i, i + run);
      i += run;
      continue;
    }
    let content = text.slice(i + run, close);
    if (run >= 2 && content.length >= 2 && content.startsWith(' ') && content.endsWith(' ')) content = content.slice(1, -1);
    if (plain) parts.push({ code: false, text: plain });
    plain = '';
    parts.push({ code: true, text: content });
    i = close + run;
  }
  if (plain) parts.push({ code: false, text: plain });
  return parts;
}

/**
 * Where the run of exactly `length` backticks that closes a span starting at `from` begins, or
 * -1: the span holds at least one character and no line break.
 */
function closingRun(text: string, from: number, length: number): number {
  for (let j = from; j < text.length; j++) {
    if (text[j] === '\n') return -1;
    if (text[j] !== '`') continue;
    let run = 1;
    while (text[j + run] === '`') run++;
    if (run === length && j > from) return j;
    j += run - 1;
  }
  return -1;
}

/** A text's nodes: code spans as code elements, the rest through `keyLabel`. */
function textNodes(text: string, mac?: boolean): Node[] {
  return codeSpans(text).map((part) => {
    if (!part.code) return document.createTextNode(keyLabel(part.text, mac));
    return element('code', '', part.text);
  });
}

/** A block as the page shows it: a paragraph, a bulleted list, or a table of keys. */
export function renderBlock(block: HelpBlock, mac?: boolean): HTMLElement {
  if (typeof block === 'string') {
    const paragraph = element('p');
    paragraph.append(...textNodes(block, mac));
    return paragraph;
  }
  if ('list' in block) {
    const list = element('ul');
    for (const item of block.list) {
      const li = element('li');
      li.append(...textNodes(item, mac));
      list.append(li);
    }
    return list;
  }
  const table = element('table', 'help-keys');
  for (const [keys, meaning] of block.keys) {
    const row = table.insertRow();
    const chords = row.insertCell();
    for (const chord of keyLabel(keys, mac).split(/ {2,}/)) {
      chords.append(element('kbd', '', chord), ' ');
    }
    row.insertCell().append(...textNodes(meaning, mac));
  }
  return table;
}

/**
 * Builds the Help dialog once and appends it to the page. The help button and F1 (anywhere on the
 * page) open it; `actions` put a button at the end of a topic's section.
 */
export function createHelpDialog(
  helpButton: HTMLElement | null,
  actions: Readonly<Record<string, HelpAction>> = {},
  given: Partial<HelpContext> = {},
): HelpDialog {
  const topics = helpTopics({ desktop: runsInDesktopShell(), jsEngine, installedJava: knownInstalledJava(), ...given });
  const dialog = element('dialog', 'dialog help-dialog');
  dialog.setAttribute('aria-label', 'Help');
  const head = element('div', 'help-head');
  const close = button('help-close', '×');
  close.setAttribute('aria-label', 'Close help');
  close.addEventListener('click', () => dialog.close());
  head.append(element('h1', '', 'Glimmet help'), close);

  const body = element('div', 'help-body');
  const nav = element('nav', 'help-nav');
  nav.setAttribute('aria-label', 'Help sections');
  const content = element('div', 'help-content');
  const sections = new Map<string, HTMLElement>();
  for (const topic of topics) {
    const link = element('a', '', topic.title);
    link.href = `#help-${topic.id}`;
    link.addEventListener('click', (event) => {
      // Scrolls the text only: the page's address (which may hold a share link) stays as it is.
      event.preventDefault();
      scrollTo(topic.id);
    });
    nav.append(link);
    const section = element('section');
    section.id = `help-${topic.id}`;
    section.append(element('h2', '', topic.title), ...topic.blocks.map((block) => renderBlock(block)));
    const action = actions[topic.id];
    if (action) {
      const actionButton = button('copy-button help-action', action.label);
      actionButton.addEventListener('click', () => action.run());
      section.append(actionButton);
    }
    sections.set(topic.id, section);
    content.append(section);
  }
  body.append(nav, content);
  dialog.append(head, body);
  closeOnBackdrop(dialog);
  document.body.append(dialog);

  function scrollTo(topic: string | undefined): void {
    const section = topic === undefined ? undefined : sections.get(topic);
    // The text is the sections' offset parent (it is positioned), so a section's offset is its place in the text.
    content.scrollTop = section ? section.offsetTop : 0;
  }

  function open(topic?: string): void {
    if (!dialog.open) dialog.showModal();
    scrollTo(topic);
  }

  helpButton?.addEventListener('click', () => open());
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'F1' || !dialog.isConnected) return;
    event.preventDefault();
    open();
  });
  return { open };
}
