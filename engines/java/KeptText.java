// The long text the companion keeps between runs, so that a keystroke in the pattern doesn't carry
// the whole text again: the text last sent with a key, under that key. One is kept.

final class KeptText {
  private long key;
  private String text;

  /** Keeps `text` under `key` (never 0), in place of the one kept before. */
  void keep(long key, String text) {
    this.key = key;
    this.text = text;
  }

  /** The text kept under `key`, or null when another (or none) is kept. */
  String text(long key) {
    return key != 0 && key == this.key ? text : null;
  }
}
