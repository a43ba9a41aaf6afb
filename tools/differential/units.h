// A growing UTF-16 text for the harnesses that put a replaced text together as the page does:
// the subject's own units between matches and each piece decoded from UTF-8 by the page's rule
// (each maximal ill-formed subsequence becomes one U+FFFD), or, for an engine that works on the
// subject's bytes, the whole replaced text's bytes decoded at once. C99 and C++ alike; include
// after jsonl.h.
#ifndef DIFFERENTIAL_UNITS_H
#define DIFFERENTIAL_UNITS_H

typedef struct {
  uint16_t *units;
  size_t length, capacity;
} dj_units;

static void dj_units_add(dj_units *u, const uint16_t *from, size_t n) {
  if (u->length + n > u->capacity) {
    u->capacity = (u->length + n) * 2 + 16;
    u->units = (uint16_t *)realloc(u->units, u->capacity * sizeof(uint16_t));
    if (!u->units) dj_fail("out of memory");
  }
  memcpy(u->units + u->length, from, n * sizeof(uint16_t));
  u->length += n;
}

static void dj_units_add_unit(dj_units *u, uint16_t unit) { dj_units_add(u, &unit, 1); }

static void dj_units_add_utf8(dj_units *u, const char *bytes, size_t n) {
  const unsigned char *s = (const unsigned char *)bytes;
  size_t i = 0;
  while (i < n) {
    unsigned lead = s[i];
    if (lead < 0x80) {
      dj_units_add_unit(u, (uint16_t)lead);
      i++;
      continue;
    }
    size_t need;
    unsigned lower = 0x80, upper = 0xbf;
    uint32_t c;
    if (lead >= 0xc2 && lead <= 0xdf) {
      need = 1, c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      need = 2, c = lead & 0x0f, lower = lead == 0xe0 ? 0xa0 : 0x80, upper = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      need = 3, c = lead & 0x07, lower = lead == 0xf0 ? 0x90 : 0x80, upper = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
      dj_units_add_unit(u, 0xfffd);
      i++;
      continue;
    }
    size_t seen = 0;
    i++;
    while (seen < need && i < n && s[i] >= lower && s[i] <= upper) {
      c = (c << 6) | (s[i] & 0x3f);
      lower = 0x80, upper = 0xbf;
      seen++, i++;
    }
    if (seen < need) {
      dj_units_add_unit(u, 0xfffd);
    } else if (c > 0xffff) {
      dj_units_add_unit(u, (uint16_t)(0xd800 + ((c - 0x10000) >> 10)));
      dj_units_add_unit(u, (uint16_t)(0xdc00 + ((c - 0x10000) & 0x3ff)));
    } else {
      dj_units_add_unit(u, (uint16_t)c);
    }
  }
}

// The replaced text of an engine that works on the subject's UTF-8 bytes: `bytes` (the subject's
// bytes between the matches and each match's piece, `n` of them) decoded at once, so that a piece
// holding part of a character joins the rest of it. A lone surrogate of the subject, which the
// engine saw as U+FFFD's three bytes, stays itself where those bytes were copied whole. `copies`
// lists the `count` stretches of the subject in `bytes`, in order: each one's start in `bytes`,
// its start in the subject's bytes, and its length.
static void dj_units_add_replaced(dj_units *u, const dj_text *subject, const char *bytes, size_t n,
                                  const size_t (*copies)[3], size_t count) {
  size_t decoded = 0;
  for (size_t k = 0; k < count; k++) {
    size_t out = copies[k][0], from = copies[k][1], end = copies[k][1] + copies[k][2];
    for (size_t b = from; b + 3 <= end; b++) {
      if ((unsigned char)subject->u8[b] != 0xef) continue;
      uint16_t unit = subject->u16[subject->u16_at_byte[b]];
      if (unit < 0xd800 || unit > 0xdfff) continue;
      size_t at = out + (b - from);
      dj_units_add_utf8(u, bytes + decoded, at - decoded);
      dj_units_add_unit(u, unit);
      decoded = at + 3;
      b += 2;
    }
  }
  dj_units_add_utf8(u, bytes + decoded, n - decoded);
}

#endif
