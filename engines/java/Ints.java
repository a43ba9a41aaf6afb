// Integers in a growing array: the spans of a search's matches, and where their pieces end.

import java.util.Arrays;

/** Integers in a growing array. */
final class Ints {
  int[] values = new int[64];
  int size;

  void add(int value) {
    if (size == values.length) values = Arrays.copyOf(values, size * 2);
    values[size++] = value;
  }
}
