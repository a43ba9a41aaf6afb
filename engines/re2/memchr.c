// memchr over WebAssembly's 128-bit vectors, sixteen bytes a step. RE2 finds a pattern's literal
// prefix by looking for its first byte with memchr, once per candidate, and wasi-libc's own looks
// at one word at a time; this one takes the place of libc's in the module.
#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

void *memchr(const void *source, int c, size_t n) {
  const unsigned char *p = (const unsigned char *)source;
  unsigned char byte = (unsigned char)c;
  v128_t wanted = wasm_i8x16_splat((int8_t)byte);
  for (; n >= 16; p += 16, n -= 16) {
    uint32_t found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), wanted));
    if (found != 0) return (void *)(p + __builtin_ctz(found));
  }
  for (; n > 0; p++, n--) {
    if (*p == byte) return (void *)p;
  }
  return NULL;
}
