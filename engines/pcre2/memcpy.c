// The module's memcpy. PCRE2's matcher copies its backtracking frame (a few dozen to a few hundred
// bytes) at every point it may return to, so this copy is on the matcher's hot path. The C
// library's generic copy moves 4 bytes a step; this one moves 16 with SIMD loads and stores,
// which the JavaScript engines turn into single vector moves. Copies of under 16 bytes use two
// overlapping moves of the widest size that fits, and so does the tail of a longer copy.
//
// The SIMD feature is enabled for this file alone, as the WebAssembly backend applies a
// function's target features to every function of its file.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef uint8_t bytes16 __attribute__((vector_size(16), aligned(1)));
typedef uint64_t unaligned64 __attribute__((aligned(1)));
typedef uint32_t unaligned32 __attribute__((aligned(1)));

__attribute__((target("simd128"))) void *memcpy(void *restrict to, const void *restrict from,
                                                 size_t n) {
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
