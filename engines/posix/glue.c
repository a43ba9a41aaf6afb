// The POSIX engine's side of the module boundary: musl's regcomp and regexec (TRE), renamed so
// they cannot clash with wasi-libc's own, with the exports (prefix px_) that the adapter in
// posix.ts calls. Strings come in zero-terminated as UTF-8; offsets go out as bytes, each match's
// (groups + 1) start and end pairs, -1 -1 for a group that took no part; then, with a template,
// each match's piece as its byte length and its bytes packed four to an integer. POSIX has no
// replacement of its own: a piece is made in the style of sed (& the match, \1 to \9 a group,
// \n and \t a line feed and a tab, \ before any other character that character).
// px_find_packed answers the same search ready for the page (utf16-answer.h).
//
// regexec cannot start inside a string, so the walk hands it the subject from the current
// position, with REG_NOTBOL and the character before that position (tre_previous_character,
// added to musl's regexec.c by previous-character.patch) giving the context a search from the
// start would have had.

#include <locale.h>
#include <regex.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "utf16-answer.h"

#define EXPORT(name) __attribute__((export_name(name)))

int px_regcomp(regex_t *restrict, const char *restrict, int);
int px_regexec(const regex_t *restrict, const char *restrict, size_t, regmatch_t *restrict, int);
size_t px_regerror(int, const regex_t *restrict, char *restrict, size_t);
void px_regfree(regex_t *);
extern wchar_t tre_previous_character;

enum { MESSAGE_BYTES = 256, FIRST_OUTPUT = 256 };
// px_find's and px_find_packed's answer when regexec gave a match that splits a character.
enum { PX_MISREAD = -4 };

static int locale_set;
static regex_t expression;
static int held;
static char message[MESSAGE_BYTES];
static int32_t *output;
static size_t output_length, output_capacity;
// The pieces while the matches are written: each one's byte length and its bytes.
static unsigned char *pieces;
static size_t pieces_length, pieces_capacity;

// regerror's one use of snprintf: snprintf(buffer, size, "%s", text) (musl-compat.h renames it
// here). Copies as much of the text as fits, zero-terminated, and answers the text's length.
int px_snprintf(char *restrict buffer, size_t size, const char *restrict format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char *text = va_arg(arguments, const char *);
  va_end(arguments);
  size_t length = strlen(text);
  if (size > 0) {
    size_t copied = length < size - 1 ? length : size - 1;
    memcpy(buffer, text, copied);
    buffer[copied] = 0;
  }
  return (int)length;
}

EXPORT("px_alloc") void *px_alloc(uint32_t bytes) { return malloc(bytes); }

EXPORT("px_free") void px_free(void *pointer) { free(pointer); }

EXPORT("px_message") const char *px_message(void) { return message; }

EXPORT("px_out") int32_t *px_out(void) { return output; }

EXPORT("px_out_length") uint32_t px_out_length(void) { return (uint32_t)output_length; }

EXPORT("px_compile") int px_compile(const char *pattern, int extended, int icase, int newline) {
  if (!locale_set) {
    // Each UTF-8 sequence is then one character to regcomp and regexec.
    setlocale(LC_CTYPE, "C.UTF-8");
    locale_set = 1;
  }
  if (held) px_regfree(&expression);
  held = 0;
  int flags = (extended ? REG_EXTENDED : 0) | (icase ? REG_ICASE : 0) | (newline ? REG_NEWLINE : 0);
  int result = px_regcomp(&expression, pattern, flags);
  if (result != 0) {
    px_regerror(result, &expression, message, MESSAGE_BYTES);
    return -1;
  }
  held = 1;
  return (int)expression.re_nsub;
}

static int push(int32_t value) {
  if (output_length == output_capacity) {
    size_t capacity = output_capacity == 0 ? FIRST_OUTPUT : output_capacity * 2;
    int32_t *grown = realloc(output, capacity * sizeof *output);
    if (grown == NULL) return 0;
    output = grown;
    output_capacity = capacity;
  }
  output[output_length++] = value;
  return 1;
}

// The length of the character whose first byte is at `at`, read from that byte alone.
static size_t character_length(const char *subject, size_t at) {
  unsigned char lead = (unsigned char)subject[at];
  return lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// The character that ends just before `at` (its first byte found by looking back over at most
// three continuation bytes), or 0 at the start or when it does not decode.
static wchar_t previous_character(const char *subject, size_t at) {
  if (at == 0) return 0;
  size_t start = at - 1;
  for (int back = 0; back < 3 && start > 0 && ((unsigned char)subject[start] & 0xc0) == 0x80; back++) start--;
  wchar_t c = 0;
  if (mbtowc(&c, subject + start, at - start) != (int)(at - start)) return 0;
  return c;
}

static int append(const void *bytes, size_t length) {
  if (pieces_length + length > pieces_capacity) {
    size_t capacity = pieces_capacity == 0 ? 4096 : pieces_capacity;
    while (capacity < pieces_length + length) capacity *= 2;
    unsigned char *grown = realloc(pieces, capacity);
    if (grown == NULL) return 0;
    pieces = grown;
    pieces_capacity = capacity;
  }
  if (length > 0) memcpy(pieces + pieces_length, bytes, length);
  pieces_length += length;
  return 1;
}

// Appends the piece of one match, its groups in `room` counted from `position`: its length as
// four bytes, then its bytes.
static int make_piece(const char *subject, size_t position, const regmatch_t *room, size_t pairs, const char *template,
                      size_t template_length) {
  size_t at = pieces_length;
  uint32_t length = 0;
  if (!append(&length, 4)) return 0;
  for (size_t i = 0; i < template_length;) {
    char c = template[i];
    if (c == '&') {
      if (!append(subject + position + room[0].rm_so, (size_t)(room[0].rm_eo - room[0].rm_so))) return 0;
      i++;
    } else if (c != '\\' || i + 1 >= template_length) {
      if (!append(&c, 1)) return 0;
      i++;
    } else if (template[i + 1] >= '1' && template[i + 1] <= '9') {
      size_t g = (size_t)(template[i + 1] - '0');
      if (g < pairs && room[g].rm_so >= 0 && !append(subject + position + room[g].rm_so, (size_t)(room[g].rm_eo - room[g].rm_so))) return 0;
      i += 2;
    } else {
      char next = template[i + 1];
      size_t step = next == 'n' || next == 't' ? 1 : character_length(template, i + 1);
      if (i + 1 + step > template_length) step = template_length - (i + 1);
      const char *bytes = next == 'n' ? "\n" : next == 't' ? "\t" : template + i + 1;
      if (!append(bytes, step)) return 0;
      i += 1 + step;
    }
  }
  length = (uint32_t)(pieces_length - at - 4);
  memcpy(pieces + at, &length, 4);
  return 1;
}

// Whether `at` is a place between two characters of the subject (or its end).
static int at_boundary(const char *subject, uint32_t length, int64_t at) {
  return at == length || ((unsigned char)subject[at] & 0xc0) != 0x80;
}

// Whether regexec's answer, counted from `position`, lies within the subject and between its
// characters. TRE matches a back reference from the last byte of the character before it, which
// for a character of more than one byte can leave a match beginning inside a character or ending
// past the subject (é\(1\)*\1 on "xé"); such an answer is refused rather than read.
static int well_formed(const char *subject, uint32_t length, size_t position, const regmatch_t *room, size_t pairs) {
  for (size_t g = 0; g < pairs; g++) {
    if (room[g].rm_so < 0 && room[g].rm_eo < 0) continue;
    int64_t start = room[g].rm_so + (int64_t)position, end = room[g].rm_eo + (int64_t)position;
    if (start < (int64_t)position || end < start || end > length) return 0;
    if (!at_boundary(subject, length, start) || !at_boundary(subject, length, end)) return 0;
  }
  return 1;
}

// The walk: each match's offsets in the output and, with a template, its piece in `pieces`; or
// PX_MISREAD when regexec answered a match outside the subject's characters.
static int32_t search(const char *subject, uint32_t length, int32_t limit, const char *template, uint32_t template_length) {
  output_length = 0;
  pieces_length = 0;
  if (!held) return 0;
  size_t pairs = expression.re_nsub + 1;
  regmatch_t *room = malloc(pairs * sizeof *room);
  if (room == NULL) return 0;
  size_t position = 0;
  int64_t previous_end = -1;
  int32_t count = 0;
  while (limit < 0 || count < limit) {
    tre_previous_character = previous_character(subject, position);
    int flags = position > 0 ? REG_NOTBOL : 0;
    if (px_regexec(&expression, subject + position, pairs, room, flags) != 0) break;
    if (!well_formed(subject, length, position, room, pairs)) {
      count = PX_MISREAD;
      break;
    }
    int64_t start = room[0].rm_so + (int64_t)position;
    int64_t end = room[0].rm_eo + (int64_t)position;
    if (start == end && start == previous_end) {
      if (previous_end >= length) break;
      position = (size_t)previous_end + character_length(subject, (size_t)previous_end);
      if (position > length) break;
      continue;
    }
    int written = 1;
    for (size_t g = 0; g < pairs && written; g++) {
      if (room[g].rm_so < 0) {
        written = push(-1) && push(-1);
      } else {
        written = push((int32_t)(room[g].rm_so + position)) && push((int32_t)(room[g].rm_eo + position));
      }
    }
    if (written && template != NULL) written = make_piece(subject, position, room, pairs, template, template_length);
    if (!written) break;
    previous_end = end;
    count++;
    if (end > start) {
      position = (size_t)end;
    } else {
      if (end >= length) break;
      position = (size_t)end + character_length(subject, (size_t)end);
    }
    if (position > length) break;
  }
  free(room);
  tre_previous_character = 0;
  return count;
}

EXPORT("px_find")
int32_t px_find(const char *subject, uint32_t length, int32_t limit, const char *template, uint32_t template_length) {
  int32_t count = search(subject, length, limit, template, template_length);
  if (count < 0) return count;
  // The pieces follow the matches, each its length and then its bytes four to an integer.
  for (size_t at = 0; at < pieces_length;) {
    uint32_t bytes;
    memcpy(&bytes, pieces + at, 4);
    at += 4;
    if (!push((int32_t)bytes)) return count;
    for (size_t w = 0; w < bytes; w += 4) {
      int32_t word = 0;
      memcpy(&word, pieces + at + w, bytes - w < 4 ? bytes - w : 4);
      if (!push(word)) return count;
    }
    at += bytes;
  }
  return count;
}

// px_find's answer ready for the page: the first `keep` matches and with a template the replaced
// text; the number of matches, or UA_TOO_LONG when the replaced text would pass `unit_limit`
// UTF-16 units.
EXPORT("px_find_packed")
int32_t px_find_packed(const char *subject, uint32_t length, int32_t limit, const char *template, uint32_t template_length,
                       int64_t unit_limit, int32_t keep) {
  int32_t count = search(subject, length, limit, template, template_length);
  if (count < 0) return count;
  ua_begin((const unsigned char *)subject, length, keep, template != NULL, unit_limit);
  size_t pairs = held ? expression.re_nsub + 1 : 1;
  size_t piece = 0;
  for (int32_t k = 0; k < count; k++) {
    const int32_t *match = output + (size_t)k * pairs * 2;
    ua_match(match[0], match[1]);
    for (size_t g = 1; g < pairs; g++) ua_group((int32_t)g, 0, match[2 * g], match[2 * g + 1]);
    if (template == NULL) continue;
    uint32_t bytes;
    memcpy(&bytes, pieces + piece, 4);
    ua_piece(pieces + piece + 4, bytes);
    piece += 4 + bytes;
  }
  return ua_finish();
}

EXPORT("px_answer") const int32_t *px_answer(void) { return ua_summary(); }
