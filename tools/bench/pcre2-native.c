// Native side of the PCRE2 benchmark: runs one pattern over one UTF-16LE text with Debian's
// libpcre2-16 (interpreter, no JIT, as in the WebAssembly module), iterating every match the
// way the module's glue does, and prints the best time of several rounds. With a template, PCRE2's
// own global substitution makes the replaced text instead.
//
//   pcre2-native PATTERN-FILE TEXT-FILE OPTIONS ROUNDS [TEMPLATE-FILE]  ->  "<milliseconds> <matches>"
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "native-harness.h"

static PCRE2_UCHAR *read_units(const char *path, size_t *length) {
  size_t bytes;
  PCRE2_UCHAR *units = (PCRE2_UCHAR *)read_file(path, &bytes);
  *length = bytes / 2;
  return units;
}

int main(int argc, char **argv) {
  if (argc != 5 && argc != 6) { fprintf(stderr, "usage: %s PATTERN-FILE TEXT-FILE OPTIONS ROUNDS [TEMPLATE-FILE]\n", argv[0]); return 2; }
  size_t pattern_length, length;
  PCRE2_UCHAR *pattern = read_units(argv[1], &pattern_length);
  PCRE2_UCHAR *subject = read_units(argv[2], &length);
  uint32_t options = (uint32_t)strtoul(argv[3], NULL, 0);
  int rounds = atoi(argv[4]);

  int error; PCRE2_SIZE offset;
  pcre2_code *code = pcre2_compile(pattern, pattern_length, options, &error, &offset, NULL);
  if (code == NULL) { fprintf(stderr, "compile error %d at %zu\n", error, (size_t)offset); return 1; }
  pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, NULL);
  pcre2_match_context *context = pcre2_match_context_create(NULL);

  double best = 1e300;
  long matches = 0;
  if (argc == 6) {
    size_t template_length;
    PCRE2_UCHAR *template = read_units(argv[5], &template_length);
    uint32_t substitute = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_UNSET_EMPTY | PCRE2_NO_UTF_CHECK;
    // Room for the replaced text, measured once beforehand.
    PCRE2_UCHAR none[1];
    PCRE2_SIZE room = 0;
    pcre2_substitute(code, subject, length, 0, substitute | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, data, context, template, template_length, none, &room);
    PCRE2_UCHAR *out = malloc(room * sizeof(PCRE2_UCHAR));
    for (int round = 0; round < rounds; round++) {
      double started = milliseconds();
      PCRE2_SIZE size = room;
      int rc = pcre2_substitute(code, subject, length, 0, substitute, data, context, template, template_length, out, &size);
      if (rc < 0) { fprintf(stderr, "substitute error %d\n", rc); return 1; }
      matches = rc;
      double took = milliseconds() - started;
      if (took < best) best = took;
    }
    printf("%.3f %ld\n", best, matches);
    return 0;
  }
  for (int round = 0; round < rounds; round++) {
    double started = milliseconds();
    matches = 0;
    PCRE2_SIZE start = 0;
    uint32_t match_options = 0;
    for (;;) {
      int rc = pcre2_match(code, subject, length, start, match_options | PCRE2_NO_UTF_CHECK, data, context);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) { fprintf(stderr, "match error %d\n", rc); return 1; }
      matches++;
      PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data);
      if (ovector[0] == ovector[1]) {
        if (ovector[1] >= length) break;
        match_options = PCRE2_NOTEMPTY_ATSTART;
      } else {
        match_options = 0;
      }
      start = ovector[1];
    }
    double took = milliseconds() - started;
    if (took < best) best = took;
  }
  printf("%.3f %ld\n", best, matches);
  return 0;
}
