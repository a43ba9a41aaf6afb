// Native side of the Vim and Ruby benchmarks: the engine's own glue (engines/vim/glue.c or
// engines/ruby/glue.c, with the library's sources) built for this machine, running one pattern
// over one text through the glue's exports as the module's adapter calls them, and printing the
// best time of several rounds. Built with -DVIM_GLUE or -DRUBY_GLUE.
//
//   glue-native PATTERN-FILE TEXT-FILE ROUNDS [REPLACEMENT-FILE]  ->  "<milliseconds> <matches>"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "native-harness.h"

#ifdef VIM_GLUE
int vm_compile(unsigned char *pattern, int length, int ignorecase);
int vm_find(unsigned char *text, int length, int every, int limit, unsigned char *replacement, int replacement_length);
char *vm_message(void);
#define COMPILE(p, n) vm_compile((unsigned char *)(p), (int)(n), 0)
#define FIND(t, n, r, rn) vm_find((unsigned char *)(t), (int)(n), 1, (r) ? -1 : 1000001, (unsigned char *)(r), (int)(rn))
#define MESSAGE() vm_message()
#else
int rb_compile(const char *pattern, int length, int bits);
int rb_find(const unsigned char *text, int length, int limit, const unsigned char *replacement, int replacement_length);
char *rb_message(void);
#define COMPILE(p, n) rb_compile((p), (int)(n), 0)
#define FIND(t, n, r, rn) rb_find((const unsigned char *)(t), (int)(n), (r) ? -1 : 1000001, (const unsigned char *)(r), (int)(rn))
#define MESSAGE() rb_message()
#endif

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  size_t pattern_length, length, replacement_length = 0;
  char *pattern = read_file(argv[1], &pattern_length);
  char *text = read_file(argv[2], &length);
  int rounds = atoi(argv[3]);
  char *replacement = argc > 4 ? read_file(argv[4], &replacement_length) : NULL;
  double best = 1e300;
  int matches = 0;
  for (int round = 0; round < rounds; round++) {
    double started = milliseconds();
    if (COMPILE(pattern, pattern_length) < 0) {
      fprintf(stderr, "%s\n", MESSAGE());
      return 1;
    }
    matches = FIND(text, length, replacement, replacement_length);
    double took = milliseconds() - started;
    if (matches < 0) {
      fprintf(stderr, "%s\n", MESSAGE());
      return 1;
    }
    if (took < best) best = took;
  }
  printf("%.3f %d\n", best, matches);
  return 0;
}
