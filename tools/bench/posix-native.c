// Native side of the POSIX benchmark: runs one extended pattern over one UTF-8 text with musl's
// regcomp and regexec (musl-gcc), walking every match as the module's glue does, and prints the
// best time of several rounds.
//
//   posix-native PATTERN-FILE TEXT-FILE ROUNDS  ->  "<milliseconds> <matches>"
#include <locale.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "native-harness.h"

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  setlocale(LC_CTYPE, "C.UTF-8");
  size_t pattern_length, length;
  char *pattern = read_file(argv[1], &pattern_length);
  char *text = read_file(argv[2], &length);
  int rounds = atoi(argv[3]);
  regex_t re;
  if (regcomp(&re, pattern, REG_EXTENDED) != 0) return 1;
  regmatch_t room[10];
  size_t pairs = re.re_nsub + 1 < 10 ? re.re_nsub + 1 : 10;
  double best = 1e300;
  long matches = 0;
  for (int round = 0; round < rounds; round++) {
    double started = milliseconds();
    matches = 0;
    size_t position = 0;
    while (position <= length && regexec(&re, text + position, pairs, room, position > 0 ? REG_NOTBOL : 0) == 0) {
      matches++;
      size_t end = position + room[0].rm_eo;
      position = end > position + room[0].rm_so ? end : end + 1;
    }
    double took = milliseconds() - started;
    if (took < best) best = took;
  }
  printf("%.3f %ld\n", best, matches);
  return 0;
}
