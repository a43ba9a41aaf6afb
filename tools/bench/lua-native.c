// Native side of the Lua benchmark: runs one pattern over one text with Debian's liblua5.4,
// through string.gsub (which walks the subject in C, as the module's glue does), and prints the
// best time of several rounds.
//
//   lua-native PATTERN-FILE TEXT-FILE ROUNDS [TEMPLATE-FILE]  ->  "<milliseconds> <matches>"
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "native-harness.h"

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  size_t pattern_length, length, template_length = 2;
  char *pattern = read_file(argv[1], &pattern_length);
  char *text = read_file(argv[2], &length);
  int rounds = atoi(argv[3]);
  char *template = argc > 4 ? read_file(argv[4], &template_length) : "%0";
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  double best = 1e300;
  long matches = 0;
  for (int round = 0; round < rounds; round++) {
    double started = milliseconds();
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "gsub");
    lua_pushlstring(L, text, length);
    lua_pushlstring(L, pattern, pattern_length);
    lua_pushlstring(L, template, template_length);
    lua_call(L, 3, 2);
    matches = (long)lua_tointeger(L, -1);
    lua_settop(L, 0);
    double took = milliseconds() - started;
    if (took < best) best = took;
  }
  printf("%.3f %ld\n", best, matches);
  return 0;
}
