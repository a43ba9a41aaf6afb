// One run as the host hands it over (Frames.read), or as the warm-up makes it.

/** One run as the host hands it over. */
final class Request {
  String pattern;
  String flags;
  String text; // null: the request named a kept text this program doesn't hold
  String replacement; // null: the run only finds
  int maxMatches;
  int maxLength;
  String[] tests;
  int parallelFrom = SplitSearch.PARALLEL_FROM; // a global search of a text this long is split among threads
  boolean warming; // a run of the warm-up, whose stretches go to threads of its own
  boolean keepOnly; // the request only carried its text, to be kept
}
