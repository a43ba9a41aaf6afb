// A module's memcpy and memset, linked in place of the C library's. The matchers copy and clear
// small blocks on their hot paths: PCRE2 its backtracking frame (a few dozen to a few hundred
// bytes) at every point it may return to, Vim's NFA its submatch sets at every state it adds,
// TRE its tag arrays at every search. The C library's generic routines move 4 bytes a step; these
// move 16 with SIMD loads and stores, which the JavaScript engines turn into single vector moves.
// Blocks of under 16 bytes take two overlapping moves of the widest size that fits, and so does
// the tail of a longer block.
//
// The SIMD feature is enabled for this file alone, as the WebAssembly backend applies a
// function's target features to every function of its file. `no_builtin` keeps the compiler
// from turning the loops back into calls of the functions they define.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef uint8_t bytes16 __attribute__((vector_size(16), aligned(1)));
typedef uint64_t unaligned64 __attribute__((aligned(1)));
typedef uint32_t unaligned32 __attribute__((aligned(1)));

__attribute__((target("simd128"), no_builtin)) void *memcpy(void *restrict to, const void *restrict from, size_t n) {
  uint8_t *d = to;
  const uint8_t *s = from;
  if (n >= 16) {
    bytes16 last = *(const bytes16 *)(s + n - 16);
    for (size_t k = 0; k + 16 <= n; k += 16) *(bytes16 *)(d + k) = *(const bytes16 *)(s + k);
    *(bytes16 *)(d + n - 16) = last;
  } else if (n >= 8) {
    uint64_t head = *(const unaligned64 *)s, tail = *(const unaligned64 *)(s + n - 8);
    *(unaligned64 *)d = head;
    *(unaligned64 *)(d + n - 8) = tail;
  } else if (n >= 4) {
    uint32_t head = *(const unaligned32 *)s, tail = *(const unaligned32 *)(s + n - 4);
    *(unaligned32 *)d = head;
    *(unaligned32 *)(d + n - 4) = tail;
  } else if (n > 0) {
    uint8_t first = s[0], middle = s[n / 2], end = s[n - 1];
    d[0] = first;
    d[n / 2] = middle;
    d[n - 1] = end;
  }
  return to;
}

__attribute__((target("simd128"), no_builtin)) void *memset(void *to, int value, size_t n) {
  uint8_t *d = to;
  uint8_t byte = (uint8_t)value;
  if (n >= 16) {
    bytes16 all = (bytes16){0} + byte;
    for (size_t k = 0; k + 16 <= n; k += 16) *(bytes16 *)(d + k) = all;
    *(bytes16 *)(d + n - 16) = all;
  } else if (n >= 8) {
    uint64_t all = 0x0101010101010101ull * byte;
    *(unaligned64 *)d = all;
    *(unaligned64 *)(d + n - 8) = all;
  } else if (n >= 4) {
    uint32_t all = 0x01010101u * byte;
    *(unaligned32 *)d = all;
    *(unaligned32 *)(d + n - 4) = all;
  } else if (n > 0) {
    d[0] = byte;
    d[n / 2] = byte;
    d[n - 1] = byte;
  }
  return to;
}
