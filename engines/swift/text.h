// The Unicode side of the engine: reading UTF-8, Characters (extended grapheme clusters, UAX #29),
// default word boundaries (UAX #29), canonical equivalence and case folding. The character data
// is ICU's: its compiled-in property tries and, for Extended_Pictographic and character names,
// the small data package embedded in the module.
#pragma once

#include <cstdint>
#include <vector>

#include "utf8-append.h"

namespace swiftstar {

// A UTF-8 text; positions are byte offsets. The text is well-formed UTF-8 (the page writes it).
struct Text {
  const uint8_t *bytes;
  int32_t length;

  // The scalar at `at` (< length); `next` gets the position after it.
  uint32_t scalarAt(int32_t at, int32_t *next) const;
  // The start of the scalar before `at` (> 0).
  int32_t previousScalar(int32_t at) const;
  // The end of the Character that starts at `at` (< length), `at` being a Character boundary.
  int32_t characterEnd(int32_t at) const;
  // Whether `at` is a Character boundary.
  bool isCharacterBoundary(int32_t at) const;
  // The start of the Character that ends at `at` (> 0, a Character boundary).
  int32_t previousCharacter(int32_t at) const;
  // Whether `at` is a word boundary by UAX #29's default rules.
  bool isWordBoundary(int32_t at) const;
};

// Called once before anything else: hands ICU its data.
void startUnicode();

bool isExtendedPictographic(uint32_t c);
// Unicode's simple case folding.
uint32_t foldCase(uint32_t c);
// The scalars of `scalars` in Normalization Form C.
std::vector<uint32_t> nfc(const std::vector<uint32_t> &scalars);
// The scalars of [from, to) of `text` in Normalization Form C, each case-folded when `fold`.
void characterKey(const Text &text, int32_t from, int32_t to, bool fold, std::vector<uint32_t> &out);
// Splits scalars into Characters.
std::vector<std::vector<uint32_t>> splitCharacters(const std::vector<uint32_t> &scalars);

bool isNewline(uint32_t c);
bool isWordScalar(uint32_t c);
bool isDigitScalar(uint32_t c);
bool isSpaceScalar(uint32_t c);
bool isHorizontalSpace(uint32_t c);

using glimmet::appendUtf8;

}  // namespace swiftstar
