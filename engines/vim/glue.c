// Glue between Vim's regular-expression engine (regexp.c with its backtracking and NFA engines)
// and the page: a buffer of line records standing in for Vim's memline, the fixed options,
// error messages caught into one buffer, and a port of the loop of Vim's :s command, so that a
// search answers exactly the matches that :%s would substitute, with every position mapped back
// to the subject as it was given.
//
// Exports (all texts UTF-8):
//   vm_alloc(n) / vm_free(p)                 module memory for the caller's texts
//   vm_compile(pattern, length, ignorecase)  number of \( groups, or -1 (message in vm_message)
//   vm_find(text, length, every_match_in_line, limit, replacement or 0, its length)
//                                            number of matches, or -1 (message in vm_message)
//   vm_out() / vm_out_length()               the output: 20 integers per match (start and end
//                                            of groups 0 to 9, -1 for a group that took no part),
//                                            then, with a replacement, each match's piece as its
//                                            byte length and its bytes packed four to an integer
//   vm_find_packed(text, length, every_match_in_line, limit, replacement or 0, its length,
//                  unit limit, keep)         the same search answered ready for the page
//                                            (utf16-answer.h): the number of matches, -1, or
//                                            UA_TOO_LONG (the replaced text would pass the limit)
//   vm_answer()                              where vm_find_packed's answer lies
//   vm_message()                             the first message Vim reported, zero-terminated
//
// Globals are defined here, as Vim's main.c defines them, by including its headers with EXTERN
// empty. regexp.c is part of this file, so that the glue reads the compile's group count and
// empties the previous substitute string, both of which it keeps to itself.

#define EXTERN
#include <sched.h>

#include "vim.h"
#include "regexp.c"
#include "utf16-answer.h"

#ifdef __wasm__
#define EXPORT(name) __attribute__((export_name(#name)))
#else
#define EXPORT(name)
#endif

enum { MESSAGE_BYTES = 512 };

// ---- Line records: the buffer that Vim's search reads through ml_get_buf ----

typedef struct {
  char_u *text;  // the line's bytes without its line feed, zero-terminated (owned)
  int length;
  int prefix;  // bytes at the start written by the substitution
  int origin;  // subject offset of the first byte after the prefix
} line_T;

static line_T *lines;
static int line_count;
static int line_room;
static int total_length;

static char message[MESSAGE_BYTES];
static regprog_T *program;
static int program_ic;

// Output: the matches' integers, then the pieces (length and packed bytes).
static ua_ints_T matches_out;
static ua_ints_T pieces_out;
static ua_ints_T output;

static void ints_clear(ua_ints_T *list) { list->length = 0; }

// ---- What regexp.c and the files beside it need from the rest of Vim ----

static void note_message(const char *text) {
  if (message[0] == NUL) vim_strncpy((char_u *)message, (char_u *)text, MESSAGE_BYTES - 1);
}

int emsg(char *s) {
  ++called_emsg;
  did_emsg = TRUE;
  note_message(s);
  return TRUE;
}

static int format_message(const char *s, va_list arguments) {
  char text[MESSAGE_BYTES];
  vim_vsnprintf(text, sizeof text, s, arguments);
  return emsg(text);
}

int semsg(const char *s, ...) {
  va_list arguments;
  va_start(arguments, s);
  int answer = format_message(s, arguments);
  va_end(arguments);
  return answer;
}

void iemsg(char *s) { (void)emsg(s); }

void siemsg(const char *s, ...) {
  va_list arguments;
  va_start(arguments, s);
  (void)format_message(s, arguments);
  va_end(arguments);
}

void internal_error(char *where) { siemsg(e_internal_error_str, where); }

int msg(char *s) {
  (void)s;
  return TRUE;
}

int smsg(const char *s, ...) {
  (void)s;
  return TRUE;
}

char_u *ml_get_buf(buf_T *buf, linenr_T lnum, int will_change) {
  (void)buf;
  (void)will_change;
  if (lnum < 1 || lnum > line_count) return (char_u *)"";
  return lines[lnum - 1].text;
}

char_u *ml_get(linenr_T lnum) { return ml_get_buf(curbuf, lnum, FALSE); }

colnr_T ml_get_buf_len(buf_T *buf, linenr_T lnum) { return (colnr_T)STRLEN(ml_get_buf(buf, lnum, FALSE)); }

// Vim checks for an interrupt now and then while searching; nothing interrupts here, but every
// 65,536 checks of the match loops yield, a call out of the module to the page, whose answer
// unwinds a search gone past its time limit: ending the worker doesn't reliably stop code that
// stays in the module, so a search the page gave up on would otherwise go on, a busy thread.
void line_breakcheck(void) {}
void fast_breakcheck(void) {
  static unsigned checks;
  if ((++checks & 0xffff) == 0) sched_yield();
}
void ui_breakcheck(void) {}
void ui_breakcheck_force(int force) { (void)force; }

// Vim's \= expression in a substitute string: refused before it reaches regexp.c (vm_find), so
// these are never called with a live expression.
char_u *eval_to_string(char_u *arg, int convert, int use_simple_function) {
  (void)arg;
  (void)convert;
  (void)use_simple_function;
  __builtin_trap();
}

// ---- The buffer ----

static void free_lines(void) {
  for (int i = 0; i < line_count; ++i) vim_free(lines[i].text);
  line_count = 0;
  curbuf->b_ml.ml_line_count = 0;
}

static char_u *copy_bytes(const char_u *bytes, int length) {
  char_u *copy = alloc(length + 1);
  if (copy == NULL) __builtin_trap();
  if (length > 0) memcpy(copy, bytes, length);
  copy[length] = NUL;
  return copy;
}

// Inserts a line record before line number `at` (1-based; line_count + 1 appends); takes `text`.
static void insert_line(int at, char_u *text, int length, int prefix, int origin) {
  if (line_count == line_room) {
    int room = line_room == 0 ? 64 : line_room * 2;
    line_T *grown = realloc(lines, room * sizeof(line_T));
    if (grown == NULL) __builtin_trap();
    lines = grown;
    line_room = room;
  }
  memmove(&lines[at], &lines[at - 1], (line_count - (at - 1)) * sizeof(line_T));
  lines[at - 1] = (line_T){text, length, prefix, origin};
  ++line_count;
  curbuf->b_ml.ml_line_count = line_count;
}

static void delete_line(int at) {
  vim_free(lines[at - 1].text);
  memmove(&lines[at - 1], &lines[at], (line_count - at) * sizeof(line_T));
  --line_count;
  curbuf->b_ml.ml_line_count = line_count;
}

// Splits the subject at every line feed. A line feed at the very end starts no further line; an
// empty text is one empty line. A NUL byte is kept in the line as Vim keeps it: as a line feed.
static void load_lines(const char_u *text, int length) {
  free_lines();
  total_length = length;
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && text[i] != '\n') continue;
    if (i == length && start == length && line_count > 0) break;
    char_u *copy = copy_bytes(text + start, i - start);
    for (int k = 0; k < i - start; ++k)
      if (copy[k] == NUL) copy[k] = '\n';
    insert_line(line_count + 1, copy, i - start, 0, start);
    start = i + 1;
  }
}

// The subject offset of column `col` of line `n` (1-based) of the buffer.
static int subject_offset(linenr_T n, colnr_T col) {
  if (n < 1) return 0;
  if (n > line_count) return total_length;
  line_T *line = &lines[n - 1];
  return col > line->prefix ? line->origin + (col - line->prefix) : line->origin;
}

// ---- Set-up ----

static buf_T the_buffer;
static win_T the_window;

__attribute__((constructor)) static void set_up(void) {
  curbuf = firstbuf = lastbuf = &the_buffer;
  curwin = firstwin = lastwin = &the_window;
  curwin->w_buffer = curbuf;
  curwin->w_cursor.lnum = 1;
  curbuf->b_p_ts = 8;
  curbuf->b_p_sw = 8;
  p_arshape = TRUE;
  p_magic = TRUE;
  p_cpo = (char_u *)CPO_VIM;
  p_mmp = 1000;
  p_re = 0;
  p_sel = (char_u *)"inclusive";
  p_ambw = (char_u *)"single";
  p_emoji = TRUE;
  // 'casemap' "internal,keepascii": Vim's own case tables, ASCII by ASCII rules.
  cmp_flags = CMP_INTERNAL | CMP_KEEPASCII;
  // The character classes, read from these by mb_init() through init_chartab().
  p_isi = (char_u *)"@,48-57,_,192-255";
  p_isp = (char_u *)"@,161-255";
  p_isf = (char_u *)"@,48-57,/,.,-,_,+,,,#,$,%,~,=";
  curbuf->b_p_isk = (char_u *)"@,48-57,_,192-255";
  p_enc = (char_u *)"utf-8";
  (void)mb_init();
}

// ---- Exports ----

EXPORT(vm_alloc) void *vm_alloc(int bytes) { return malloc(bytes > 0 ? (size_t)bytes : 1); }
EXPORT(vm_free) void vm_free(void *pointer) { free(pointer); }
EXPORT(vm_out) int32_t *vm_out(void) { return output.items; }
EXPORT(vm_out_length) int vm_out_length(void) { return (int)output.length; }
EXPORT(vm_message) char *vm_message(void) { return message; }

EXPORT(vm_compile) int vm_compile(char_u *pattern, int length, int ignorecase) {
  (void)length;
  vim_regfree(program);
  program = NULL;
  message[0] = NUL;
  // The previous substitute string (what ~ inserts) is always empty when a compile starts.
  VIM_CLEAR(reg_prev_sub);
  program = vim_regcomp(pattern, RE_MAGIC);
  program_ic = ignorecase;
  if (program == NULL) {
    if (message[0] == NUL) note_message("E476: Invalid pattern");
    return -1;
  }
  int groups = regnpar - 1;
  return groups > 9 ? 9 : groups;
}

// ---- The :s loop ----

// A growable byte string, zero-terminated.
typedef struct {
  char_u *data;
  int length;
  int room;
} bytes_T;

static void bytes_reserve(bytes_T *b, int more) {
  if (b->length + more + 1 <= b->room) return;
  int room = b->room == 0 ? 256 : b->room;
  while (room < b->length + more + 1) room *= 2;
  char_u *grown = realloc(b->data, room);
  if (grown == NULL) __builtin_trap();
  b->data = grown;
  b->room = room;
}

static void bytes_append(bytes_T *b, const char_u *text, int length) {
  bytes_reserve(b, length);
  if (length > 0) memmove(b->data + b->length, text, length);
  b->length += length;
  b->data[b->length] = NUL;
}

// The working copy of the line being searched, with the record fields it was taken from.
typedef struct {
  char_u *text;
  int prefix;
  int origin;
} copy_T;

static void drop_copy(copy_T *copy) { VIM_CLEAR(copy->text); }

static void empty_copy(copy_T *copy) {
  drop_copy(copy);
  copy->text = copy_bytes((char_u *)"", 0);
  copy->prefix = 0;
  copy->origin = total_length;
}

// A copy of line `n`; a line past the last gives an empty copy standing for the subject's end.
static void take_copy(copy_T *copy, linenr_T n) {
  if (n < 1 || n > line_count) {
    empty_copy(copy);
    return;
  }
  drop_copy(copy);
  copy->text = copy_bytes(lines[n - 1].text, lines[n - 1].length);
  copy->prefix = lines[n - 1].prefix;
  copy->origin = lines[n - 1].origin;
}

static regmmatch_T found;
// The line the last search started in; match positions count lines from it.
static linenr_T searched;

static long search_from(linenr_T lnum, colnr_T col) {
  found.regprog = program;
  found.rmm_ic = program_ic;
  found.rmm_maxcol = 0;
  searched = lnum;
  long lines_matched = vim_regexec_multi(&found, curwin, curbuf, lnum, col, NULL);
  // A program the NFA engine found too expensive is replaced by a backtracking one.
  program = found.regprog;
  return lines_matched;
}

static void record_match(void) {
  for (int i = 0; i < NSUBEXP; ++i) {
    if (found.startpos[i].lnum < 0 || found.endpos[i].lnum < 0) {
      ua_push(&matches_out, -1);
      ua_push(&matches_out, -1);
    } else {
      ua_push(&matches_out, subject_offset(searched + found.startpos[i].lnum, found.startpos[i].col));
      ua_push(&matches_out, subject_offset(searched + found.endpos[i].lnum, found.endpos[i].col));
    }
  }
}

// Writes a piece for the page: an escaped character loses its backslash, a carriage return (a
// line break in Vim's substitute) becomes a line feed, a line feed (Vim's NUL) a NUL.
static void record_piece(const char_u *piece, int length) {
  size_t at = pieces_out.length;
  ua_push(&pieces_out, 0);
  uint32_t word = 0;
  int bytes = 0;
  for (int i = 0; i < length; ++i) {
    char_u c = piece[i];
    if (c == '\\' && i + 1 < length) c = piece[++i];
    else if (c == CAR) c = '\n';
    else if (c == '\n') c = NUL;
    word |= (uint32_t)c << (8 * (bytes % 4));
    ++bytes;
    if (bytes % 4 == 0) {
      ua_push(&pieces_out, (int32_t)word);
      word = 0;
    }
  }
  if (bytes % 4 != 0) ua_push(&pieces_out, (int32_t)word);
  pieces_out.items[at] = bytes;
}

EXPORT(vm_find) int vm_find(char_u *text, int length, int every_match_in_line, int limit, char_u *replacement, int replacement_length) {
  (void)replacement_length;
  ints_clear(&output);
  ints_clear(&matches_out);
  ints_clear(&pieces_out);
  load_lines(text, length);
  message[0] = NUL;
  if (program == NULL) return -1;

  char_u *sub = NULL;
  if (replacement != NULL) {
    // An expression (\=) would need Vim's script interpreter, which this module does not carry.
    if (replacement[0] == '\\' && replacement[1] == '=') {
      note_message("This build of Vim’s engine can’t evaluate a \\= expression");
      return -1;
    }
    VIM_CLEAR(reg_prev_sub);
    char_u *source = vim_strsave(replacement);
    if (source == NULL) __builtin_trap();
    sub = regtilde(source, TRUE);
    if (sub != source) vim_free(source);
  }
  int flags = REGSUB_BACKSLASH | REGSUB_MAGIC;

  int count = 0;
  int limit_reached = FALSE;
  linenr_T line2 = line_count;
  bytes_T made = {NULL, 0, 0};
  copy_T copy = {NULL, 0, 0};
  for (linenr_T lnum = 1; lnum <= line2 && !limit_reached; ++lnum) {
    long nmatch = search_from(lnum, 0);
    if (nmatch == 0) continue;
    colnr_T copycol = 0;
    colnr_T matchcol = 0;
    colnr_T prev_matchcol = MAXCOL;
    linenr_T sub_firstlnum = lnum;
    long nmatch_tl = 0;
    int skip_match = FALSE;
    int do_all = every_match_in_line;
    int has_new = FALSE;
    made.length = 0;
    drop_copy(&copy);
    for (;;) {
      // A line break before \zs: the match starts in a later line than the one searched.
      if (found.startpos[0].lnum > 0) {
        lnum += found.startpos[0].lnum;
        sub_firstlnum += found.startpos[0].lnum;
        nmatch -= found.startpos[0].lnum;
        drop_copy(&copy);
      }
      if (lnum > line_count) break;
      if (copy.text == NULL) take_copy(&copy, sub_firstlnum);
      int do_again = FALSE;

      // An empty match right where the last match ended does not count.
      if (matchcol == prev_matchcol && found.endpos[0].lnum == 0 && matchcol == found.endpos[0].col) {
        if (copy.text[matchcol] == NUL) skip_match = TRUE;
        else matchcol += mb_ptr2len(copy.text + matchcol);
        goto skip;
      }

      record_match();
      if (++count == limit) limit_reached = TRUE;
      matchcol = found.endpos[0].col;
      prev_matchcol = matchcol;

      if (sub == NULL) {
        // Counting, as :s with the n flag does: a match over several lines ends the line.
        if (nmatch > 1) {
          matchcol = (colnr_T)STRLEN(copy.text);
          nmatch = 1;
          skip_match = TRUE;
        }
        goto skip;
      }

      {
        int sublen = vim_regsub_multi(&found, searched, sub, copy.text, 0, flags);
        if (sublen == 0) goto skip;
        // The match took the end of the last line.
        if (nmatch > line_count - sub_firstlnum + 1) {
          nmatch = line_count - sub_firstlnum + 1;
          skip_match = TRUE;
          if (nmatch < 0) goto skip;
        }
        if (nmatch > 1) nmatch_tl += nmatch - 1;
        bytes_append(&made, copy.text + copycol, found.startpos[0].col - copycol);
        int sub_at = made.length;
        bytes_reserve(&made, sublen);
        (void)vim_regsub_multi(&found, searched, sub, made.data + sub_at, sublen, REGSUB_COPY | flags);
        made.length = sub_at + (int)STRLEN(made.data + sub_at);
        record_piece(made.data + sub_at, made.length - sub_at);
        has_new = TRUE;

        // A match over several lines: go on in the last line it took.
        if (nmatch > 1) {
          sub_firstlnum += nmatch - 1;
          take_copy(&copy, sub_firstlnum);
          if (sub_firstlnum <= line2) do_again = TRUE;
          else do_all = FALSE;
        }
        copycol = found.endpos[0].col;
        if (skip_match) {
          empty_copy(&copy);
          copycol = 0;
        }

        // In the substituted part, a backslash escapes the character after it and a carriage
        // return breaks the line: the text before it becomes a line of its own.
        for (int p1 = sub_at; p1 < made.length; ++p1) {
          if (made.data[p1] == '\\' && p1 + 1 < made.length) {
            memmove(made.data + p1, made.data + p1 + 1, made.length - p1);
            --made.length;
          } else if (made.data[p1] == CAR) {
            insert_line(lnum, copy_bytes(made.data, p1), p1, p1, lines[lnum - 1].origin);
            ++sub_firstlnum;
            ++lnum;
            ++line2;
            memmove(made.data, made.data + p1 + 1, made.length - p1);
            made.length -= p1 + 1;
            p1 = -1;
          } else {
            p1 += mb_ptr2len(made.data + p1) - 1;
          }
        }
        matchcol = found.endpos[0].col;
        prev_matchcol = matchcol;
      }

    skip:;
      int lastone = skip_match || limit_reached || lnum > line2 || !(do_all || do_again) ||
                    (copy.text[matchcol] == NUL && nmatch <= 1 && !re_multiline(program));
      nmatch = -1;
      if (lastone || nmatch_tl > 0 || (nmatch = search_from(sub_firstlnum, matchcol)) == 0 || found.startpos[0].lnum > 0) {
        if (has_new) {
          // Write the line back: the new text, then the rest of the copy after the last match.
          int copy_length = (int)STRLEN(copy.text);
          int written = made.length;
          bytes_append(&made, copy.text + copycol, copy_length - copycol);
          matchcol = copy_length - matchcol;
          prev_matchcol = copy_length - prev_matchcol;
          int origin = copy.origin + (copycol > copy.prefix ? copycol - copy.prefix : 0);
          vim_free(lines[lnum - 1].text);
          lines[lnum - 1] = (line_T){copy_bytes(made.data, made.length), made.length, written, origin};
          for (long i = 0; i < nmatch_tl; ++i) delete_line(lnum + 1);
          line2 -= nmatch_tl;
          nmatch_tl = 0;
          sub_firstlnum = lnum;
          take_copy(&copy, lnum);
          matchcol = made.length - matchcol;
          prev_matchcol = made.length - prev_matchcol;
          copycol = 0;
          made.length = 0;
          has_new = FALSE;
        }
        if (nmatch == -1 && !lastone) nmatch = search_from(sub_firstlnum, matchcol);
        if (nmatch <= 0) {
          // The search after the last one was not made: go on from the line the match began in.
          if (nmatch == -1) lnum -= found.startpos[0].lnum;
          break;
        }
      }
    }
  }
  drop_copy(&copy);
  vim_free(made.data);
  vim_free(sub);

  // A problem Vim reported while searching or substituting fails the run: what was found
  // before it is not the whole answer.
  if (message[0] != NUL) return -1;
  for (size_t i = 0; i < matches_out.length; ++i) ua_push(&output, matches_out.items[i]);
  for (size_t i = 0; i < pieces_out.length; ++i) ua_push(&output, pieces_out.items[i]);
  return count;
}

// The answer of vm_find, read from its output, ready for the page: the first `keep` matches and
// with a replacement the replaced text, at most `unit_limit` UTF-16 units.
EXPORT(vm_find_packed)
int vm_find_packed(char_u *text, int length, int every_match_in_line, int limit, char_u *replacement, int replacement_length,
                   int64_t unit_limit, int keep) {
  int count = vm_find(text, length, every_match_in_line, limit, replacement, replacement_length);
  if (count < 0) return count;
  ua_begin(text, (size_t)length, keep, replacement != NULL, unit_limit);
  const int32_t *piece = pieces_out.items;
  for (int k = 0; k < count; ++k) {
    const int32_t *match = matches_out.items + 2 * NSUBEXP * k;
    ua_match(match[0], match[1]);
    for (int g = 1; g < NSUBEXP; ++g) ua_group(g, 0, match[2 * g], match[2 * g + 1]);
    if (replacement == NULL) continue;
    ua_piece((const unsigned char *)(piece + 1), (size_t)piece[0]);
    piece += 1 + (piece[0] + 3) / 4;
  }
  // The buffer's last line keeps its line end even when the last match took it.
  if (replacement != NULL && count > 0 && length > 0 && matches_out.items[2 * NSUBEXP * (count - 1) + 1] == length && text[length - 1] == '\n') {
    ua_piece((const unsigned char *)"\n", 1);
  }
  return ua_finish();
}

EXPORT(vm_answer) const int32_t *vm_answer(void) { return ua_summary(); }

// ---- The rest of Vim, as far as the engine reaches it ----

// Settings and events that have no counterpart here.
int apply_autocmds(event_T event, char_u *fname, char_u *fname_io, int force, buf_T *buf) {
  (void)event, (void)fname, (void)fname_io, (void)force, (void)buf;
  return FALSE;
}
int option_was_set(char_u *name) {
  (void)name;
  return FALSE;
}
void screenalloc(int doclear) { (void)doclear; }
void set_fencs_unicode(void) {}
void spell_reload(void) {}
void msg_puts(char *s) { (void)s; }
void verbose_enter(void) {}
void verbose_leave(void) {}

// option.c's reader of comma-separated option values.
char_u *skip_to_option_part(char_u *p) {
  if (*p == ',') ++p;
  while (*p == ' ') ++p;
  return p;
}

// No marks are set in this buffer: \%'m never matches, as in a buffer without that mark.
pos_T *getmark_buf(buf_T *buf, int c, int changefile) {
  (void)buf, (void)c, (void)changefile;
  return NULL;
}

// Virtual columns (\%v) over a window without 'list', 'breakindent', 'showbreak', text
// properties or 'virtualedit', with 'tabstop' 8 (set up below).
int get_breakindent_win(win_T *wp, char_u *line) {
  (void)wp, (void)line;
  return 0;
}
char_u *get_showbreak_value(win_T *win) {
  (void)win;
  return (char_u *)"";
}
int get_text_props(buf_T *buf, linenr_T lnum, char_u **props, int will_change) {
  (void)buf, (void)lnum, (void)props, (void)will_change;
  return 0;
}
void sort_text_props(buf_T *buf, textprop_T *props, int *idxs, int count) { (void)buf, (void)props, (void)idxs, (void)count; }
int text_prop_position(win_T *wp, textprop_T *tp, int vcol, int scr_col, int *n_extra, char_u **p_extra, int *n_attr, int *n_attr_skip, int do_skip) {
  (void)wp, (void)tp, (void)vcol, (void)scr_col, (void)n_extra, (void)p_extra, (void)n_attr, (void)n_attr_skip, (void)do_skip;
  return 0;
}
int text_prop_type_valid(buf_T *buf, textprop_T *prop) {
  (void)buf, (void)prop;
  return FALSE;
}
int tabstop_padding(colnr_T col, int ts_arg, int *vts) {
  (void)vts;
  int ts = ts_arg == 0 ? 8 : ts_arg;
  return ts - (col % ts);
}
int win_col_off(win_T *wp) {
  (void)wp;
  return 0;
}
int win_col_off2(win_T *wp) {
  (void)wp;
  return 0;
}
int virtual_active(void) { return FALSE; }

// Out of memory: Vim would free its caches and, failing that, exit; here the call traps and the
// page starts a fresh instance.
void clear_sb_text(int all) { (void)all; }
int mf_release_all(void) { return FALSE; }
void mch_exit(int r) {
  (void)r;
  __builtin_trap();
}

// Vim's script values. The only way into them from the engine is a \= expression in a
// substitute string, which vm_find refuses before Vim sees it; reaching one of these is a fault.
int call_func(char_u *funcname, int len, typval_T *rettv, int argcount_in, typval_T *argvars_in, funcexe_T *funcexe) {
  (void)funcname, (void)len, (void)rettv, (void)argcount_in, (void)argvars_in, (void)funcexe;
  __builtin_trap();
}
void clear_tv(typval_T *varp) { (void)varp; }
char_u *exe_substitute_instr(void) { __builtin_trap(); }
int exe_typval_instr(typval_T *tv, typval_T *rettv) {
  (void)tv, (void)rettv;
  __builtin_trap();
}
int has_varargs(ufunc_T *ufunc) {
  (void)ufunc;
  __builtin_trap();
}
void init_static_list(staticList10_T *sl) {
  (void)sl;
  __builtin_trap();
}
char_u *partial_name(partial_T *pt) {
  (void)pt;
  __builtin_trap();
}
char_u *tv_get_string_buf_chk(typval_T *varp, char_u *buf) {
  (void)varp, (void)buf;
  __builtin_trap();
}
char_u *echo_string(typval_T *tv, char_u **tofree, char_u *numbuf, int copyID) {
  (void)tv, (void)tofree, (void)numbuf, (void)copyID;
  __builtin_trap();
}
int get_copyID(void) { __builtin_trap(); }
varnumber_T tv_get_number_chk(typval_T *varp, int *denote) {
  (void)varp, (void)denote;
  __builtin_trap();
}
char_u *tv_get_string_chk(typval_T *varp) {
  (void)varp;
  __builtin_trap();
}
