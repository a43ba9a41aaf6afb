/*
 * Decodes UTF-8 in place and decides where Characters and words begin and end, asking ICU for the
 * properties of each scalar. The two Character searches share one pairwise rule, joined():
 * characterEnd() runs forward and carries its state along, while isCharacterBoundary() starts in
 * the middle of a text and rebuilds that state by walking back. Word boundaries use a separate
 * rule list that looks up to two significant scalars to either side. The remaining functions work
 * on decoded scalars: folding, normalization, comparison keys and character classes.
 * startUnicode() has to run before the property lookups and normalization.
 */
#include "text.h"

#include "unicode/uchar.h"
#include "unicode/udata.h"
#include "unicode/unorm2.h"
#include "unicode/utf16.h"

// The data package the recipe embeds (Extended_Pictographic and character names).
extern "C" const unsigned char swift_unicode_data[];

namespace swiftstar {

void startUnicode() {
  UErrorCode status = U_ZERO_ERROR;
  // Makes ICU look for data only in packages, never in single files.
  udata_setFileAccess(UDATA_ONLY_PACKAGES, &status);
  // An ICU call does nothing when it is handed a failed status, so the status is reset to let the
  // next call run.
  status = U_ZERO_ERROR;
  udata_setCommonData(swift_unicode_data, &status);
}

// The lead byte alone chooses the length, and continuation bytes are neither checked nor
// bounds-tested, so `at` must be the start of a complete scalar. E2 82 AC gives 0x2000 | 0x80 |
// 0x2c = U+20AC, with `next` three bytes on.
uint32_t Text::scalarAt(int32_t at, int32_t *next) const {
  uint32_t b = bytes[at];
  if (b < 0x80) {
    *next = at + 1;
    return b;
  }
  if (b < 0xe0) {
    *next = at + 2;
    return ((b & 0x1f) << 6) | (bytes[at + 1] & 0x3f);
  }
  if (b < 0xf0) {
    *next = at + 3;
    return ((b & 0x0f) << 12) | ((bytes[at + 1] & 0x3f) << 6) | (bytes[at + 2] & 0x3f);
  }
  *next = at + 4;
  return ((b & 0x07) << 18) | ((bytes[at + 1] & 0x3f) << 12) | ((bytes[at + 2] & 0x3f) << 6) | (bytes[at + 3] & 0x3f);
}

int32_t Text::previousScalar(int32_t at) const {
  // Steps back at least once, then over continuation bytes (10xxxxxx); `at` must be above 0, since
  // the first step is not tested.
  do at--;
  while (at > 0 && (bytes[at] & 0xc0) == 0x80);
  return at;
}

bool isExtendedPictographic(uint32_t c) {
  // U+00A9 is the lowest scalar with this property, so anything below it skips the lookup.
  return c >= 0xa9 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

static int graphemeBreak(uint32_t c) {
  return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// Whether UAX #29 keeps `before` and `after` in one Character. `oddRegional`: an odd number of
// regional indicators ends at `before`; `emojiJoin`: `before` is a ZWJ after Extended_Pictographic
// Extend* and `after` is Extended_Pictographic.
static bool joined(int before, int after, bool oddRegional, bool emojiJoin) {
  // Must precede the two control rules below, which would otherwise split CR LF.
  if (before == U_GCB_CR && after == U_GCB_LF) return true;
  if (before == U_GCB_CONTROL || before == U_GCB_CR || before == U_GCB_LF) return false;
  if (after == U_GCB_CONTROL || after == U_GCB_CR || after == U_GCB_LF) return false;
  // The next three tests keep a Hangul syllable whole: leading consonants, then vowels, then
  // trailing consonants.
  if (before == U_GCB_L && (after == U_GCB_L || after == U_GCB_V || after == U_GCB_LV || after == U_GCB_LVT)) return true;
  if ((before == U_GCB_LV || before == U_GCB_V) && (after == U_GCB_V || after == U_GCB_T)) return true;
  if ((before == U_GCB_LVT || before == U_GCB_T) && after == U_GCB_T) return true;
  if (after == U_GCB_EXTEND || after == U_GCB_ZWJ || after == U_GCB_SPACING_MARK) return true;
  if (before == U_GCB_PREPEND) return true;
  if (emojiJoin) return true;
  // Regional indicators pair up from the left, so only the second of a pair joins.
  if (before == U_GCB_REGIONAL_INDICATOR && after == U_GCB_REGIONAL_INDICATOR && oddRegional) return true;
  return false;
}

int32_t Text::characterEnd(int32_t at) const {
  int32_t p;
  uint32_t c = scalarAt(at, &p);
  // Below U+0300 every scalar stands alone except CR before LF.
  if (p >= length) return p;
  // The byte 0xcc leads U+0300, so a smaller byte at `p` means the next scalar lies below the
  // combining marks and no property lookup is needed.
  if (c < 0x80 && bytes[p] < 0xcc) return (c == '\r' && bytes[p] == '\n') ? p + 1 : p;
  int g = graphemeBreak(c);
  int regional = g == U_GCB_REGIONAL_INDICATOR ? 1 : 0;
  int emoji = isExtendedPictographic(c) ? 1 : 0;  // 1: pictograph Extend*, 2: then a ZWJ
  while (p < length) {
    int32_t q;
    uint32_t d = scalarAt(p, &q);
    int h = graphemeBreak(d);
    bool pict = isExtendedPictographic(d);
    // The state still describes the text up to `p` here; it takes in `d` only after the join is
    // accepted. For pictograph, ZWJ, pictograph, `emoji` goes 1, 2, then back to 1, so longer
    // chains keep joining.
    if (!joined(g, h, regional % 2 == 1, emoji == 2 && pict)) break;
    regional = h == U_GCB_REGIONAL_INDICATOR ? regional + 1 : 0;
    if (pict) emoji = 1;
    else if (emoji == 1 && h == U_GCB_EXTEND) emoji = 1;
    else if (emoji == 1 && h == U_GCB_ZWJ) emoji = 2;
    else emoji = 0;
    g = h;
    p = q;
  }
  return p;
}

bool Text::isCharacterBoundary(int32_t at) const {
  if (at <= 0 || at >= length) return true;
  // A continuation byte lies inside a scalar.
  if ((bytes[at] & 0xc0) == 0x80) return false;
  int32_t before = previousScalar(at), ignored;
  uint32_t a = scalarAt(before, &ignored), b = scalarAt(at, &ignored);
  if (a < 0x300 && b < 0x300) return !(a == '\r' && b == '\n');
  int g = graphemeBreak(a), h = graphemeBreak(b);
  int regional = 0;
  // Counts the run of indicators ending just before `at`. Between the second and third of four the
  // count is 2, so a boundary falls there. The cap bounds the walk on long runs.
  for (int32_t p = at; p > 0 && regional < 1000;) {
    p = previousScalar(p);
    if (graphemeBreak(scalarAt(p, &ignored)) != U_GCB_REGIONAL_INDICATOR) break;
    regional++;
  }
  bool emojiJoin = false;
  if (g == U_GCB_ZWJ && isExtendedPictographic(b)) {
    // Starts from the ZWJ itself and walks back over Extend scalars until a pictograph or anything
    // else decides.
    int32_t p = before;
    while (p > 0) {
      p = previousScalar(p);
      uint32_t c = scalarAt(p, &ignored);
      if (isExtendedPictographic(c)) {
        emojiJoin = true;
        break;
      }
      if (graphemeBreak(c) != U_GCB_EXTEND) break;
    }
  }
  return !joined(g, h, regional % 2 == 1, emojiJoin);
}

// Steps back by scalars, testing each start, until a boundary or offset 0 is reached.
int32_t Text::previousCharacter(int32_t at) const {
  int32_t p = previousScalar(at);
  while (p > 0 && !isCharacterBoundary(p)) p = previousScalar(p);
  return p;
}

static int wordBreak(uint32_t c) { return u_getIntPropertyValue(c, UCHAR_WORD_BREAK); }
static bool ignorable(int w) { return w == U_WB_EXTEND || w == U_WB_FORMAT || w == U_WB_ZWJ; }
static bool letter(int w) { return w == U_WB_ALETTER || w == U_WB_HEBREW_LETTER; }
// MidNumLet and the single quote count as both midLetter and midNumber, so they can join letters
// as well as digits.
static bool midLetter(int w) { return w == U_WB_MIDLETTER || w == U_WB_MIDNUMLET || w == U_WB_SINGLE_QUOTE; }
static bool midNumber(int w) { return w == U_WB_MIDNUM || w == U_WB_MIDNUMLET || w == U_WB_SINGLE_QUOTE; }
static bool lineBreak(int w) { return w == U_WB_NEWLINE || w == U_WB_CR || w == U_WB_LF; }

bool Text::isWordBoundary(int32_t at) const {
  // An empty text has no word boundary, not even at 0.
  if (length == 0) return false;
  if (at <= 0 || at >= length) return true;
  int32_t ignored;
  int32_t before = previousScalar(at);
  uint32_t a = scalarAt(before, &ignored), b = scalarAt(at, &ignored);
  int wa = wordBreak(a), wb = wordBreak(b);
  // The tests down to the ignorable one look at the directly adjacent scalars, before ignorable
  // ones are skipped; CR LF must come before the line-break test.
  if (wa == U_WB_CR && wb == U_WB_LF) return false;
  if (lineBreak(wa) || lineBreak(wb)) return true;
  if (wa == U_WB_ZWJ && isExtendedPictographic(b)) return false;
  if (wa == U_WB_WSEGSPACE && wb == U_WB_WSEGSPACE) return false;
  if (ignorable(wb)) return false;
  // The left side as rule WB4 sees it: ignorable scalars belong to the one before them.
  auto skipBack = [&](int32_t p, int32_t *start) {
    // Gives the class of the nearest scalar that isn't ignorable and its start, or -1 for both
    // when there is none; -1 matches no class below.
    while (p > 0) {
      p = previousScalar(p);
      int w = wordBreak(scalarAt(p, &ignored));
      if (!ignorable(w)) {
        *start = p;
        return w;
      }
    }
    *start = -1;
    return -1;
  };
  auto skipForward = [&](int32_t p) {
    while (p < length) {
      int32_t q;
      int w = wordBreak(scalarAt(p, &q));
      if (!ignorable(w)) return w;
      p = q;
    }
    return -1;
  };
  int32_t leftStart;
  int left = skipBack(at, &leftStart);
  if (left == -1) return true;
  // Ignorable scalars after a line break don't attach to it, so the break still separates.
  if (lineBreak(left) && left != wa) return true;
  int32_t left2Start;
  int left2 = leftStart > 0 ? skipBack(leftStart, &left2Start) : -1;
  int32_t afterRight;
  scalarAt(at, &afterRight);
  int right = wb, right2 = skipForward(afterRight);
  if (letter(left) && letter(right)) return false;
  // In "can't" this rule holds the quote to the "n", looking ahead to "t"; the next one holds "t"
  // to the quote, looking back to "n".
  if (letter(left) && midLetter(right) && letter(right2)) return false;
  if (letter(left2) && midLetter(left) && letter(right)) return false;
  if (left == U_WB_HEBREW_LETTER && right == U_WB_SINGLE_QUOTE) return false;
  if (left == U_WB_HEBREW_LETTER && right == U_WB_DOUBLE_QUOTE && right2 == U_WB_HEBREW_LETTER) return false;
  if (left2 == U_WB_HEBREW_LETTER && left == U_WB_DOUBLE_QUOTE && right == U_WB_HEBREW_LETTER) return false;
  if (left == U_WB_NUMERIC && right == U_WB_NUMERIC) return false;
  if (letter(left) && right == U_WB_NUMERIC) return false;
  if (left == U_WB_NUMERIC && letter(right)) return false;
  if (left2 == U_WB_NUMERIC && midNumber(left) && right == U_WB_NUMERIC) return false;
  if (left == U_WB_NUMERIC && midNumber(right) && right2 == U_WB_NUMERIC) return false;
  if (left == U_WB_KATAKANA && right == U_WB_KATAKANA) return false;
  if ((letter(left) || left == U_WB_NUMERIC || left == U_WB_KATAKANA || left == U_WB_EXTENDNUMLET) && right == U_WB_EXTENDNUMLET)
    return false;
  if (left == U_WB_EXTENDNUMLET && (letter(right) || right == U_WB_NUMERIC || right == U_WB_KATAKANA)) return false;
  if (left == U_WB_REGIONAL_INDICATOR && right == U_WB_REGIONAL_INDICATOR) {
    int regional = 0;
    for (int32_t p = at; p > 0 && regional < 1000;) {
      p = previousScalar(p);
      int w = wordBreak(scalarAt(p, &ignored));
      // Ignorable scalars don't interrupt a run of indicators. An odd count means `at` splits a
      // pair.
      if (ignorable(w)) continue;
      if (w != U_WB_REGIONAL_INDICATOR) break;
      regional++;
    }
    return regional % 2 == 0;
  }
  return true;
}

// Maps one scalar to one scalar, so folding never changes the length of a sequence.
uint32_t foldCase(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

std::vector<uint32_t> nfc(const std::vector<uint32_t> &scalars) {
  bool simple = true;
  // Scalars below U+0300 are already in NFC, so such input is returned unchanged.
  for (uint32_t c : scalars) simple = simple && c < 0x300;
  if (simple) return scalars;
  std::vector<UChar> units;
  for (uint32_t c : scalars) {
    if (c <= 0xffff) units.push_back(static_cast<UChar>(c));
    else {
      // ICU works on UTF-16, so U+1F600 goes in as D83D DE00.
      units.push_back(U16_LEAD(c));
      units.push_back(U16_TRAIL(c));
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2 *normalizer = unorm2_getNFCInstance(&status);
  // NFC grows UTF-16 text at most threefold, so the result fits without a sizing call.
  std::vector<UChar> result(units.size() * 3 + 8);
  int32_t length = unorm2_normalize(normalizer, units.data(), static_cast<int32_t>(units.size()), result.data(),
                                    static_cast<int32_t>(result.size()), &status);
  // On failure the input comes back unnormalized.
  if (U_FAILURE(status)) return scalars;
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(result.data(), i, length, c);
    out.push_back(static_cast<uint32_t>(c));
  }
  return out;
}

// Equivalent spellings get equal keys: E, U+0301 composes to U+00C9, and folding makes it U+00E9.
// `out` is replaced, not appended to.
void characterKey(const Text &text, int32_t from, int32_t to, bool fold, std::vector<uint32_t> &out) {
  out.clear();
  while (from < to) out.push_back(text.scalarAt(from, &from));
  if (out.size() > 1 || (out.size() == 1 && out[0] >= 0x300)) out = nfc(out);
  if (fold) {
    for (uint32_t &c : out) c = foldCase(c);
    // Folding can leave a sequence that is no longer in NFC, so it is normalized again.
    if (out.size() > 1) out = nfc(out);
  }
}

std::vector<std::vector<uint32_t>> splitCharacters(const std::vector<uint32_t> &scalars) {
  std::vector<uint8_t> bytes;
  for (uint32_t c : scalars) appendUtf8(bytes, c);
  // `text` only points into `bytes`, which must stay unchanged while it is in use.
  Text text{bytes.data(), static_cast<int32_t>(bytes.size())};
  std::vector<std::vector<uint32_t>> out;
  for (int32_t at = 0; at < text.length;) {
    int32_t end = text.characterEnd(at);
    std::vector<uint32_t> character;
    while (at < end) character.push_back(text.scalarAt(at, &at));
    out.push_back(character);
  }
  return out;
}

bool isNewline(uint32_t c) {
  return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWordScalar(uint32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
  // Turns the general category into a single bit, so marks, decimal digits and connector
  // punctuation are tested together.
  uint32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool isDigitScalar(uint32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

bool isSpaceScalar(uint32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0d);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Tab is a control character, not a space separator, so it needs its own test; U+2028 and U+2029
// have other categories and stay out.
bool isHorizontalSpace(uint32_t c) { return c == '\t' || (c >= 0x80 ? u_charType(c) == U_SPACE_SEPARATOR : c == ' '); }

}  // namespace swiftstar
