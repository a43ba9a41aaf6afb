// The replaced text of a run, in the smallest form that says it: the template alone where it makes
// every piece Matcher made (Template.java), else the pieces and their places, or the whole text.

final class Replaced {
  private Replaced() {}

  /**
   * The replaced text in the smaller of its two forms: the text itself with the spans of its first
   * maxMatches pieces, or per replacement its match's place and its piece, the rest being the
   * subject's own.
   */
  static void write(Request r, Found found, String[] names, Answer out) {
    String text = r.text;
    int count = found.count;
    int stride = 2 + 2 * found.groups;
    int[] spans = found.spans.values;
    int[] ends = found.pieceEnds.values;
    StringBuilder pieces = found.pieces;
    long length = text.length() + pieces.length();
    for (int k = 0; k < count; k++) length -= spans[k * stride + 1] - spans[k * stride];
    if (length > r.maxLength) throw new Run.TooLong();
    // Every match's groups are in the answer: where the replacement is a template that makes each
    // piece Matcher made from them, the template alone goes.
    if (count <= r.maxMatches) {
      Template template = Template.of(r.replacement, found.groups, names);
      if (template != null && template.makes(found, text)) {
        out.integer(2).integer(count).integer(template.groups.length);
        for (int p = 0; p < template.groups.length; p++) {
          out.integer(template.groups[p]);
          if (template.groups[p] < 0) out.string(template.literals[p]);
        }
        return;
      }
    }
    int kept = Math.min(count, r.maxMatches);
    boolean piecesAscii = Frames.ascii(pieces, 0, pieces.length());
    long piecesBytes = piecesAscii ? pieces.length() : 2L * pieces.length();
    long wholeBytes = length; // as if it were all ASCII; the units' width is added below if needed
    int lastEnd = 0;
    int lastTo = 0; // where the last piece ends in the replaced text
    long shift = 0; // the replaced text's length less the subject's, up to the last match
    for (int k = 0; k < count; k++) {
      int start = spans[k * stride];
      int end = spans[k * stride + 1];
      int from = k == 0 ? 0 : ends[k - 1];
      int size = ends[k] - from;
      piecesBytes += Frames.varintSize(Frames.zigzag(start - lastEnd)) + Frames.varintSize(Frames.zigzag(end - start)) + Frames.varintSize(size);
      if (k < kept) {
        int to = (int) (start + shift);
        wholeBytes += Frames.varintSize(Frames.zigzag(to - lastTo)) + Frames.varintSize(Frames.zigzag(size));
        lastTo = to + size;
      }
      shift += size - (end - start);
      lastEnd = end;
    }
    // The whole text is read for units past ASCII only when the pieces don't already go shorter.
    if (piecesBytes >= wholeBytes) {
      boolean wholeAscii = piecesAscii;
      for (int k = 0, from = 0; k <= count && wholeAscii; k++) {
        int to = k < count ? spans[k * stride] : text.length();
        wholeAscii = Frames.ascii(text, from, to);
        if (k < count) from = spans[k * stride + 1];
      }
      if (!wholeAscii) wholeBytes += length;
    }
    if (piecesBytes < wholeBytes) {
      out.integer(1).integer(count);
      int block = out.block();
      lastEnd = 0;
      for (int k = 0; k < count; k++) {
        int start = spans[k * stride];
        int end = spans[k * stride + 1];
        out.signed(start - lastEnd).signed(end - start).unsigned(ends[k] - (k == 0 ? 0 : ends[k - 1]));
        lastEnd = end;
      }
      out.endBlock(block);
      out.text(pieces);
    } else {
      StringBuilder replaced = new StringBuilder((int) length);
      lastEnd = 0;
      for (int k = 0; k < count; k++) {
        replaced.append(text, lastEnd, spans[k * stride]).append(pieces, k == 0 ? 0 : ends[k - 1], ends[k]);
        lastEnd = spans[k * stride + 1];
      }
      replaced.append(text, lastEnd, text.length());
      out.integer(0).integer(count).text(replaced).integer(kept);
      int block = out.block();
      lastTo = 0;
      shift = 0;
      for (int k = 0; k < kept; k++) {
        int start = spans[k * stride];
        int size = ends[k] - (k == 0 ? 0 : ends[k - 1]);
        int to = (int) (start + shift);
        out.signed(to - lastTo).signed(size);
        lastTo = to + size;
        shift += size - (spans[k * stride + 1] - start);
      }
      out.endBlock(block);
    }
  }
}
