// Native Lua 5.4 answering differential cases (JSON lines on standard input, outcomes on
// standard output), through Debian's liblua5.4 of the same release as the module and only the
// string library's public functions. The pattern is checked as the module checks it
// (string.find on the empty text); matches come from string.find, walked over the subject as
// string.gsub walks it (an empty match where the last one ended does not count); each match's
// piece is cut from string.gsub(s, p, repl, k) for k = 1, 2, …, and the replaced text is put
// together as the page does: the subject's bytes between the matches and the pieces, decoded at once.
//
// Lua hands captured text back as strings, not spans, so a string capture is written as -2 and
// an index into the case's "captures" list (its texts, in order); a position capture is written
// as its span. The test turns the module's spans into the same form.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "jsonl.h"
#include "units.h"

static int has_flag(const dj_case *c, char letter) { return memchr(c->flags.u8, letter, c->flags.n8) != NULL; }

static void out_error(long id, const char *message, size_t length) {
  char buffer[600];
  if (length > sizeof buffer - 1) length = sizeof buffer - 1;
  memcpy(buffer, message, length);
  if (length > 0 && buffer[0] >= 'a' && buffer[0] <= 'z') buffer[0] = (char)(buffer[0] - 'a' + 'A');
  dj_out_error_utf8(id, buffer, length);
}

// Calls string.NAME with the values already pushed above it; answers the number of results, or
// -1 with the error's text on the stack.
static int call(lua_State *L, const char *name, int arguments) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
  lua_insert(L, -1 - arguments);
  int base = lua_gettop(L) - arguments - 1;
  if (lua_pcall(L, arguments, LUA_MULTRET, 0) != LUA_OK) return -1;
  return lua_gettop(L) - base;
}

enum { MAX_MATCHES = 4096 };

int main(void) {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  dj_case c;
  memset(&c, 0, sizeof c);
  static long rows[MAX_MATCHES][2 + 2 * 32];
  static int widths[MAX_MATCHES];
  static long spans[MAX_MATCHES][2];
  while (dj_read_case(&c)) {
    lua_settop(L, 0);
    dj_split_seen = 0;
    const char *s = c.text.u8, *p = c.pattern.u8;
    size_t n = c.text.n8;
    // The check the module makes when it compiles.
    lua_pushlstring(L, "", 0);
    lua_pushlstring(L, p, c.pattern.n8);
    if (call(L, "find", 2) < 0) {
      size_t length;
      const char *message = lua_tolstring(L, -1, &length);
      out_error(c.id, message ? message : "Lua error", message ? length : 9);
      continue;
    }
    lua_settop(L, 0);
    int global = has_flag(&c, 'g');
    int anchored = p[0] == '^';
    long position = 0, last_end = -1;
    int count = 0, failed = 0;
    // Capture texts of the whole case, in order, kept in a Lua table at stack index 1.
    lua_newtable(L);
    int texts = 0;
    while (count < MAX_MATCHES) {
      lua_pushlstring(L, s, n);
      lua_pushlstring(L, p, c.pattern.n8);
      lua_pushinteger(L, position + 1);
      int results = call(L, "find", 3);
      if (results < 0) {
        size_t length;
        const char *message = lua_tolstring(L, -1, &length);
        out_error(c.id, message, length);
        failed = 1;
        break;
      }
      if (lua_isnil(L, -results)) {
        lua_pop(L, results);
        break;
      }
      long start = (long)lua_tointeger(L, -results) - 1, end = (long)lua_tointeger(L, -results + 1);
      if (start == end && end == last_end) {
        // An empty match where the last one ended: gsub moves one byte on.
        lua_pop(L, results);
        if (anchored || position >= (long)n) break;
        position++;
        continue;
      }
      long *row = rows[count];
      row[0] = (long)dj_utf16_offset(&c.text, start);
      row[1] = (long)dj_utf16_offset(&c.text, end);
      int captures = results - 2;
      for (int k = 0; k < captures; k++) {
        int at = -results + 2 + k;
        if (lua_type(L, at) == LUA_TNUMBER) {
          long q = (long)lua_tointeger(L, at) - 1;
          row[2 + 2 * k] = row[3 + 2 * k] = (long)dj_utf16_offset(&c.text, q);
        } else {
          lua_pushvalue(L, at);
          lua_rawseti(L, 1, ++texts);
          row[2 + 2 * k] = -2;
          row[3 + 2 * k] = texts - 1;
        }
      }
      widths[count] = 2 + 2 * captures;
      spans[count][0] = start;
      spans[count][1] = end;
      lua_pop(L, results);
      count++;
      last_end = end;
      position = end;
      if (!global || anchored) break;
      // gsub's walk tries the next position itself; find searches on from `position`.
    }
    if (failed) continue;

    dj_units replaced = {0};
    if (c.has_replacement) {
      // Piece k is what gsub(s, p, repl, k) put where match k was.
      size_t previous_length = n;
      long shift = 0, last = 0;
      char *bytes = (char *)dj_alloc(1);
      size_t used = 0;
      size_t(*copies)[3] = (size_t(*)[3])dj_alloc((size_t)(count + 1) * sizeof *copies);
      size_t copied = 0;
      for (int k = 0; k < count && !failed; k++) {
        lua_pushlstring(L, s, n);
        lua_pushlstring(L, p, c.pattern.n8);
        lua_pushlstring(L, c.replacement.u8, c.replacement.n8);
        lua_pushinteger(L, k + 1);
        if (call(L, "gsub", 4) < 0) {
          size_t length;
          const char *message = lua_tolstring(L, -1, &length);
          out_error(c.id, message, length);
          failed = 1;
          break;
        }
        size_t length;
        const char *result = lua_tolstring(L, -2, &length);
        long match_length = spans[k][1] - spans[k][0];
        long piece_length = (long)length - (long)previous_length + match_length;
        long piece_start = spans[k][0] + shift;
        long stretch = spans[k][0] > last ? spans[k][0] - last : 0;
        bytes = (char *)realloc(bytes, used + (size_t)stretch + (size_t)piece_length + 1);
        if (!bytes) dj_fail("out of memory");
        if (stretch > 0) {
          copies[copied][0] = used;
          copies[copied][1] = (size_t)last;
          copies[copied][2] = (size_t)stretch;
          copied++;
          memcpy(bytes + used, s + last, (size_t)stretch);
          used += (size_t)stretch;
        }
        memcpy(bytes + used, result + piece_start, (size_t)piece_length);
        used += (size_t)piece_length;
        last = spans[k][1];
        shift += piece_length - match_length;
        previous_length = length;
        lua_pop(L, 2);
      }
      if (!failed) {
        if ((size_t)last < n) {
          bytes = (char *)realloc(bytes, used + (n - (size_t)last) + 1);
          if (!bytes) dj_fail("out of memory");
          copies[copied][0] = used;
          copies[copied][1] = (size_t)last;
          copies[copied][2] = n - (size_t)last;
          copied++;
          memcpy(bytes + used, s + last, n - (size_t)last);
          used += n - (size_t)last;
        }
        dj_units_add_replaced(&replaced, &c.text, bytes, used, (const size_t(*)[3])copies, copied);
      }
      free(bytes);
      free(copies);
    }
    if (failed) {
      free(replaced.units);
      continue;
    }
    // The offsets were mapped before the outcome began; keep what the mapping saw.
    int split = dj_split_seen;
    dj_out_begin(c.id);
    dj_split_seen = split;
    for (int k = 0; k < count; k++) dj_out_match(rows[k], (size_t)widths[k]);
    printf("],\"captures\":[");
    for (int t = 1; t <= texts; t++) {
      lua_rawgeti(L, 1, t);
      size_t length;
      const char *text = lua_tolstring(L, -1, &length);
      if (t > 1) putchar(',');
      dj_put_utf8(text, length);
      lua_pop(L, 1);
    }
    if (c.has_replacement) {
      printf("],\"replaced\":");
      dj_put_utf16(replaced.units, replaced.length);
      dj_matches_written = -1;
    }
    dj_out_end();
    free(replaced.units);
  }
  lua_close(L);
  return 0;
}
