// The POSIX glue built natively (with AddressSanitizer in asan.test.ts) answering differential
// cases as the module's adapter does: JSON lines on standard input, outcomes on standard output.
// The replaced text is left out: the page puts it together from the pieces, which the glue still
// makes here (every case with a template passes it), so each piece's reading of the subject runs
// under the sanitizer. Built together with engines/posix/glue.c and musl's regex sources.
#include "jsonl.h"

// The glue's exports.
int px_compile(const char *pattern, int extended, int icase, int newline);
int32_t px_find(const char *subject, uint32_t length, int32_t limit, const char *template, uint32_t template_length);
int32_t *px_out(void);
const char *px_message(void);

enum { MAX_MATCHES = 20000, PX_MISREAD = -4 };

// The adapter's sentences (posix.ts).
static const char nul_message[] = "A POSIX pattern is a C string: it can\xe2\x80\x99t hold a NUL character";
static const char misread_message[] =
    "musl\xe2\x80\x99s regexec answered a match that splits a character of the text: its back references misread characters of "
    "more than one byte, so this pattern can\xe2\x80\x99t run on this text";

static int has_flag(const dj_case *c, char letter) { return memchr(c->flags.u8, letter, c->flags.n8) != NULL; }

int main(void) {
  dj_case c;
  memset(&c, 0, sizeof c);
  while (dj_read_case(&c)) {
    if (memchr(c.pattern.u8, 0, c.pattern.n8) != NULL) {
      dj_out_error_utf8(c.id, nul_message, strlen(nul_message));
      continue;
    }
    int extended = strcmp(c.flavor.u8, "posix-ere") == 0;
    int groups = px_compile(c.pattern.u8, extended, has_flag(&c, 'i'), has_flag(&c, 'm'));
    if (groups < 0) {
      char message[256];
      snprintf(message, sizeof message, "%s", px_message());
      if (message[0] >= 'a' && message[0] <= 'z') message[0] = (char)(message[0] - 'a' + 'A');
      dj_out_error_utf8(c.id, message, strlen(message));
      continue;
    }
    // The subject and the template in blocks of their own size, as the adapter hands them over,
    // so that a read past either one is a read past its block.
    char *subject = (char *)dj_alloc(c.text.n8 + 1);
    memcpy(subject, c.text.u8, c.text.n8 + 1);
    char *template = NULL;
    if (c.has_replacement) {
      template = (char *)dj_alloc(c.replacement.n8);
      memcpy(template, c.replacement.u8, c.replacement.n8);
    }
    int limit = !has_flag(&c, 'g') ? 1 : c.has_replacement ? -1 : MAX_MATCHES + 1;
    int32_t count = px_find(subject, (uint32_t)c.text.n8, limit, template, c.has_replacement ? (uint32_t)c.replacement.n8 : 0);
    free(subject);
    free(template);
    if (count == PX_MISREAD) {
      dj_out_error_utf8(c.id, misread_message, strlen(misread_message));
      continue;
    }
    size_t pairs = (size_t)groups + 1;
    long *row = (long *)dj_alloc(2 * pairs * sizeof *row);
    dj_out_begin(c.id);
    for (int32_t k = 0; k < count && k < MAX_MATCHES; ++k) {
      const int32_t *at = px_out() + (size_t)k * pairs * 2;
      for (size_t g = 0; g < pairs; ++g) {
        row[2 * g] = at[2 * g] < 0 ? -1 : (long)dj_utf16_offset(&c.text, at[2 * g]);
        row[2 * g + 1] = at[2 * g] < 0 ? -1 : (long)dj_utf16_offset(&c.text, at[2 * g + 1]);
      }
      dj_out_match(row, 2 * pairs);
    }
    dj_out_end();
    free(row);
  }
  return 0;
}
