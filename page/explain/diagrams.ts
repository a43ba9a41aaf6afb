/**
 * The Explain tab's diagram and the large one in the diagram dialog: their zoom buttons, the
 * dialog's opening and closing, and saving the large diagram as an SVG file.
 */
import { messageOf } from '../../engines/contract';
import type { FileBridge } from '../../files/file-bridge';
import { fileBridge } from '../host/file-bridge';
import type { Span } from '../../flavors/tree';
import { showToast } from '../widgets/toast';
import { createDiagramView, type DiagramView } from './diagram-view';
import { byId } from '../widgets/element';

export interface DiagramsHost {
  /** The pointer is over a diagram item (its span in the pattern) or over none. */
  hover(span: Span | null): void;
  /** A diagram item was clicked: select its span, focusing the pattern editor when asked. */
  select(span: Span, focus: boolean): void;
  /** The file bridge that saves the SVG file (the page's own by default). */
  files?: () => FileBridge;
}

export interface Diagrams {
  /** The diagram over `explain-diagram`. */
  small: DiagramView;
  /** The diagram over `diagram-large`, in the dialog. */
  large: DiagramView;
  /** Saves the large diagram's file; resolves once the toast is shown (or nothing was drawn). */
  save(): Promise<void>;
}

const svgFilter = { name: 'SVG image', extensions: ['svg'] };

/** Shows a view's zoom on its label and wires its three zoom buttons. */
function wireZoom(view: DiagramView, prefix: string): void {
  const label = byId(`${prefix}-zoom`);
  byId(`${prefix}-zoom-out`).addEventListener('click', () => view.step(-1));
  byId(`${prefix}-zoom-in`).addEventListener('click', () => view.step(1));
  label.addEventListener('click', () => view.setZoom(1));
  view.onZoom((zoom) => {
    label.textContent = `${Math.round(zoom * 100)}%`;
  });
}

export function createDiagrams(host: DiagramsHost): Diagrams {
  const files = host.files ?? fileBridge;
  const dialog = byId<HTMLDialogElement>('diagram-dialog');
  const small = createDiagramView(byId('explain-diagram'), {
    hover: host.hover,
    select: (span) => host.select(span, true),
  });
  const large = createDiagramView(byId('diagram-large'), {
    hover: host.hover,
    select: (span) => host.select(span, false),
  });
  wireZoom(small, 'diagram');
  wireZoom(large, 'diagram-large');

  byId('diagram-open').addEventListener('click', () => {
    const drawn = small.drawn();
    if (!drawn) return;
    if (!dialog.open) dialog.showModal();
    large.render(drawn.tree, drawn.multiline, drawn.titleOf);
    // The larger view is for reading: it opens as large as fits, and never smaller than the panel's.
    large.fit(small.zoom());
  });
  byId('diagram-close').addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', () => host.hover(null));

  async function save(): Promise<void> {
    const text = large.svgFile();
    if (text === '') return;
    try {
      const path = await files().saveTextFile('diagram.svg', text, svgFilter);
      if (path !== null) showToast(`Saved as ${path}.`);
    } catch (error) {
      showToast(`Couldn’t save the diagram: ${messageOf(error)}`);
    }
  }
  byId('diagram-save').addEventListener('click', () => void save());

  return { small, large, save };
}
