/**
 * The Explain tab's views: the pattern's tree (or diagram), the Pomsky box and, in Replace mode,
 * the replacement's tree. The analysis hands it each parse to draw; the spans its lines point at or
 * pick are asked by the page's commands, for the pattern and replacement editors to mark or select,
 * and it asks for their selections.
 */
import { anchorsByLine, flavorOf, isPomsky, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { ParseResult } from '../../flavors/tree';
import { bindCopyButton } from '../widgets/copy';
import type { ExplainView } from '../../workbench/workspace/workspace';
import type { PageCommandTable } from '../../workbench/state/commands';
import type { PageState } from '../../workbench/workspace/page-state';
import { createDiagrams } from './diagrams';
import { explainPattern } from '../../workbench/explain/explain';
import { explainReplacement } from '../../workbench/explain/replacement';
import type { ExplainRow } from '../../workbench/explain/rows';
import { titleLookup } from '../../workbench/explain/titles';
import { createExplainTree, type DraggedSpan, type TreeSpan } from './tree';
import { byId } from '../widgets/element';

export interface ExplainPanelHost {
  /** Asks the pattern and replacement editors to mark or select a span pointed at or picked, and for their selections. */
  commands: PageCommandTable;
  /**
   * The page's state as it is now: the flavor, the pattern (for a Pomsky flavor, the expression),
   * whether the Replace mode is on, the replacement and its escapes switch, tree or diagram.
   */
  state(): Pick<PageState, 'flavor' | 'pattern' | 'replace' | 'replacement' | 'replacementEscapes' | 'explainAs'>;
  /** The tree/diagram switch was clicked: keep the choice and draw again. */
  setExplainAs(view: ExplainView): void;
  /** A line of the pattern's tree dropped at a position of the pattern; absent: lines stay put. */
  moveSpan?(span: DraggedSpan, position: number, copy: boolean): void;
}

export interface ExplainPanel {
  /**
   * Draws the explanation of a parse of `query`; `pomskyRegex` is the compiled regex, if any, and
   * `rows` the explanation's rows where they were made already.
   */
  render(parse: ParseResult, query: { flavor: FlavorId; source: string; flags: string }, pomskyRegex: string | null, rows?: ExplainRow[]): void;
  markPattern(from: number, to: number): void;
  markReplacement(from: number, to: number): void;
}

export function createExplainPanel(host: ExplainPanelHost): ExplainPanel {
  const { commands } = host;
  const patternElement = byId('explain-pattern');
  const diagramElement = byId('explain-diagram');
  const diagramTools = byId('diagram-tools');
  const expand = byId('tree-expand');
  const collapse = byId('tree-collapse');
  const patternHeading = byId('explain-pattern-heading');
  const replacementSection = byId('explain-replacement-section');
  const asTree = byId('explain-as-tree');
  const asDiagram = byId('explain-as-diagram');

  // The Pomsky box stands before the pattern's heading; it shows only for a Pomsky expression.
  const pomskyBox = document.createElement('div');
  pomskyBox.className = 'explain-pomsky';
  pomskyBox.hidden = true;
  patternHeading.before(pomskyBox);

  // The explanation of a Pomsky flavor describes the compiled regex, not the editor's text.
  const editorSpans = () => !isPomsky(host.state().flavor);
  const hoverIn = (editor: 'pattern' | 'replacement', span: TreeSpan | null) => commands.run('markHover', editor, span);
  const selectIn = (editor: 'pattern' | 'replacement', span: TreeSpan, focus = true) => commands.run('selectSpan', editor, span, focus);
  const patternTree = createExplainTree(
    patternElement,
    {
      hover: (span) => editorSpans() && hoverIn('pattern', span),
      select: (span) => editorSpans() && selectIn('pattern', span),
      move: (span, position, copy) => editorSpans() && host.moveSpan?.(span, position, copy),
    },
    { draggable: host.moveSpan !== undefined },
  );
  const diagram = createDiagrams({
    hover: (span) => editorSpans() && hoverIn('pattern', span),
    select(span, focus) {
      if (editorSpans()) selectIn('pattern', span, focus);
    },
  }).small;
  const replacementTree = createExplainTree(
    byId('explain-replacement'),
    {
      hover: (span) => hoverIn('replacement', span),
      select: (span) => selectIn('replacement', span),
    },
    { draggable: false },
  );

  expand.addEventListener('click', () => patternTree.expandAll());
  collapse.addEventListener('click', () => patternTree.collapseAll());
  asTree.addEventListener('click', () => host.setExplainAs('tree'));
  asDiagram.addEventListener('click', () => host.setExplainAs('diagram'));

  const selectionOf = (editor: 'pattern' | 'replacement') => commands.ask('selection', editor);

  function showPomskyBox(source: string, regex: string | null): void {
    const flavor = host.state().flavor;
    pomskyBox.hidden = !isPomsky(flavor) || host.state().pattern === '';
    if (pomskyBox.hidden) {
      pomskyBox.replaceChildren();
      return;
    }
    const target = flavorOf(targetFlavor(flavor)).label;
    const label = document.createElement('span');
    label.className = 'explain-pomsky-label';
    if (regex === null) {
      label.textContent = `Pomsky can’t compile this to ${target} yet: see the pattern.`;
      pomskyBox.replaceChildren(label);
      return;
    }
    label.textContent = `Pomsky compiles it to this ${target} regex, explained below:`;
    const code = document.createElement('code');
    code.textContent = source;
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.className = 'copy-button';
    copy.textContent = 'Copy';
    bindCopyButton(copy, () => source);
    pomskyBox.replaceChildren(label, code, copy);
  }

  const panel: ExplainPanel = {
    render(parse, query, pomskyRegex, made) {
      const rows = query.source === '' ? [] : made ?? explainPattern(parse, query.flags, query.flavor, query.source);
      showPomskyBox(query.source, pomskyRegex);
      const tree = host.state().explainAs === 'tree';
      asTree.setAttribute('aria-checked', String(tree));
      asDiagram.setAttribute('aria-checked', String(!tree));
      patternElement.hidden = !tree;
      expand.hidden = !tree;
      collapse.hidden = !tree;
      diagramElement.hidden = tree;
      diagramTools.hidden = tree;
      const selection = selectionOf('pattern');
      if (tree) {
        patternTree.render(rows, query.source);
        // Only the tree of the editor being worked in follows it into view.
        patternTree.markActive(selection.from, selection.to, selection.focused);
      } else {
        diagram.render(query.source === '' ? null : parse.root, anchorsByLine(query.flavor, query.flags), titleLookup(rows));
        diagram.markActive(selection.from, selection.to);
      }
      const replacing = host.state().replace;
      patternHeading.hidden = !replacing;
      replacementSection.hidden = !replacing;
      if (!replacing) return;
      const template = host.state().replacement;
      replacementTree.render(
        explainReplacement(template, parse.groups, host.state().replacementEscapes, targetFlavor(host.state().flavor)),
        template,
      );
      const at = selectionOf('replacement');
      replacementTree.markActive(at.from, at.to, at.focused);
    },
    markPattern(from, to) {
      if (host.state().explainAs === 'tree') patternTree.markActive(from, to);
      else diagram.markActive(from, to);
    },
    markReplacement(from, to) {
      if (host.state().replace) replacementTree.markActive(from, to);
    },
  };
  commands.add('showExplanation', ({ parse, query, pomskyRegex, rows }) => panel.render(parse, query, pomskyRegex, rows));
  commands.add('markExplained', (editor, from, to) => (editor === 'pattern' ? panel.markPattern(from, to) : panel.markReplacement(from, to)));
  return panel;
}
