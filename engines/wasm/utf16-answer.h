// A search's answer made ready for the page inside the module, for glue that finds matches by
// UTF-8 byte offsets: the first `keep` matches packed in UTF-16 offsets in the page's layout, and
// with a replacement the replaced text in UTF-16 units with the span of each kept match's piece.
// The page reads it with `moduleAnswer` (utf8-run.ts), with one copy and no walk of its own.
//
// The glue calls ua_begin, then per match ua_match, ua_group for each group that took part and
// (when replacing) ua_piece for its piece's bytes, and last ua_finish. Offsets map by one cursor
// over the subject's bytes, so matches should come in order (their groups in or near them); an
// offset inside a character maps to where the character begins. The replaced text is the subject's
// bytes and the pieces' bytes decoded as the web platform decodes UTF-8 (each ill-formed stretch
// one U+FFFD). While every match and piece keeps to whole characters, each stretch of the subject
// and each piece is decoded as it comes, straight into the text: decoded apart they give what the
// whole would. A piece or a match may cut a character in two, and then the whole text is made
// from the bytes and decoded once; a piece's span then begins and ends where the characters it
// cuts begin.
//
// The subject must be well-formed UTF-8. One answer is made at a time; ua_summary describes the
// last one finished. Include this file in one translation unit of a module. Its growable list of
// integers (ua_push) and its check of well-formed UTF-8 (ua_well_formed) serve the glue's own
// outputs too.
#ifndef GLIMMET_UTF16_ANSWER_H
#define GLIMMET_UTF16_ANSWER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { UA_TOO_LONG = -3 };

typedef struct {
  int32_t *items;
  size_t length;
  size_t room;
} ua_ints_T;

typedef struct {
  const unsigned char *subject;
  size_t length;
  int ascii;
  // The cursor: `unit` UTF-16 units lie before byte `byte`.
  size_t byte;
  int32_t unit;
  int32_t keep;
  int64_t unit_limit;
  int replacing;
  int32_t count;
  // Where the group count of the match last kept lies in `positions`.
  size_t took_part;
  ua_ints_T positions;
  // Replacing: the replaced text's bytes, each kept piece's byte bounds in them, the subject's
  // bytes copied up to `copied`, the replaced text's length in units as it grows, and whether
  // every piece so far is whole characters placed between whole characters (the length is exact
  // only then).
  unsigned char *bytes;
  size_t bytes_length;
  size_t bytes_room;
  ua_ints_T bounds;
  size_t copied;
  int64_t units;
  int regular;
  int32_t match_units;
  int too_long;
  uint16_t *text;
  size_t text_length;
  size_t text_room;
  // While `regular`, `text` holds the replaced text up to the last piece (or the subject's bytes
  // up to `copied`), decoded as it came, and `spans` each kept piece's span in it.
  ua_ints_T spans;
  // What ua_summary answers: positions and their count, spans and their count, text and its units.
  int32_t summary[6];
} ua_answer_T;

static ua_answer_T ua;

static void ua_push(ua_ints_T *list, int32_t value) {
  if (list->length == list->room) {
    size_t room = list->room == 0 ? 1024 : list->room * 2;
    int32_t *grown = (int32_t *)realloc(list->items, room * sizeof(int32_t));
    if (grown == NULL) __builtin_trap();
    list->items = grown;
    list->room = room;
  }
  list->items[list->length++] = value;
}

static int ua_is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Whether the bytes are well-formed UTF-8, so that they decode character for character.
static int ua_well_formed(const unsigned char *bytes, size_t length) {
  for (size_t i = 0; i < length;) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    size_t needed = c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : 0;
    if (needed == 0 || i + needed >= length) return 0;
    unsigned char lower = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    unsigned char upper = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (bytes[i + 1] < lower || bytes[i + 1] > upper) return 0;
    for (size_t k = 2; k <= needed; ++k) {
      if (!ua_is_continuation(bytes[i + k])) return 0;
    }
    i += needed + 1;
  }
  return 1;
}

// The UTF-16 units of the character whose first byte is `lead`.
static int32_t ua_units_of_lead(unsigned char lead) { return lead >= 0xf0 ? 2 : 1; }

// The UTF-16 units of the characters whose first bytes are among the eight bytes of `word`: one
// per byte that is no continuation byte (10xxxxxx), one more per four-byte lead (11110xxx).
static int32_t ua_units_of_word(uint64_t word) {
  const uint64_t high = 0x8080808080808080ull;
  uint64_t continuation = word & ~(word << 1) & high;
  uint64_t four_byte_lead = word & (word << 1) & (word << 2) & (word << 3) & high;
  return 8 - __builtin_popcountll(continuation) + __builtin_popcountll(four_byte_lead);
}

// The UTF-16 units of well-formed UTF-8 (or of its whole characters, when it is not).
static int64_t ua_units(const unsigned char *bytes, size_t length) {
  int64_t units = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, 8);
    units += ua_units_of_word(word);
  }
  for (; i < length; i++) {
    if (!ua_is_continuation(bytes[i])) units += ua_units_of_lead(bytes[i]);
  }
  return units;
}

// Eight ASCII bytes as eight UTF-16 units.
static void ua_widen_word(uint64_t word, uint16_t *out) {
  uint64_t low = word & 0xffffffffu, high = word >> 32;
  low = (low | low << 16) & 0x0000ffff0000ffffull;
  low = (low | low << 8) & 0x00ff00ff00ff00ffull;
  high = (high | high << 16) & 0x0000ffff0000ffffull;
  high = (high | high << 8) & 0x00ff00ff00ff00ffull;
  memcpy(out, &low, 8);
  memcpy(out + 4, &high, 8);
}

// Decodes well-formed UTF-8 (whole characters, none ill-formed) into UTF-16 units at `out`;
// answers where the units end. ASCII goes eight bytes at a time.
static uint16_t *ua_decode_well_formed(const unsigned char *bytes, size_t length, uint16_t *out) {
  const unsigned char *p = bytes;
  const unsigned char *end = bytes + length;
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      uint64_t word;
      while (end - p >= 8 && (memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
        ua_widen_word(word, out);
        out += 8;
        p += 8;
      }
      if (p < end && *p < 0x80) *out++ = *p++;
    } else if (c < 0xe0) {
      *out++ = (uint16_t)((c & 0x1f) << 6 | (p[1] & 0x3f));
      p += 2;
    } else if (c < 0xf0) {
      *out++ = (uint16_t)((c & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f));
      p += 3;
    } else {
      uint32_t above = ((c & 0x07u) << 18 | (p[1] & 0x3fu) << 12 | (p[2] & 0x3fu) << 6 | (p[3] & 0x3fu)) - 0x10000;
      *out++ = (uint16_t)(0xd800 + (above >> 10));
      *out++ = (uint16_t)(0xdc00 + (above & 0x3ff));
      p += 4;
    }
  }
  return out;
}

// The UTF-16 offset of byte offset `at` of the subject (clamped to it).
static int32_t ua_unit_at(long at) {
  size_t offset = at < 0 ? 0 : (size_t)at > ua.length ? ua.length : (size_t)at;
  if (ua.ascii) return (int32_t)offset;
  const unsigned char *bytes = ua.subject;
  while (offset < ua.length && offset > 0 && ua_is_continuation(bytes[offset])) offset--;
  while (ua.byte > offset) {
    unsigned char c = bytes[--ua.byte];
    if (!ua_is_continuation(c)) ua.unit -= ua_units_of_lead(c);
  }
  while (ua.byte + 8 <= offset) {
    uint64_t word;
    memcpy(&word, bytes + ua.byte, 8);
    ua.unit += ua_units_of_word(word);
    ua.byte += 8;
  }
  while (ua.byte < offset) {
    unsigned char c = bytes[ua.byte++];
    if (!ua_is_continuation(c)) ua.unit += ua_units_of_lead(c);
  }
  return ua.unit;
}

static void ua_append(const unsigned char *data, size_t length) {
  if (ua.bytes_length + length > ua.bytes_room) {
    size_t room = ua.bytes_room == 0 ? 4096 : ua.bytes_room;
    while (room < ua.bytes_length + length) room *= 2;
    unsigned char *grown = (unsigned char *)realloc(ua.bytes, room);
    if (grown == NULL) __builtin_trap();
    ua.bytes = grown;
    ua.bytes_room = room;
  }
  if (length > 0) memcpy(ua.bytes + ua.bytes_length, data, length);
  ua.bytes_length += length;
}

/** Starts an answer over the subject's `length` bytes; `unit_limit` caps the replaced text. */
static void ua_begin(const unsigned char *subject, size_t length, int32_t keep, int replacing, int64_t unit_limit) {
  ua.subject = subject;
  ua.length = length;
  ua.byte = 0;
  ua.unit = 0;
  ua.keep = keep;
  ua.unit_limit = unit_limit;
  ua.replacing = replacing;
  ua.count = 0;
  ua.positions.length = 0;
  ua.bounds.length = 0;
  ua.bytes_length = 0;
  ua.copied = 0;
  ua.regular = 1;
  ua.too_long = 0;
  ua.text_length = 0;
  ua.spans.length = 0;
  // The subject's units are counted only for the replaced text's budget: a plain search maps its
  // offsets with the cursor's walk alone, which costs an ASCII subject no more than the count.
  ua.units = replacing ? ua_units(subject, length) : 0;
  ua.ascii = replacing && ua.units == (int64_t)length;
}

static void ua_text_room(size_t units) {
  if (units <= ua.text_room) return;
  size_t room = ua.text_room == 0 ? 4096 : ua.text_room;
  while (room < units) room *= 2;
  uint16_t *grown = (uint16_t *)realloc(ua.text, room * sizeof(uint16_t));
  if (grown == NULL) __builtin_trap();
  ua.text = grown;
  ua.text_room = room;
}

// Reads the character at byte `i` as the Encoding Standard decodes UTF-8: its code point in
// `code`, U+FFFD for each maximal ill-formed stretch; answers where the next character begins.
static size_t ua_next_character(const unsigned char *bytes, size_t i, size_t length, uint32_t *code) {
  unsigned char b = bytes[i];
  size_t next = i + 1;
  if (b < 0x80) {
    *code = b;
    return next;
  }
  size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xbf;
  if (b >= 0xc2 && b <= 0xdf) {
    needed = 1;
  } else if (b >= 0xe0 && b <= 0xef) {
    needed = 2;
    if (b == 0xe0) lower = 0xa0;
    if (b == 0xed) upper = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    needed = 3;
    if (b == 0xf0) lower = 0x90;
    if (b == 0xf4) upper = 0x8f;
  }
  uint32_t value = needed == 1 ? b & 0x1f : needed == 2 ? b & 0x0f : b & 0x07;
  size_t seen = 0;
  while (seen < needed && next < length && bytes[next] >= lower && bytes[next] <= upper) {
    value = value << 6 | (bytes[next] & 0x3f);
    lower = 0x80;
    upper = 0xbf;
    next++;
    seen++;
  }
  // A sequence cut short is one U+FFFD; the byte that cut it starts the next character.
  *code = needed == 0 || seen < needed ? 0xfffd : value;
  return next;
}

// Decodes bytes that may be ill-formed (see ua_next_character) to the end of the text.
static void ua_decode_piece(const unsigned char *bytes, size_t length) {
  ua_text_room(ua.text_length + length);
  uint16_t *out = ua.text + ua.text_length;
  for (size_t i = 0; i < length;) {
    uint32_t code;
    i = ua_next_character(bytes, i, length, &code);
    if (code >= 0x10000) {
      code -= 0x10000;
      *out++ = (uint16_t)(0xd800 + (code >> 10));
      *out++ = (uint16_t)(0xdc00 + (code & 0x3ff));
    } else {
      *out++ = (uint16_t)code;
    }
  }
  ua.text_length = (size_t)(out - ua.text);
}

// Decodes the subject's bytes `from` to `to` (whole characters) to the end of the text.
static void ua_decode_stretch(size_t from, size_t to) {
  ua_text_room(ua.text_length + (to - from));
  ua.text_length = (size_t)(ua_decode_well_formed(ua.subject + from, to - from, ua.text + ua.text_length) - ua.text);
}

static int ua_cuts_character(long at) { return at >= 0 && (size_t)at < ua.length && ua_is_continuation(ua.subject[at]); }

// Notes where the piece of the match last added ends.
static void ua_end_piece(void) {
  if (!ua.replacing || ua.count == 0 || ua.count > ua.keep) return;
  ua.bounds.items[ua.bounds.length - 1] = (int32_t)ua.bytes_length;
  if (ua.regular) ua.spans.items[ua.spans.length - 1] = (int32_t)ua.text_length;
}

/** Adds a match by its byte offsets. */
static void ua_match(long start, long end) {
  int kept = ua.count < ua.keep;
  ua.count++;
  if (!kept && !ua.replacing) return;
  int copying = ua.replacing && !ua.too_long;
  if (copying) {
    if (ua_cuts_character(start) || ua_cuts_character(end)) ua.regular = 0;
    if (start > (long)ua.copied) {
      if (ua.regular) {
        size_t before = ua.text_length;
        ua_decode_stretch(ua.copied, (size_t)start);
        // Decoding the stretch counted its units: a cursor at its start moves over it at once.
        if (ua.byte == ua.copied) {
          ua.unit += (int32_t)(ua.text_length - before);
          ua.byte = (size_t)start;
        }
      }
      ua_append(ua.subject + ua.copied, (size_t)start - ua.copied);
    }
  }
  int32_t start_units = ua_unit_at(start);
  int32_t end_units = ua_unit_at(end);
  if (kept) {
    ua_push(&ua.positions, start_units);
    ua_push(&ua.positions, end_units);
    ua.took_part = ua.positions.length;
    ua_push(&ua.positions, 0);
  }
  if (!copying) return;
  ua.copied = end < 0 ? 0 : (size_t)end;
  // The match's own text leaves the replaced text as its piece comes in.
  ua.units -= end_units - start_units;
  if (kept) {
    ua_push(&ua.bounds, (int32_t)ua.bytes_length);
    ua_push(&ua.bounds, (int32_t)ua.bytes_length);
    ua_push(&ua.spans, (int32_t)ua.text_length);
    ua_push(&ua.spans, (int32_t)ua.text_length);
  }
}

/** Adds a group that took part in the match last added; `named` when it has a name. */
static void ua_group(int32_t index, int named, long start, long end) {
  if (ua.count > ua.keep || start < 0) return;
  ua_push(&ua.positions, index);
  ua_push(&ua.positions, named ? index : -1);
  ua_push(&ua.positions, ua_unit_at(start));
  ua_push(&ua.positions, ua_unit_at(end));
  ua.positions.items[ua.took_part]++;
}

/** Appends bytes to the piece of the match last added. */
static void ua_piece(const unsigned char *piece, size_t length) {
  if (ua.too_long) return;
  size_t from = ua.bytes_length;
  ua_append(piece, length);
  // Whole characters only: a lead byte with its continuation bytes, nothing cut.
  int owed = 0;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = piece[i];
    if (c < 0x80 || !ua_is_continuation(c)) {
      if (owed != 0) ua.regular = 0;
      owed = c < 0xc0 ? 0 : c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
    } else if (owed == 0) {
      ua.regular = 0;
    } else {
      owed--;
    }
  }
  if (owed != 0) ua.regular = 0;
  if (ua.regular) ua_decode_piece(ua.bytes + from, length);
  ua_end_piece();
  ua.units += ua_units(ua.bytes + from, length);
  // The count is exact while every piece is whole characters; past that, every unit takes at
  // least one byte and at most four, so only a text surely too long stops early.
  if (ua.regular ? ua.units > ua.unit_limit : ua.bytes_length > 4 * (uint64_t)ua.unit_limit) ua.too_long = 1;
}

// Decodes the replaced text's bytes into UTF-16 units (see ua_next_character) and turns each kept
// piece's byte bound into the unit where the character holding it begins.
static void ua_decode(void) {
  const unsigned char *bytes = ua.bytes;
  size_t length = ua.bytes_length;
  int32_t *bounds = ua.bounds.items;
  size_t bound_count = ua.bounds.length;
  // Each byte makes at most one unit.
  ua_text_room(length);
  uint16_t *out = ua.text;
  size_t units = 0;
  size_t j = 0;
  size_t next = 0;
  for (size_t i = 0; i < length; i = next) {
    while (j < bound_count && (size_t)bounds[j] <= i) bounds[j++] = (int32_t)units;
    if (bytes[i] < 0x80) {
      // A run of ASCII, eight bytes at a time while no bound falls inside.
      size_t stop = j < bound_count ? (size_t)bounds[j] : length;
      size_t k = i;
      while (k + 8 <= stop) {
        uint64_t word;
        memcpy(&word, bytes + k, 8);
        if (word & 0x8080808080808080ull) break;
        for (int n = 0; n < 8; n++) out[units++] = bytes[k + n];
        k += 8;
      }
      if (k > i) {
        next = k;
        continue;
      }
    }
    uint32_t code;
    next = ua_next_character(bytes, i, length, &code);
    // A bound inside the character moves to where it begins.
    while (j < bound_count && (size_t)bounds[j] < next) bounds[j++] = (int32_t)units;
    if (code >= 0x10000) {
      code -= 0x10000;
      out[units++] = (uint16_t)(0xd800 + (code >> 10));
      out[units++] = (uint16_t)(0xdc00 + (code & 0x3ff));
    } else {
      out[units++] = (uint16_t)code;
    }
  }
  while (j < bound_count) bounds[j++] = (int32_t)units;
  ua.text_length = units;
}

/**
 * Ends the answer: the number of matches, or UA_TOO_LONG when the replaced text would pass the
 * unit limit.
 */
static int32_t ua_finish(void) {
  if (ua.replacing) {
    if (ua.too_long) return UA_TOO_LONG;
    if (ua.regular) {
      if (ua.copied < ua.length) ua_decode_stretch(ua.copied, ua.length);
    } else {
      if (ua.copied < ua.length) ua_append(ua.subject + ua.copied, ua.length - ua.copied);
      ua_decode();
    }
    if ((int64_t)ua.text_length > ua.unit_limit) return UA_TOO_LONG;
  }
  const ua_ints_T *spans = ua.regular ? &ua.spans : &ua.bounds;
  ua.summary[0] = (int32_t)(uintptr_t)ua.positions.items;
  ua.summary[1] = (int32_t)ua.positions.length;
  ua.summary[2] = (int32_t)(uintptr_t)spans->items;
  ua.summary[3] = ua.replacing ? (int32_t)spans->length : 0;
  ua.summary[4] = (int32_t)(uintptr_t)ua.text;
  ua.summary[5] = ua.replacing ? (int32_t)ua.text_length : 0;
  return ua.count;
}

/**
 * Where the last finished answer lies: six 32-bit integers, the packed positions' address and
 * count, the spans' (two per kept piece) and the replaced text's units'.
 */
static const int32_t *ua_summary(void) { return ua.summary; }

#endif
