// The Lua engine's side of the module boundary: one Lua state with the base and string
// libraries, and the exports (prefix lu_) that the adapter in lua.ts calls. The walk over the
// subject is string.gsub's, built from the string library's own matcher and replacement rules
// (lstrlib.c is compiled into this file, so its static functions are reachable).
//
// A search answers by bytes (lu_find: each match's byte offsets, then the pieces) or ready for
// the page (lu_find_packed: UTF-16 offsets and the replaced text, made by utf16-answer.h).
//
// Errors cannot unwind: lu_throw keeps the error's text in the message buffer and traps.

#include <sched.h>

// Called by the matcher each time it begins a match of the pattern's rest (the recipe puts the
// call there): every 65,536 of them it yields, a call out of the module to the page, whose answer
// unwinds a search gone past its time limit. Ending the worker doesn't reliably stop code that
// stays in the module, so a search the page gave up on would otherwise go on, a busy thread.
static void glimmet_match_step(void) {
  static unsigned steps;
  if ((++steps & 0xffff) == 0) sched_yield();
}

#include "lstrlib.c"

#include <stdint.h>
#include <stdlib.h>

#include "lstate.h"
#include "utf16-answer.h"

#define EXPORT(name) __attribute__((export_name(name)))

enum { MESSAGE_BYTES = 512, FIRST_OUTPUT = 256 };

static lua_State *state;
static char message[MESSAGE_BYTES];
static int32_t *output;
static size_t output_length, output_capacity;
// Each piece's length, kept here until all matches are written.
static int32_t *lengths;
static size_t lengths_capacity;
// Whether the walk packs the pieces after the matches in the output (lu_find), or leaves them, one
// after another, in `pieces_kept` (lu_find_packed).
static int packing;
static unsigned char *pieces_kept;
static size_t pieces_kept_capacity;

// The arguments of the running search, read by the walk inside the Lua state.
static const char *subject, *pattern, *template;
static size_t subject_length, pattern_length, template_length;
static int all;
static int32_t limit;

static void keep_message(const char *text, size_t length) {
  if (length > MESSAGE_BYTES - 1) length = MESSAGE_BYTES - 1;
  memcpy(message, text, length);
  message[length] = 0;
}

void lu_throw(lua_State *L, int status) {
  if (status == LUA_ERRMEM) {
    keep_message("not enough memory", 17);
  } else if (lua_type(L, -1) == LUA_TSTRING) {
    size_t length;
    const char *text = lua_tolstring(L, -1, &length);
    keep_message(text, length);
  } else {
    keep_message("Lua error", 9);
  }
  __builtin_trap();
}

static int panic(lua_State *L) { lu_throw(L, LUA_ERRRUN); }

// Makes room in a growing array for one more item after its first `length`.
static void reserve(lua_State *L, int32_t **items, size_t *capacity, size_t length) {
  if (length < *capacity) return;
  size_t room = *capacity == 0 ? FIRST_OUTPUT : *capacity * 2;
  int32_t *grown = realloc(*items, room * sizeof **items);
  if (grown == NULL) luaL_error(L, "not enough memory");
  *items = grown;
  *capacity = room;
}

static void push(lua_State *L, int32_t value) {
  reserve(L, &output, &output_capacity, output_length);
  output[output_length++] = value;
}

// One match's record: start, end, the capture count, then each capture's start and end.
static void write_match(MatchState *ms, const char *s, const char *e) {
  push(ms->L, (int32_t)(s - ms->src_init));
  push(ms->L, (int32_t)(e - ms->src_init));
  push(ms->L, ms->level);
  for (int i = 0; i < ms->level; i++) {
    ptrdiff_t length = ms->capture[i].len;
    if (length == CAP_UNFINISHED) luaL_error(ms->L, "unfinished capture");
    int32_t start = (int32_t)(ms->capture[i].init - ms->src_init);
    push(ms->L, start);
    push(ms->L, length == CAP_POSITION ? start : start + (int32_t)length);
  }
}

// string.gsub's walk (and, with `all` off, string.find's first match), run inside the Lua state
// with the template (or nil) at stack index 3, where add_s reads it.
static int walk(lua_State *L) {
  const char *src = subject;
  const char *p = pattern;
  size_t lp = pattern_length;
  const char *lastmatch = NULL;
  int anchor = (*p == '^');
  if (anchor) {
    p++;
    lp--;
  }
  MatchState ms;
  prepstate(&ms, L, subject, subject_length, p, lp);
  int32_t count = 0;
  luaL_Buffer pieces;
  luaL_buffinit(L, &pieces);
  size_t lengths_at = 0;
  for (;;) {
    if (limit >= 0 && count >= limit) break;
    const char *e;
    reprepstate(&ms);
    if ((e = match(&ms, src, p)) != NULL && e != lastmatch) {
      write_match(&ms, src, e);
      if (template != NULL) {
        size_t before = luaL_bufflen(&pieces);
        add_s(&ms, &pieces, src, e);
        reserve(L, &lengths, &lengths_capacity, lengths_at);
        lengths[lengths_at++] = (int32_t)(luaL_bufflen(&pieces) - before);
      }
      count++;
      src = lastmatch = e;
      if (!all) break;
    } else if (src < ms.src_end) {
      src++;
    } else {
      break;
    }
    if (anchor) break;
  }
  const char *bytes = luaL_buffaddr(&pieces);
  if (!packing) {
    size_t length = luaL_bufflen(&pieces);
    if (length > pieces_kept_capacity) {
      unsigned char *grown = realloc(pieces_kept, length);
      if (grown == NULL) luaL_error(L, "not enough memory");
      pieces_kept = grown;
      pieces_kept_capacity = length;
    }
    if (length > 0) memcpy(pieces_kept, bytes, length);
    lua_pushinteger(L, count);
    return 1;
  }
  for (size_t k = 0; k < lengths_at; k++) {
    int32_t length = lengths[k];
    push(L, length);
    size_t words = ((size_t)length + 3) / 4;
    for (size_t w = 0; w < words; w++) {
      int32_t word = 0;
      size_t take = (size_t)length - w * 4 < 4 ? (size_t)length - w * 4 : 4;
      memcpy(&word, bytes + w * 4, take);
      push(L, word);
    }
    bytes += length;
  }
  lua_pushinteger(L, count);
  return 1;
}

EXPORT("lu_alloc") void *lu_alloc(uint32_t bytes) { return malloc(bytes); }

EXPORT("lu_free") void lu_free(void *pointer) { free(pointer); }

EXPORT("lu_message") const char *lu_message(void) { return message; }

EXPORT("lu_out") int32_t *lu_out(void) { return output; }

EXPORT("lu_out_length") uint32_t lu_out_length(void) { return (uint32_t)output_length; }

static void make_state(void) {
  state = luaL_newstate();
  if (state == NULL) {
    keep_message("not enough memory", 17);
    __builtin_trap();
  }
  lua_atpanic(state, panic);
  luaL_requiref(state, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(state, LUA_STRLIBNAME, luaopen_string, 1);
  lua_settop(state, 0);
}

// The walk of lu_find, its strings still held by the Lua state (see `collect`); `pack` as `packing`.
static int32_t search(const char *text, uint32_t length, const char *pat, uint32_t pat_length, int every,
                      int32_t most, const char *tmpl, uint32_t tmpl_length, int pack) {
  output_length = 0;
  packing = pack;
  message[0] = 0;
  if (state == NULL) make_state();
  subject = text;
  subject_length = length;
  pattern = pat;
  pattern_length = pat_length;
  template = tmpl;
  template_length = tmpl_length;
  all = every;
  limit = most;
  lua_settop(state, 0);
  lua_pushcfunction(state, walk);
  lua_pushlstring(state, text, length);
  lua_pushlstring(state, pat, pat_length);
  if (tmpl != NULL) {
    lua_pushlstring(state, tmpl, tmpl_length);
  } else {
    lua_pushnil(state);
  }
  // Errors trap inside the call (lu_throw), so the status is always LUA_OK here.
  lua_pcall(state, 3, 1, 0);
  int32_t count = (int32_t)lua_tointeger(state, -1);
  lua_settop(state, 0);
  return count;
}

// The walk's strings, the subject's own copy first among them, are garbage after a search.
// Collected at once, the next walk's copy takes their place; left to the incremental collector, a
// second copy of a large subject is made before the first is freed, and the memory keeps that room
// for good. Whatever else a search allocates is allocated before this, so it never takes that place.
static void collect(void) { lua_gc(state, LUA_GCCOLLECT); }

EXPORT("lu_find")
int32_t lu_find(const char *text, uint32_t length, const char *pat, uint32_t pat_length, int every,
                int32_t most, const char *tmpl, uint32_t tmpl_length) {
  int32_t count = search(text, length, pat, pat_length, every, most, tmpl, tmpl_length, 1);
  collect();
  return count;
}

// The answer of lu_find, read from its output, ready for the page: the first `keep` matches and
// with a template the replaced text, at most `unit_limit` UTF-16 units (else UA_TOO_LONG).
EXPORT("lu_find_packed")
int32_t lu_find_packed(const char *text, uint32_t length, const char *pat, uint32_t pat_length, int every,
                       int32_t most, const char *tmpl, uint32_t tmpl_length, int64_t unit_limit, int32_t keep) {
  int32_t count = search(text, length, pat, pat_length, every, most, tmpl, tmpl_length, 0);
  ua_begin((const unsigned char *)text, length, keep, tmpl != NULL, unit_limit);
  const unsigned char *piece = pieces_kept;
  size_t at = 0;
  for (int32_t k = 0; k < count; k++) {
    ua_match(output[at], output[at + 1]);
    int32_t captures = output[at + 2];
    at += 3;
    for (int32_t c = 0; c < captures; c++, at += 2) ua_group(c + 1, 0, output[at], output[at + 1]);
    if (tmpl != NULL) {
      ua_piece(piece, (size_t)lengths[k]);
      piece += lengths[k];
    }
  }
  count = ua_finish();
  collect();
  return count;
}

EXPORT("lu_answer") const int32_t *lu_answer(void) { return ua_summary(); }
