/**
 * The pattern, replacement and Pomsky colourers as editor extensions: each a view plugin that
 * keeps one set of mark decorations for the whole text, recomputed from the whole text when the
 * editor starts and after every change of the document.
 */
import { RangeSetBuilder, type Extension } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import type { FlavorId } from '../../flavors/registry';
import { colourPattern, colourPomsky, colourReplacement, type ColourMark, type MarkKind } from './colour-marks';

/** One shared decoration per kind of mark. */
const decorations: Record<MarkKind, Decoration> = {
  escape: Decoration.mark({ class: 'rx-escape' }),
  class: Decoration.mark({ class: 'rx-class' }),
  group: Decoration.mark({ class: 'rx-group' }),
  quant: Decoration.mark({ class: 'rx-quant' }),
  anchor: Decoration.mark({ class: 'rx-anchor' }),
  dot: Decoration.mark({ class: 'rx-dot' }),
  comment: Decoration.mark({ class: 'rx-comment' }),
};

/** The decorations of a list of marks in text order. */
export function decorate(marks: readonly ColourMark[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  for (const mark of marks) builder.add(mark.from, mark.to, decorations[mark.kind]);
  return builder.finish();
}

function highlighter(colour: (text: string) => ColourMark[]): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = decorate(colour(view.state.doc.toString()));
      }
      update(update: ViewUpdate) {
        if (update.docChanged) this.decorations = decorate(colour(update.state.doc.toString()));
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

/** Colours a pattern of a flavor (not Pomsky); `extended` is the x flag. */
export function patternHighlighter(flavor: FlavorId = 'javascript', extended = false): Extension {
  return highlighter((text) => colourPattern(text, flavor, extended));
}

/** Colours a replacement template with the escapes switch, in the (target) flavor. */
export function replacementHighlighter(escapes: boolean, flavor: FlavorId = 'javascript'): Extension {
  return highlighter((text) => colourReplacement(text, escapes, flavor));
}

/** Colours a Pomsky expression. */
export function pomskyHighlighter(): Extension {
  return highlighter(colourPomsky);
}
