// The floor of a page that draws an editor: the bare window's one line, in one editor of the
// library the workbench's four are made of, with none of its extensions.
import { EditorView } from '@codemirror/view';

new EditorView({ doc: 'Glimmet: one line of text, painted.', parent: document.body });
// For the bare window, which writes the page's marks once one says the page is made.
performance.mark('glimmet: editor made');
