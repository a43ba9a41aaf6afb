// What a run found: every match in order, with its groups and its replacement's piece, as the
// split search joins them from its stretches (SplitSearch.java).

/** Every match of a run in order, with its groups and its replacement's piece. */
final class Found {
  final int groups;
  final Ints spans = new Ints();
  final StringBuilder pieces;
  final Ints pieceEnds;
  int count;

  Found(int groups, boolean replacing) {
    this.groups = groups;
    pieces = replacing ? new StringBuilder() : null;
    pieceEnds = replacing ? new Ints() : null;
  }

  void take(SplitSearch.Segment s, int k) {
    int stride = 2 + 2 * groups;
    for (int at = k * stride; at < (k + 1) * stride; at++) spans.add(s.spans.values[at]);
    if (pieces != null) {
      pieces.append(s.pieces, k == 0 ? 0 : s.pieceEnds.values[k - 1], s.pieceEnds.values[k]);
      pieceEnds.add(pieces.length());
    }
    count++;
  }
}
