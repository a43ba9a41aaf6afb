// The PCRE2 engine's side of the module boundary: a compiled pattern with its match data, one
// match context, and the exports (prefix gm_) that the adapter in pcre2.ts calls. Pointers are
// 32-bit offsets into module memory; strings are 16-bit code units with explicit lengths.
//
// The module holds one compiled pattern at a time and is entered by one caller at a time.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pcre2.h"

#define EXPORT(name) __attribute__((export_name(name)))

enum { ERROR_BUFFER_UNITS = 256, TRACE_WORDS = 5, TRACE_FIRST_RECORDS = 4096 };

// Compile error 21 is PCRE2's "failed to allocate heap memory".
enum { COMPILE_ERROR_NO_MEMORY = 121, CALLOUT_STOP = -1000 };

static pcre2_code *code;
static pcre2_match_data *match_data;
static pcre2_match_context *match_context;

static PCRE2_UCHAR error_buffer[ERROR_BUFFER_UNITS];
static uint32_t error_offset;

// What the last gm_match call was given and answered, for gm_next and the substitution.
static PCRE2_SPTR last_subject;
static uint32_t last_length;
static uint32_t last_start;
static uint32_t last_options;
static int last_result = PCRE2_ERROR_NOMATCH;

static uint32_t next_start;
static uint32_t next_options;

// Whether each group of the compiled pattern has a name, by number (group 0 has none).
static uint8_t *group_named;

static uint32_t *trace;
static size_t trace_capacity;  // in records
static size_t trace_count;
static size_t trace_cap;

EXPORT("gm_alloc") void *gm_alloc(uint32_t bytes) { return malloc(bytes); }

EXPORT("gm_free") void gm_free(void *pointer) { free(pointer); }

static void release_pattern(void) {
  pcre2_match_data_free(match_data);
  pcre2_code_free(code);
  free(group_named);
  match_data = NULL;
  code = NULL;
  group_named = NULL;
  last_result = PCRE2_ERROR_NOMATCH;
}

static int fail_without_memory(void) {
  release_pattern();
  pcre2_get_error_message(COMPILE_ERROR_NO_MEMORY, error_buffer, ERROR_BUFFER_UNITS);
  error_offset = 0;
  return COMPILE_ERROR_NO_MEMORY;
}

static uint32_t pattern_info(uint32_t what);

// Fills group_named from the pattern's name table; false without memory.
static int mark_named_groups(void) {
  uint32_t groups = pattern_info(PCRE2_INFO_CAPTURECOUNT);
  group_named = calloc(groups + 1, 1);
  if (group_named == NULL) return 0;
  uint32_t count = pattern_info(PCRE2_INFO_NAMECOUNT);
  uint32_t entry_size = pattern_info(PCRE2_INFO_NAMEENTRYSIZE);
  PCRE2_SPTR table = NULL;
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  for (uint32_t k = 0; k < count; k++) {
    uint32_t number = table[k * entry_size];
    if (number <= groups) group_named[number] = 1;
  }
  return 1;
}

EXPORT("gm_compile")
int gm_compile(PCRE2_SPTR pattern, uint32_t length, uint32_t options, uint32_t extra_options) {
  release_pattern();
  pcre2_compile_context *context = pcre2_compile_context_create(NULL);
  if (context == NULL) return fail_without_memory();
  pcre2_set_compile_extra_options(context, extra_options);

  int error_code = 0;
  PCRE2_SIZE offset = 0;
  code = pcre2_compile(pattern, length, options, &error_code, &offset, context);
  pcre2_compile_context_free(context);
  if (code == NULL) {
    pcre2_get_error_message(error_code, error_buffer, ERROR_BUFFER_UNITS);
    error_offset = (uint32_t)offset;
    return error_code;
  }
  match_data = pcre2_match_data_create_from_pattern(code, NULL);
  if (match_data == NULL) return fail_without_memory();
  if (!mark_named_groups()) return fail_without_memory();
  if (match_context == NULL) {
    match_context = pcre2_match_context_create(NULL);
    if (match_context == NULL) return fail_without_memory();
  }
  return 0;
}

EXPORT("gm_error_message") PCRE2_UCHAR *gm_error_message(void) { return error_buffer; }

EXPORT("gm_describe_error") int gm_describe_error(int error_code) {
  return pcre2_get_error_message(error_code, error_buffer, ERROR_BUFFER_UNITS);
}

EXPORT("gm_error_offset") uint32_t gm_error_offset(void) { return error_offset; }

static uint32_t pattern_info(uint32_t what) {
  uint32_t value = 0;
  if (code != NULL) pcre2_pattern_info(code, what, &value);
  return value;
}

EXPORT("gm_capture_count") uint32_t gm_capture_count(void) {
  return pattern_info(PCRE2_INFO_CAPTURECOUNT);
}

EXPORT("gm_name_count") uint32_t gm_name_count(void) { return pattern_info(PCRE2_INFO_NAMECOUNT); }

EXPORT("gm_name_entry_size") uint32_t gm_name_entry_size(void) {
  return pattern_info(PCRE2_INFO_NAMEENTRYSIZE);
}

EXPORT("gm_name_table") PCRE2_SPTR gm_name_table(void) {
  PCRE2_SPTR table = NULL;
  if (code != NULL) pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  return table;
}

EXPORT("gm_match")
int gm_match(PCRE2_SPTR subject, uint32_t length, uint32_t start, uint32_t options) {
  last_subject = subject;
  last_length = length;
  last_start = start;
  last_options = options;
  if (code == NULL) return last_result = PCRE2_ERROR_NULL;
  last_result = pcre2_match(code, subject, length, start, options, match_data, match_context);
  return last_result;
}

// How many code units the character at `offset` takes when stepping over it: a surrogate pair is
// one character, and so is CR LF when the pattern's newline convention treats it as one newline.
static uint32_t character_units(uint32_t offset) {
  PCRE2_SPTR s = last_subject;
  if (offset + 1 < last_length) {
    if (s[offset] >= 0xd800 && s[offset] <= 0xdbff && s[offset + 1] >= 0xdc00 &&
        s[offset + 1] <= 0xdfff)
      return 2;
    if (s[offset] == '\r' && s[offset + 1] == '\n') {
      uint32_t newline = pattern_info(PCRE2_INFO_NEWLINE);
      if (newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY ||
          newline == PCRE2_NEWLINE_ANYCRLF)
        return 2;
    }
  }
  return 1;
}

// Where the attempt after the last match begins (PCRE2 10.42 has no pcre2_next_match, so this is
// that rule): after a non-empty match at its end; after an empty one at the same place, where the
// next match must not be empty at its start. A match that ends at or before the point where its
// matching began (possible with \K in a lookaround) moves on by one character from that point,
// as pcre2test does, so the same match is never reported twice. Answers 0 when the iteration is
// over.
EXPORT("gm_next") int gm_next(void) {
  if (code == NULL || last_result < 0) return 0;
  PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(match_data);
  PCRE2_SIZE start = ovector[0], end = ovector[1];
  PCRE2_SIZE began = pcre2_get_startchar(match_data);
  if (start == end && end >= last_start) {
    if (end >= last_length) return 0;
    next_start = (uint32_t)end;
    next_options = PCRE2_NOTEMPTY_ATSTART;
    return 1;
  }
  if (end <= began) {
    if (began >= last_length) return 0;
    next_start = (uint32_t)began + character_units((uint32_t)began);
    next_options = 0;
    return 1;
  }
  next_start = (uint32_t)end;
  next_options = 0;
  return 1;
}

// Up to `capacity` matches in one call: from `start` with `options`, each match's offset vector
// (pairs for the whole match and every group, UNSET for a group that took no part) is copied to
// `out`, and the next attempt begins where gm_next puts it, exactly as a caller stepping with
// gm_match and gm_next would; `always` is added to the options of every attempt. Answers how many
// matches were written; gm_batch_state then says whether the iteration is over (1), may go on from
// gm_next_start with gm_next_options (0), or stopped on a match error (that error, negative).
// Without `global` it stops after one match.
static int batch_state;

EXPORT("gm_batch")
uint32_t gm_batch(PCRE2_SPTR subject, uint32_t length, uint32_t start, uint32_t options,
                  uint32_t always, uint32_t *out, uint32_t capacity, uint32_t global) {
  uint32_t written = 0;
  if (code == NULL) {
    batch_state = PCRE2_ERROR_NULL;
    return 0;
  }
  uint32_t pairs = pattern_info(PCRE2_INFO_CAPTURECOUNT) + 1;
  PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(match_data);
  while (written < capacity) {
    int result = gm_match(subject, length, start, options | always);
    if (result == PCRE2_ERROR_NOMATCH) {
      batch_state = 1;
      return written;
    }
    if (result < 0) {
      batch_state = result;
      return written;
    }
    for (uint32_t k = 0; k < 2 * pairs; k++) out[k] = (uint32_t)ovector[k];
    out += 2 * pairs;
    written++;
    if (!global || !gm_next()) {
      batch_state = 1;
      return written;
    }
    start = next_start;
    options = next_options;
  }
  batch_state = 0;
  return written;
}

EXPORT("gm_batch_state") int gm_batch_state(void) { return batch_state; }

EXPORT("gm_next_start") uint32_t gm_next_start(void) { return next_start; }

EXPORT("gm_next_options") uint32_t gm_next_options(void) { return next_options; }

EXPORT("gm_ovector") PCRE2_SIZE *gm_ovector(void) {
  return match_data == NULL ? NULL : pcre2_get_ovector_pointer(match_data);
}

// A whole replacement's answer, made here rather than a piece at a time by the caller: the first
// `keep` matches in the page's packed layout (start and end, the number k of groups that took
// part, then k times the group, the group again when it is named or -1, start and end), the
// replaced text, and each kept match's piece's span in it. Its arrays are kept from call to call.
typedef struct {
  int32_t *items;
  size_t length;
  size_t room;
} ints_T;

static ints_T replace_positions;
static ints_T replace_spans;
static PCRE2_UCHAR *replaced;
static size_t replaced_room;
static size_t replaced_length;
// Where gm_replace_all's answer lies: positions and their count, spans and their count, the
// replaced text and its units.
static int32_t replace_summary[6];

enum { REPLACE_MATCH_FAILED = 1, REPLACE_SUBSTITUTE_FAILED = 2, REPLACE_TOO_LONG = 3 };
static int replace_failure;

// Appends the replacement of the match held in the match data to the replaced text (PCRE2 writes
// only the replacement: SUBSTITUTE_MATCHED, REPLACEMENT_ONLY), growing the text's buffer to the
// reported need when it is too small. Answers PCRE2's result; on success `*written` is the
// replacement's length, already counted in replaced_length.
//
// PCRE2_NO_UTF_CHECK of the match call is not passed on: on a substitution it would also skip the
// check of the template, which the caller vouches for separately by passing the option itself.
static int append_replacement(PCRE2_SPTR subject, uint32_t length, PCRE2_SPTR template,
                              uint32_t template_length, uint32_t options, size_t *written) {
  static PCRE2_UCHAR no_buffer[1];
  uint32_t all = options | PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                 PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | (last_options & ~PCRE2_NO_UTF_CHECK);
  for (;;) {
    PCRE2_SIZE size = replaced_room - replaced_length;
    int result = pcre2_substitute(code, subject, length, last_start, all, match_data, match_context, template,
                                  template_length, replaced ? replaced + replaced_length : no_buffer, &size);
    if (result != PCRE2_ERROR_NOMEMORY || size == PCRE2_UNSET) {
      *written = result >= 0 ? size : 0;
      replaced_length += *written;
      return result;
    }
    // The reported need counts the zero PCRE2 puts after the replacement.
    size_t room = replaced_length + size + 64;
    if (room < 2 * replaced_room) room = 2 * replaced_room;
    PCRE2_UCHAR *grown = realloc(replaced, room * sizeof(PCRE2_UCHAR));
    if (grown == NULL) {
      *written = 0;
      return PCRE2_ERROR_NOMEMORY;
    }
    replaced = grown;
    replaced_room = room;
  }
}

static int push_int(ints_T *list, int32_t value) {
  if (list->length == list->room) {
    size_t room = list->room == 0 ? 1024 : list->room * 2;
    int32_t *grown = realloc(list->items, room * sizeof(int32_t));
    if (grown == NULL) return 0;
    list->items = grown;
    list->room = room;
  }
  list->items[list->length++] = value;
  return 1;
}

// Appends the subject's units [from, to) to the replaced text; false without memory.
static int append_units(PCRE2_SPTR subject, size_t from, size_t to) {
  size_t need = replaced_length + (to - from);
  if (need > replaced_room) {
    size_t room = replaced_room < 1024 ? 1024 : replaced_room;
    while (room < need) room *= 2;
    PCRE2_UCHAR *grown = realloc(replaced, room * sizeof(PCRE2_UCHAR));
    if (grown == NULL) return 0;
    replaced = grown;
    replaced_room = room;
  }
  memcpy(replaced + replaced_length, subject + from, (to - from) * sizeof(PCRE2_UCHAR));
  replaced_length = need;
  return 1;
}

// Makes room for `room` units of replaced text before anything is written, in one block: growing
// it step by step would copy everything written so far at each step. Answers false, the block as
// it was, when there is no memory for it.
static int reserve_replaced(size_t room) {
  if (room <= replaced_room) return 1;
  PCRE2_UCHAR *block = malloc(room * sizeof(PCRE2_UCHAR));
  if (block == NULL) return 0;
  free(replaced);
  replaced = block;
  replaced_room = room;
  return 1;
}

static int keep_match(const PCRE2_SIZE *ovector, uint32_t pairs) {
  int ok = push_int(&replace_positions, (int32_t)ovector[0]) && push_int(&replace_positions, (int32_t)ovector[1]) &&
           push_int(&replace_positions, 0);
  size_t took_part = replace_positions.length - 1;
  int32_t groups = 0;
  for (uint32_t g = 1; ok && g < pairs; g++) {
    if (ovector[2 * g] == PCRE2_UNSET) continue;
    ok = push_int(&replace_positions, (int32_t)g) && push_int(&replace_positions, group_named[g] ? (int32_t)g : -1) &&
         push_int(&replace_positions, (int32_t)ovector[2 * g]) && push_int(&replace_positions, (int32_t)ovector[2 * g + 1]);
    groups++;
  }
  if (ok) replace_positions.items[took_part] = groups;
  return ok;
}

// Replaces the matches of the compiled pattern in the subject, from its start, with the template
// expanded for each (`options`: PCRE2's substitution options); `always` is added to the options of
// every attempt; without `global` only the first match is replaced. A match that begins before the
// last one ended (\K in a lookaround) takes nothing more of the subject. Answers how many matches
// there were, or a negative error code, and then gm_replace_failure says what failed: the match
// (1), the substitution (2), or the replaced text, which would pass `limit` units (3). The subject
// between and after the matches is copied as it is, units and all.
EXPORT("gm_replace_all")
int gm_replace_all(PCRE2_SPTR subject, uint32_t length, PCRE2_SPTR template, uint32_t template_length,
                   uint32_t options, uint32_t always, uint32_t global, uint32_t keep, uint32_t limit) {
  replace_positions.length = replace_spans.length = replaced_length = 0;
  replace_failure = 0;
  if (code == NULL) return PCRE2_ERROR_NULL;
  uint32_t pairs = pattern_info(PCRE2_INFO_CAPTURECOUNT) + 1;
  PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(match_data);
  int count = 0;
  size_t previous_end = 0;
  // Most replaced texts are about as long as their subject: room for that, and an eighth more, is
  // made at once. Without the memory for it the text still grows as it needs.
  size_t expected = (size_t)length + length / 8 + 64;
  reserve_replaced(expected < limit ? expected : limit);
  int result = gm_match(subject, length, 0, always);
  while (result != PCRE2_ERROR_NOMATCH) {
    if (result < 0) {
      replace_failure = REPLACE_MATCH_FAILED;
      return result;
    }
    size_t start = ovector[0], end = ovector[1];
    int kept = (uint32_t)count < keep;
    if (kept && !keep_match(ovector, pairs)) return PCRE2_ERROR_NOMEMORY;
    if (start > previous_end && !append_units(subject, previous_end, start)) return PCRE2_ERROR_NOMEMORY;
    size_t piece_start = replaced_length, piece_length = 0;
    int substituted = append_replacement(subject, length, template, template_length, options, &piece_length);
    if (substituted < 0) {
      replace_failure = REPLACE_SUBSTITUTE_FAILED;
      return substituted;
    }
    if (replaced_length > limit) {
      replace_failure = REPLACE_TOO_LONG;
      return PCRE2_ERROR_NOMEMORY;
    }
    if (kept && !(push_int(&replace_spans, (int32_t)piece_start) && push_int(&replace_spans, (int32_t)replaced_length)))
      return PCRE2_ERROR_NOMEMORY;
    if (end > previous_end) previous_end = end;
    count++;
    if (!global || !gm_next()) break;
    result = gm_match(subject, length, next_start, next_options | always);
  }
  if (previous_end < length) {
    if (replaced_length + (length - previous_end) > limit) {
      replace_failure = REPLACE_TOO_LONG;
      return PCRE2_ERROR_NOMEMORY;
    }
    if (!append_units(subject, previous_end, length)) return PCRE2_ERROR_NOMEMORY;
  }
  return count;
}

EXPORT("gm_replace_failure") int gm_replace_failure(void) { return replace_failure; }

EXPORT("gm_replace_summary") int32_t *gm_replace_summary(void) {
  replace_summary[0] = (int32_t)(uintptr_t)replace_positions.items;
  replace_summary[1] = (int32_t)replace_positions.length;
  replace_summary[2] = (int32_t)(uintptr_t)replace_spans.items;
  replace_summary[3] = (int32_t)replace_spans.length;
  replace_summary[4] = (int32_t)(uintptr_t)replaced;
  replace_summary[5] = (int32_t)replaced_length;
  return replace_summary;
}

static int record_callout(pcre2_callout_block *block, void *data) {
  (void)data;
  if (trace_count >= trace_cap) return CALLOUT_STOP;
  if (trace_count == trace_capacity) {
    size_t capacity = trace_capacity == 0 ? TRACE_FIRST_RECORDS : trace_capacity * 2;
    uint32_t *grown = realloc(trace, capacity * TRACE_WORDS * sizeof(uint32_t));
    if (grown == NULL) return PCRE2_ERROR_NOMEMORY;
    trace = grown;
    trace_capacity = capacity;
  }
  uint32_t *record = trace + trace_count * TRACE_WORDS;
  record[0] = block->callout_flags;
  record[1] = (uint32_t)block->start_match;
  record[2] = (uint32_t)block->current_position;
  record[3] = (uint32_t)block->pattern_position;
  record[4] = (uint32_t)block->next_item_length;
  trace_count++;
  return 0;
}

// One match with a callout at every item, each appended to the trace as five words.
EXPORT("gm_debug")
int gm_debug(PCRE2_SPTR subject, uint32_t length, uint32_t start, uint32_t options,
             uint32_t record_cap) {
  trace_count = 0;
  trace_cap = record_cap;
  if (code == NULL || match_context == NULL) return PCRE2_ERROR_NULL;
  pcre2_set_callout(match_context, record_callout, NULL);
  int result = gm_match(subject, length, start, options);
  pcre2_set_callout(match_context, NULL, NULL);
  return result;
}

EXPORT("gm_trace") uint32_t *gm_trace(void) { return trace; }

EXPORT("gm_trace_length") uint32_t gm_trace_length(void) { return (uint32_t)trace_count; }
