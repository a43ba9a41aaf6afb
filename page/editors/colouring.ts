/**
 * The pattern, replacement and Pomsky colourers as editor extensions: each a view plugin that
 * keeps one set of mark decorations for the whole text, recomputed from the whole text when the
 * editor starts and after every change of the document.
 *
 * A long text (a pasted pattern of 200,000 characters) is coloured in a worker, and only the marks
 * around the part of it in view are handed to the editor: the web view lays a long wrapped line
 * out whole whenever any of it is drawn again, and with a hundred thousand marks in the stretch
 * the editor draws, that took over a second. Until the worker answers, the marks drawn before
 * follow the edit.
 */
import { RangeSetBuilder, StateEffect, type Extension, type Text } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { pageFile } from '../../engines/page-files';
import type { FlavorId } from '../../flavors/registry';
import { colourBy, markKinds, type ColourAsk, type ColourMark, type ColourReply, type ColourRequest, type MarkKind } from './colour-marks';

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
const packedDecorations = markKinds.map((kind) => decorations[kind]);

/** The decorations of a list of marks in text order. */
export function decorate(marks: readonly ColourMark[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  for (const mark of marks) builder.add(mark.from, mark.to, decorations[mark.kind]);
  return builder.finish();
}

/** The decorations of the packed marks (see `packMarks`) that touch `from`–`to`. */
export function decoratePacked(marks: Int32Array, from: number, to: number): DecorationSet {
  // Marks come in text order and never overlap, so their ends are in order too.
  let low = 0;
  let high = marks.length / 3;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (marks[mid * 3 + 1] <= from) low = mid + 1;
    else high = mid;
  }
  const builder = new RangeSetBuilder<Decoration>();
  for (let i = low * 3; i < marks.length && marks[i] < to; i += 3) builder.add(marks[i], marks[i + 1], packedDecorations[marks[i + 2]]);
  return builder.finish();
}

/** Texts longer than this are coloured in the worker, and only their marks near the view are drawn. */
export const longColouring = 20_000;
/** Characters whose marks are drawn before and after the part of a long text in view. */
export const marksAround = 200;

/** The end of a worker that the colouring talks to. */
export interface ColouringWorker {
  postMessage(message: ColourRequest): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

type Answer = (marks: Int32Array) => void;

/**
 * The one colouring worker of the page, made when a long text is first coloured; one colouring
 * runs at a time and only the newest of each editor waits behind it. Answers false where there is
 * no worker (then the caller colours on its own thread), and after the worker failed.
 */
function createColouringClient(make: (() => ColouringWorker) | null) {
  let worker: ColouringWorker | null = null;
  let failed = make === null;
  let lastId = 0;
  let running: { id: number; answer: Answer } | null = null;
  /** The newest colouring each editor (its plugin) asked for while another ran. */
  const waiting = new Map<object, { request: ColourRequest; answer: Answer }>();
  const start = (request: ColourRequest, answer: Answer) => {
    running = { id: request.id, answer };
    worker!.postMessage(request);
  };
  const startNext = () => {
    const [owner, next] = waiting.entries().next().value ?? [];
    if (!owner || !next) return;
    waiting.delete(owner);
    start(next.request, next.answer);
  };
  return {
    colour(owner: object, ask: ColourAsk, text: string, answer: Answer): boolean {
      if (failed) return false;
      if (worker === null) {
        try {
          worker = make!();
        } catch {
          failed = true;
          return false;
        }
        worker.onmessage = ({ data }) => {
          const reply = data as ColourReply;
          if (running === null || reply.id !== running.id) return;
          const { answer: done } = running;
          running = null;
          startNext();
          done(reply.marks);
        };
        // The texts waiting stay as last drawn; the next edit colours on the page's own thread.
        worker.onerror = () => {
          failed = true;
          worker?.terminate();
          running = null;
          waiting.clear();
        };
      }
      const request = { id: ++lastId, ask, text };
      if (running === null) start(request, answer);
      else waiting.set(owner, { request, answer });
      return true;
    },
  };
}

let client: ReturnType<typeof createColouringClient> | null = null;
const colouring = () =>
  (client ??= createColouringClient(
    typeof Worker === 'function' ? () => new Worker(pageFile('colour-worker.js'), { type: 'module' }) as unknown as ColouringWorker : null,
  ));

/** Makes the colouring worker with `make` from now on (null: none), for tests. */
export function setColouringWorker(make: (() => ColouringWorker) | null): void {
  client = createColouringClient(make);
}

type Stretch = { from: number; to: number };

/** Tells the plugin that the marks of a long text came, or that the stretch in view moved. */
const marksMoved = StateEffect.define<null>();

/** The stretch of the document in view, from the editor's layout; null when it is not laid out. */
function inView(view: EditorView): { from: number; to: number } | null {
  const scroller = view.scrollDOM.getBoundingClientRect();
  const content = view.contentDOM.getBoundingClientRect();
  const top = Math.max(scroller.top, content.top, 0);
  const bottom = Math.min(scroller.bottom, content.bottom, window.innerHeight);
  if (bottom <= top || content.right <= content.left) return null;
  const from = view.posAtCoords({ x: content.left + 1, y: top + 1 }, false);
  const to = view.posAtCoords({ x: content.right - 1, y: bottom - 1 }, false);
  return from <= to ? { from, to } : null;
}

function highlighter(ask: ColourAsk): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet = Decoration.none;
      /**
       * A long text's marks and the document they were made for, the stretch whose marks are to be
       * drawn and the stretch drawn; null for a short text.
       */
      long: { doc: Text; marks: Int32Array | null; shown: Stretch; drawn: Stretch } | null = null;
      destroyed = false;
      readonly follow = () => this.followView();

      constructor(readonly view: EditorView) {
        this.colour(view.state.doc);
        view.scrollDOM.addEventListener('scroll', this.follow, { passive: true });
      }

      update(update: ViewUpdate) {
        if (update.docChanged) {
          this.decorations = this.decorations.map(update.changes);
          this.colour(update.state.doc);
        } else if (update.transactions.some((tr) => tr.effects.some((effect) => effect.is(marksMoved)))) {
          if (this.long?.marks) this.decorations = decoratePacked(this.long.marks, this.long.drawn.from, this.long.drawn.to);
        }
        if (this.long?.marks && (update.geometryChanged || update.viewportChanged)) this.followView();
      }

      destroy() {
        this.destroyed = true;
        this.view.scrollDOM.removeEventListener('scroll', this.follow);
      }

      colour(doc: Text): void {
        const answered = (marks: Int32Array) => {
          if (this.destroyed || this.long?.doc !== doc) return;
          this.long.marks = marks;
          this.long.shown = { from: 0, to: 0 };
          this.long.drawn = { from: 0, to: 0 };
          this.followView();
        };
        if (doc.length > longColouring && colouring().colour(this, ask, doc.toString(), answered)) {
          this.long = { doc, marks: null, shown: { from: 0, to: 0 }, drawn: { from: 0, to: 0 } };
          return;
        }
        this.long = null;
        this.decorations = decorate(colourBy(ask, doc.toString()));
      }

      /** Draws the marks around the stretch in view when it left the stretch marked. */
      followView(): void {
        if (!this.long?.marks) return;
        this.view.requestMeasure({
          key: this,
          read: (view) => inView(view) ?? { from: view.state.selection.main.head, to: view.state.selection.main.head },
          write: (seen, view) => {
            const long = this.long;
            if (this.destroyed || long === null || long.doc !== view.state.doc) return;
            if (long.shown.to > long.shown.from && seen.from >= long.shown.from && seen.to <= long.shown.to) return;
            const first = long.drawn.to <= long.drawn.from;
            const shown = { from: Math.max(0, seen.from - marksAround), to: Math.min(long.doc.length, seen.to + marksAround) };
            long.shown = shown;
            // In a task of its own, not after the editor's measuring: drawing the marks lays the
            // long line out again, and the two together held the page twice as long.
            const draw = (stretch: Stretch, then?: () => void) =>
              setTimeout(() => {
                if (this.destroyed || this.long !== long || view.state.doc !== long.doc || long.shown !== shown) return;
                long.drawn = stretch;
                view.dispatch({ effects: marksMoved.of(null) });
                then?.();
              }, 0);
            // A text's first marks go in two tasks, the half with the cursor first: the editor
            // builds the marks' pieces of the line in the task that draws them, and all of them
            // at once made that task the page's longest.
            if (first) {
              const middle = (shown.from + shown.to) >> 1;
              const head = view.state.selection.main.head;
              draw(head >= middle ? { from: middle, to: shown.to } : { from: shown.from, to: middle }, () => draw(shown));
            } else draw(shown);
          },
        });
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

/** Colours a pattern of a flavor (not Pomsky); `extended` is the x flag. */
export function patternHighlighter(flavor: FlavorId = 'javascript', extended = false): Extension {
  return highlighter({ syntax: 'pattern', flavor, extended });
}

/** Colours a replacement template with the escapes switch, in the (target) flavor. */
export function replacementHighlighter(escapes: boolean, flavor: FlavorId = 'javascript'): Extension {
  return highlighter({ syntax: 'replacement', escapes, flavor });
}

/** Colours a Pomsky expression. */
export function pomskyHighlighter(): Extension {
  return highlighter({ syntax: 'pomsky' });
}
