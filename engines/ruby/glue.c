// Glue between Onigmo, built as Ruby carries it, and the page: Ruby's preprocessing of a pattern
// before Onigmo sees it (the escapes re.c reads itself), Ruby's loop of scan and gsub, and
// Ruby's substitution rules for a replacement string (re.c's rb_reg_regsub), all over UTF-8.
//
// Exports:
//   rb_alloc(n) / rb_free(p)           module memory for the caller's texts
//   rb_compile(pattern, length, bits)  number of groups, or -1 (message in rb_message); the
//                                      output holds the group names (below)
//   rb_find(text, length, limit, replacement or 0, its length)
//                                      number of matches, -1 (a bad replacement) or -2 (an
//                                      error while searching), message in rb_message
//   rb_find_packed(text, length, limit, replacement or 0, its length, unit limit, keep)
//                                      the same search answered ready for the page (below);
//                                      also -3 (the replaced text would pass the unit limit) or
//                                      -4 (a match or a piece cuts a character in two)
//   rb_replaced() / rb_replaced_length()
//                                      the replaced text of rb_find_packed, UTF-16 units
//   rb_groups()                        the compiled pattern's number of groups
//   rb_out() / rb_out_length()         the output, 32-bit integers
//   rb_message()                       the message, zero-terminated
//
// Names: per name, its byte length, its bytes packed four to an integer, the number of groups
// carrying it and their numbers. Matches: per match, (groups + 1) pairs of byte offsets, -1 -1
// for a group that took no part; then, with a replacement, per match its piece's byte length and
// bytes packed four to an integer.
//
// Ready for the page: the first `keep` matches packed in UTF-16 offsets (start, end, the number k
// of groups that took part, then k times the group, the group again when it has a name or -1,
// start and end), mapped by one cursor over the subject as the search goes; then, with a
// replacement, per kept match its piece's UTF-16 span in the replaced text, which is made here.
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "regint.h"
#include "utf16-answer.h"

// Built as Ruby builds Onigmo, the encodings are not named by onigmo.h; UTF-8 is the only one here.
extern const OnigEncodingType OnigEncodingUTF_8;
#define ONIG_ENCODING_UTF_8 (&OnigEncodingUTF_8)

// Called by the match loop at each backtrack (the recipe puts the call there): every 65,536 of
// them it yields, a call out of the module to the page, whose answer unwinds a search gone past its
// time limit: ending the worker doesn't reliably stop code that stays in the module, so a search
// the page gave up on would otherwise go on, a busy thread, until it would have finished.
void glimmet_match_step(void) {
  static unsigned steps;
  if ((++steps & 0xffff) == 0) sched_yield();
}

#ifdef __wasm__
#define EXPORT(name) __attribute__((export_name(#name)))
#else
#define EXPORT(name)
#endif

enum { MESSAGE_BYTES = 256 };

static char message[MESSAGE_BYTES];
static regex_t *pattern;
static OnigRegion *region;
static int set_up;

// ---- Growable buffers ----

typedef struct {
  unsigned char *data;
  size_t length;
  size_t room;
} bytes_T;

static ua_ints_T output;
static ua_ints_T pieces;
static ua_ints_T spans;
// Per group (0 too), whether it has a name; `named_room` entries.
static unsigned char *named;
static size_t named_room;

static void bytes_append(bytes_T *b, const void *data, size_t length) {
  if (b->length + length > b->room) {
    size_t room = b->room == 0 ? 256 : b->room;
    while (room < b->length + length) room *= 2;
    unsigned char *grown = realloc(b->data, room);
    if (grown == NULL) __builtin_trap();
    b->data = grown;
    b->room = room;
  }
  if (length > 0) memcpy(b->data + b->length, data, length);
  b->length += length;
}

// Appends a byte length and the bytes packed four to an integer, little-endian.
static void ints_push_packed(ua_ints_T *list, const unsigned char *bytes, size_t length) {
  ua_push(list, (int32_t)length);
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && i + k < length; ++k) word |= (uint32_t)bytes[i + k] << (8 * k);
    ua_push(list, (int32_t)word);
  }
}

static void set_message(const char *text) {
  strncpy(message, text, MESSAGE_BYTES - 1);
  message[MESSAGE_BYTES - 1] = '\0';
}

// ---- Ruby's preprocessing of a pattern (re.c: unescape_nonascii and the readers it calls) ----

static int is_space(int c) { return c == ' ' || ('\t' <= c && c <= '\r'); }

static unsigned long scan_oct(const char *s, size_t len, size_t *retlen) {
  unsigned long value = 0;
  size_t i = 0;
  for (; i < len && '0' <= s[i] && s[i] <= '7'; ++i) value = value << 3 | (unsigned long)(s[i] - '0');
  *retlen = i;
  return value;
}

static int hex_digit(int c) {
  if ('0' <= c && c <= '9') return c - '0';
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  if ('A' <= c && c <= 'F') return c - 'A' + 10;
  return -1;
}

static unsigned long scan_hex(const char *s, size_t len, size_t *retlen) {
  unsigned long value = 0;
  size_t i = 0;
  for (; i < len && hex_digit((unsigned char)s[i]) >= 0; ++i) value = value << 4 | (unsigned long)hex_digit((unsigned char)s[i]);
  *retlen = i;
  return value;
}

// The length of the UTF-8 character at p: > 0 found, 0 needs more bytes, -1 invalid.
static int precise_length(const char *p, const char *end) {
  int length = ONIGENC_PRECISE_MBC_ENC_LEN(ONIG_ENCODING_UTF_8, (const UChar *)p, (const UChar *)end);
  if (ONIGENC_MBCLEN_CHARFOUND_P(length)) return ONIGENC_MBCLEN_CHARFOUND_LEN(length);
  return ONIGENC_MBCLEN_NEEDMORE_P(length) ? 0 : -1;
}

static int read_escaped_byte(const char **pp, const char *end) {
  const char *p = *pp;
  int code;
  int meta_prefix = 0, ctrl_prefix = 0;
  size_t len;

  if (p == end || *p++ != '\\') {
    set_message("too short escaped multibyte character");
    return -1;
  }
again:
  if (p == end) {
    set_message("too short escape sequence");
    return -1;
  }
  switch (*p++) {
    case '\\': code = '\\'; break;
    case 'n': code = '\n'; break;
    case 't': code = '\t'; break;
    case 'r': code = '\r'; break;
    case 'f': code = '\f'; break;
    case 'v': code = '\013'; break;
    case 'a': code = '\007'; break;
    case 'e': code = '\033'; break;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      p--;
      code = (int)scan_oct(p, end < p + 3 ? (size_t)(end - p) : 3, &len);
      p += len;
      break;
    case 'x':
      code = (int)scan_hex(p, end < p + 2 ? (size_t)(end - p) : 2, &len);
      if (len < 1) {
        set_message("invalid hex escape");
        return -1;
      }
      p += len;
      break;
    case 'M':
      if (meta_prefix) {
        set_message("duplicate meta escape");
        return -1;
      }
      meta_prefix = 1;
      if (p + 1 < end && *p++ == '-' && (*p & 0x80) == 0) {
        if (*p == '\\') {
          p++;
          goto again;
        }
        code = *p++;
        break;
      }
      set_message("too short meta escape");
      return -1;
    case 'C':
      if (p == end || *p++ != '-') {
        set_message("too short control escape");
        return -1;
      }
      // fall through
    case 'c':
      if (ctrl_prefix) {
        set_message("duplicate control escape");
        return -1;
      }
      ctrl_prefix = 1;
      if (p < end && (*p & 0x80) == 0) {
        if (*p == '\\') {
          p++;
          goto again;
        }
        code = *p++;
        break;
      }
      set_message("too short control escape");
      return -1;
    default:
      set_message("unexpected escape sequence");
      return -1;
  }
  if (code < 0 || 0xff < code) {
    set_message("invalid escape code");
    return -1;
  }
  if (ctrl_prefix) code &= 0x1f;
  if (meta_prefix) code |= 0x80;
  *pp = p;
  return code;
}

static int unescape_escaped_nonascii(const char **pp, const char *end, bytes_T *buf) {
  const char *p = *pp;
  unsigned char area[6] = {0};
  int chlen = 0;
  int byte = read_escaped_byte(&p, end);
  if (byte == -1) return -1;
  area[chlen++] = (unsigned char)byte;
  while (chlen < ONIGENC_MBC_MAXLEN(ONIG_ENCODING_UTF_8) && precise_length((char *)area, (char *)area + chlen) == 0) {
    byte = read_escaped_byte(&p, end);
    if (byte == -1) return -1;
    area[chlen++] = (unsigned char)byte;
  }
  if (precise_length((char *)area, (char *)area + chlen) < 0) {
    set_message("invalid multibyte escape");
    return -1;
  }
  if (1 < chlen || (area[0] & 0x80)) {
    bytes_append(buf, area, chlen);
  } else {
    static const char digits[] = "0123456789ABCDEF";
    char escaped[4] = {'\\', 'x', digits[area[0] >> 4], digits[area[0] & 15]};
    bytes_append(buf, escaped, 4);
  }
  *pp = p;
  return 0;
}

static int append_utf8(unsigned long uv, bytes_T *buf) {
  if ((0xd800 <= uv && uv <= 0xdfff) || 0x10ffff < uv) {
    set_message("invalid Unicode range");
    return -1;
  }
  if (uv < 0x80) {
    static const char digits[] = "0123456789ABCDEF";
    char escaped[4] = {'\\', 'x', digits[uv >> 4], digits[uv & 15]};
    bytes_append(buf, escaped, 4);
  } else {
    UChar utf8[6];
    int length = ONIGENC_CODE_TO_MBC(ONIG_ENCODING_UTF_8, (OnigCodePoint)uv, utf8);
    bytes_append(buf, utf8, length);
  }
  return 0;
}

static int unescape_unicode_list(const char **pp, const char *end, bytes_T *buf) {
  const char *p = *pp;
  int has_unicode = 0;
  size_t len;
  while (p < end && is_space(*p)) p++;
  for (;;) {
    unsigned long code = scan_hex(p, (size_t)(end - p), &len);
    if (len == 0) break;
    if (6 < len) {
      set_message("invalid Unicode range");
      return -1;
    }
    p += len;
    if (append_utf8(code, buf) != 0) return -1;
    has_unicode = 1;
    while (p < end && is_space(*p)) p++;
  }
  if (has_unicode == 0) {
    set_message("invalid Unicode list");
    return -1;
  }
  *pp = p;
  return 0;
}

static int unescape_unicode_bmp(const char **pp, const char *end, bytes_T *buf) {
  const char *p = *pp;
  size_t len;
  if (end < p + 4) {
    set_message("invalid Unicode escape");
    return -1;
  }
  unsigned long code = scan_hex(p, 4, &len);
  if (len != 4) {
    set_message("invalid Unicode escape");
    return -1;
  }
  if (append_utf8(code, buf) != 0) return -1;
  *pp = p + 4;
  return 0;
}

static int unescape_nonascii(const char *p, const char *end, bytes_T *buf) {
  while (p < end) {
    int chlen = precise_length(p, end);
    if (chlen <= 0) {
      set_message("invalid multibyte character");
      return -1;
    }
    if (1 < chlen || (*p & 0x80)) {
    multibyte:
      bytes_append(buf, p, chlen);
      p += chlen;
      continue;
    }
    unsigned char c = (unsigned char)*p++;
    if (c != '\\') {
      bytes_append(buf, &c, 1);
      continue;
    }
    if (p == end) {
      set_message("too short escape sequence");
      return -1;
    }
    chlen = precise_length(p, end);
    if (chlen <= 0) {
      set_message("invalid multibyte character");
      return -1;
    }
    if (chlen > 1) {
      // The backslash goes with the character after it.
      --p;
      ++chlen;
      goto multibyte;
    }
    switch (c = (unsigned char)*p++) {
      case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        // A back-reference or a 7-bit octal escape stays as it is.
        size_t len = (size_t)(end - (p - 1)), octlen;
        if (scan_oct(p - 1, len < 3 ? len : 3, &octlen) <= 0177) goto escape_asis;
      }
        // fall through
      case '0':
      case 'x':
      case 'c':
      case 'C':
      case 'M':
        p = p - 2;
        if (unescape_escaped_nonascii(&p, end, buf) != 0) return -1;
        break;
      case 'u':
        if (p == end) {
          set_message("too short escape sequence");
          return -1;
        }
        if (*p == '{') {
          p++;
          if (unescape_unicode_list(&p, end, buf) != 0) return -1;
          if (p == end || *p++ != '}') {
            set_message("invalid Unicode list");
            return -1;
          }
        } else if (unescape_unicode_bmp(&p, end, buf) != 0) {
          return -1;
        }
        break;
      default:
      escape_asis: {
        unsigned char pair[2] = {'\\', c};
        bytes_append(buf, pair, 2);
        break;
      }
    }
  }
  return 0;
}

// ---- Exports ----

EXPORT(rb_alloc) void *rb_alloc(int bytes) { return malloc(bytes > 0 ? (size_t)bytes : 1); }
EXPORT(rb_free) void rb_free(void *pointer) { free(pointer); }
EXPORT(rb_out) int32_t *rb_out(void) { return output.items; }
EXPORT(rb_out_length) int rb_out_length(void) { return (int)output.length; }
EXPORT(rb_message) char *rb_message(void) { return message; }
EXPORT(rb_groups) int rb_groups(void) { return pattern == NULL ? 0 : onig_number_of_captures(pattern); }

static int write_name(const UChar *name, const UChar *name_end, int count, int *groups, regex_t *reg, void *arg) {
  (void)reg, (void)arg;
  ints_push_packed(&output, name, (size_t)(name_end - name));
  ua_push(&output, count);
  for (int i = 0; i < count; ++i) {
    ua_push(&output, groups[i]);
    if ((size_t)groups[i] < named_room) named[groups[i]] = 1;
  }
  return 0;
}

EXPORT(rb_compile) int rb_compile(const char *source, int length, int bits) {
  if (!set_up) {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF_8};
    onig_initialize(encodings, 1);
    set_up = 1;
  }
  if (pattern != NULL) onig_free(pattern);
  pattern = NULL;
  message[0] = '\0';
  output.length = 0;

  bytes_T preprocessed = {NULL, 0, 0};
  if (unescape_nonascii(source, source + length, &preprocessed) != 0) {
    free(preprocessed.data);
    return -1;
  }
  OnigOptionType options = bits & (ONIG_OPTION_IGNORECASE | ONIG_OPTION_EXTEND | ONIG_OPTION_MULTILINE);
  OnigErrorInfo info;
  const UChar *start = preprocessed.data != NULL ? preprocessed.data : (const UChar *)"";
  int code = onig_new(&pattern, start, start + preprocessed.length, options, ONIG_ENCODING_UTF_8, ONIG_SYNTAX_RUBY, &info);
  if (code != ONIG_NORMAL) {
    // The message may quote a name from the preprocessed pattern: it is made before that goes.
    UChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(text, code, &info);
    set_message((const char *)text);
    free(preprocessed.data);
    pattern = NULL;
    return -1;
  }
  free(preprocessed.data);
  if (region == NULL) region = onig_region_new();
  size_t groups = (size_t)onig_number_of_captures(pattern) + 1;
  if (groups > named_room) {
    unsigned char *grown = realloc(named, groups);
    if (grown == NULL) __builtin_trap();
    named = grown;
    named_room = groups;
  }
  memset(named, 0, named_room);
  onig_foreach_name(pattern, write_name, NULL);
  return onig_number_of_captures(pattern);
}

// Ruby's substitution of the replacement for one match (rb_reg_regsub); answers 0, or -1 with
// the message set.
static int substitute(const unsigned char *text, size_t text_length, const unsigned char *repl, size_t repl_length, bytes_T *piece) {
  const unsigned char *s = repl, *e = repl + repl_length, *p = repl;
  piece->length = 0;
  while (s < e) {
    const unsigned char *ss = s;
    if (*s & 0x80) {
      int length = precise_length((const char *)s, (const char *)e);
      s += length > 0 ? length : 1;
      continue;
    }
    int c = *s++;
    if (c != '\\' || s == e) continue;
    bytes_append(piece, p, (size_t)(ss - p));
    if (*s & 0x80) {
      int length = precise_length((const char *)s, (const char *)e);
      s += length > 0 ? length : 1;
      bytes_append(piece, ss, (size_t)(s - ss));
      p = s;
      continue;
    }
    c = *s++;
    p = s;
    int no;
    switch (c) {
      case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        if (!onig_noname_group_capture_is_active(pattern)) continue;
        no = c - '0';
        break;
      case 'k':
        if (s < e && *s == '<') {
          const unsigned char *name = s + 1, *name_end = name;
          while (name_end < e && *name_end != '>') {
            if (*name_end & 0x80) {
              int length = precise_length((const char *)name_end, (const char *)e);
              name_end += length > 0 ? length : 1;
            } else {
              name_end++;
            }
          }
          if (name_end < e) {
            no = onig_name_to_backref_number(pattern, name, name_end, region);
            if (no < 1) {
              char text[MESSAGE_BYTES];
              int shown = (int)(name_end - name) < MESSAGE_BYTES - 40 ? (int)(name_end - name) : MESSAGE_BYTES - 40;
              snprintf(text, sizeof text, "undefined group name reference: %.*s", shown, (const char *)name);
              set_message(text);
              return -1;
            }
            p = s = name_end + 1;
            break;
          }
          set_message("invalid group name reference format");
          return -1;
        }
        bytes_append(piece, ss, (size_t)(s - ss));
        continue;
      case '0':
      case '&':
        no = 0;
        break;
      case '`':
        bytes_append(piece, text, (size_t)region->beg[0]);
        continue;
      case '\'':
        bytes_append(piece, text + region->end[0], text_length - (size_t)region->end[0]);
        continue;
      case '+':
        no = region->num_regs - 1;
        while (no > 0 && region->beg[no] == -1) no--;
        if (no == 0) continue;
        break;
      case '\\':
        bytes_append(piece, s - 1, 1);
        continue;
      default:
        bytes_append(piece, ss, (size_t)(s - ss));
        continue;
    }
    if (no >= region->num_regs || region->beg[no] == -1) continue;
    bytes_append(piece, text + region->beg[no], (size_t)(region->end[no] - region->beg[no]));
  }
  if (p < e) bytes_append(piece, p, (size_t)(e - p));
  return 0;
}

// ---- The answer ready for the page ----


// Byte offsets into the subject as UTF-16 offsets: a cursor walks the bytes forwards or backwards
// to each offset asked for. Matches come in order and their groups lie in or near them, so the
// whole walk is about the subject's length. An offset inside a character maps to its start.
typedef struct {
  const unsigned char *bytes;
  size_t length;
  int ascii;
  size_t byte;
  int32_t unit;
} cursor_T;

static int32_t unit_at(cursor_T *cursor, long at) {
  size_t offset = at < 0 ? 0 : (size_t)at > cursor->length ? cursor->length : (size_t)at;
  if (cursor->ascii) return (int32_t)offset;
  const unsigned char *bytes = cursor->bytes;
  while (offset < cursor->length && ua_is_continuation(bytes[offset])) offset--;
  while (cursor->byte > offset) {
    unsigned char c = bytes[--cursor->byte];
    if (!ua_is_continuation(c)) cursor->unit -= ua_units_of_lead(c);
  }
  while (cursor->byte + 8 <= offset) {
    uint64_t word;
    memcpy(&word, bytes + cursor->byte, 8);
    cursor->unit += ua_units_of_word(word);
    cursor->byte += 8;
  }
  while (cursor->byte < offset) {
    unsigned char c = bytes[cursor->byte++];
    if (!ua_is_continuation(c)) cursor->unit += ua_units_of_lead(c);
  }
  return cursor->unit;
}

// The replaced text in UTF-16 units.
static uint16_t *replaced;
static size_t replaced_length, replaced_room;

// Appends well-formed UTF-8 to the replaced text as UTF-16 units.
static void append_utf16(const unsigned char *p, size_t length) {
  // Each byte makes at most one unit.
  if (replaced_length + length > replaced_room) {
    size_t room = replaced_room == 0 ? 4096 : replaced_room;
    while (room < replaced_length + length) room *= 2;
    uint16_t *grown = realloc(replaced, room * sizeof(uint16_t));
    if (grown == NULL) __builtin_trap();
    replaced = grown;
    replaced_room = room;
  }
  replaced_length = (size_t)(ua_decode_well_formed(p, length, replaced + replaced_length) - replaced);
}

enum { TOO_LONG = -3, CUTS_CHARACTER = -4 };

// Ruby's loop of scan and gsub. With `keep` negative the output is by bytes (see the top);
// with `keep` 0 or more it is ready for the page, and the replaced text may take at most
// `unit_limit` UTF-16 units.
static int scan(const unsigned char *text, int length, int limit, const unsigned char *repl, int repl_length, int64_t unit_limit, int keep) {
  message[0] = '\0';
  output.length = 0;
  pieces.length = 0;
  spans.length = 0;
  replaced_length = 0;
  if (pattern == NULL) return -1;
  const UChar *end = text + length;
  const int for_page = keep >= 0;
  bytes_T piece = {NULL, 0, 0};
  int count = 0;
  int answer = 0;
  long start = 0;
  // The subject's length in units is counted only for the replaced text's budget: without it, the
  // cursor's own walk serves as well, and an ASCII subject just costs the walk the count would.
  int64_t total = for_page && repl != NULL ? ua_units(text, (size_t)length) : -1;
  cursor_T cursor = {text, (size_t)length, total == length, 0, 0};
  // The replaced text's length in units less the subject's, up to the current match.
  int64_t grown = 0;
  long copied = 0;
  while (start <= length) {
    if (limit >= 0 && count >= limit) break;
    OnigPosition found = onig_search(pattern, text, end, text + start, end, region, ONIG_OPTION_NONE);
    if (found == ONIG_MISMATCH) break;
    if (found < 0) {
      UChar text_of_error[ONIG_MAX_ERROR_MESSAGE_LEN];
      onig_error_code_to_str(text_of_error, found);
      set_message((const char *)text_of_error);
      answer = -2;
      break;
    }
    long match_start = region->beg[0];
    long match_end = region->end[0];
    int32_t start_units = 0;
    int32_t end_units = 0;
    if (!for_page) {
      for (int g = 0; g < region->num_regs; ++g) {
        ua_push(&output, (int32_t)region->beg[g]);
        ua_push(&output, (int32_t)region->end[g]);
      }
    } else if (count < keep || repl != NULL) {
      start_units = unit_at(&cursor, match_start);
      end_units = unit_at(&cursor, match_end);
    }
    if (for_page && count < keep) {
      ua_push(&output, start_units);
      ua_push(&output, end_units);
      size_t took_part = output.length;
      ua_push(&output, 0);
      for (int g = 1; g < region->num_regs; ++g) {
        if (region->beg[g] == -1) continue;
        ua_push(&output, g);
        ua_push(&output, (size_t)g < named_room && named[g] ? g : -1);
        ua_push(&output, unit_at(&cursor, region->beg[g]));
        ua_push(&output, unit_at(&cursor, region->end[g]));
        output.items[took_part]++;
      }
    }
    if (repl != NULL) {
      if (substitute(text, (size_t)length, repl, (size_t)repl_length, &piece) != 0) {
        answer = -1;
        break;
      }
      if (!for_page) {
        ints_push_packed(&pieces, piece.data, piece.length);
      } else {
        int64_t piece_units = ua_units(piece.data, piece.length);
        total += piece_units - (end_units - start_units);
        if (unit_limit >= 0 && total > unit_limit) {
          answer = TOO_LONG;
          break;
        }
        if ((match_start < length && ua_is_continuation(text[match_start])) || (match_end < length && ua_is_continuation(text[match_end])) ||
            !ua_well_formed(piece.data, piece.length)) {
          answer = CUTS_CHARACTER;
          break;
        }
        if (count < keep) {
          ua_push(&spans, (int32_t)(start_units + grown));
          ua_push(&spans, (int32_t)(start_units + grown + piece_units));
        }
        grown += piece_units - (end_units - start_units);
        append_utf16(text + copied, (size_t)(match_start - copied));
        append_utf16(piece.data, piece.length);
        copied = match_end;
      }
    }
    ++count;
    if (match_start == match_end) {
      // After an empty match the next search starts one character on; none after the end.
      if (match_end >= length) break;
      int step = precise_length((const char *)text + match_end, (const char *)end);
      start = match_end + (step > 0 ? step : 1);
    } else {
      start = match_end;
    }
  }
  free(piece.data);
  if (answer < 0) {
    output.length = 0;
    pieces.length = 0;
    replaced_length = 0;
    return answer;
  }
  if (for_page && repl != NULL) append_utf16(text + copied, (size_t)(length - copied));
  ua_ints_T *tail = for_page ? &spans : &pieces;
  for (size_t i = 0; i < tail->length; ++i) ua_push(&output, tail->items[i]);
  return count;
}

EXPORT(rb_find) int rb_find(const unsigned char *text, int length, int limit, const unsigned char *repl, int repl_length) {
  return scan(text, length, limit, repl, repl_length, -1, -1);
}

EXPORT(rb_find_packed)
int rb_find_packed(const unsigned char *text, int length, int limit, const unsigned char *repl, int repl_length, int64_t unit_limit, int keep) {
  return scan(text, length, limit, repl, repl_length, unit_limit, keep);
}

EXPORT(rb_replaced) uint16_t *rb_replaced(void) { return replaced; }
EXPORT(rb_replaced_length) int rb_replaced_length(void) { return (int)replaced_length; }
