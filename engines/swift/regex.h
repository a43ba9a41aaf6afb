// The engine's program: a pattern is parsed (parse.cc) straight into a flat list of instructions
// that the backtracking machine (machine.cc) runs with an explicit choice stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text.h"

namespace swiftstar {

// The options in force at a point of the pattern; every instruction carries the ones it needs.
struct Options {
  bool ignoreCase = false;
  bool multiline = false;
  bool dotAll = false;
  bool extended = false;
  bool noAutoCapture = false;
  bool reluctant = false;   // unmarked quantifiers are lazy
  bool scalars = false;     // Unicode scalars instead of Characters
  bool simpleWords = false; // \b between \w and \W
  bool asciiDigit = false, asciiSpace = false, asciiWord = false, asciiPosix = false;
};

// One test of a single scalar: a built-in class, a property, a range or a set made of others.
struct ScalarSet {
  enum Kind { Range, Digit, Word, Space, HSpace, VSpace, Newline, Category, Script, ScriptExt, Binary, IntValue, Any, Ascii, Assigned, Union, Intersection, Subtraction, SymmetricDifference } kind;
  uint32_t low = 0, high = 0;  // Range; Category: the mask; Script/Binary/IntValue: the enum(s)
  int32_t property = 0, value = 0;
  bool negated = false;
  bool ascii = false;  // only ASCII scalars can match
  std::vector<std::unique_ptr<ScalarSet>> parts;
  // Multi-scalar Characters a custom class lists, in Normalization Form C.
  std::vector<std::vector<uint32_t>> characters;
  bool fromCustom = false;
  bool caseless = false;  // under i: holds a scalar when it holds one of its case variants


  // Whether `c` is in the set, its own negation and case closure left out.
  bool contains(uint32_t c) const;
  // Each set is closed over case before it is negated, at every level of a custom class.
  bool test(uint32_t c) const;
  // The test of a Character of several scalars by its first one: an ASCII-only set holds none of
  // them but CR LF.
  bool testCharacter(uint32_t first, bool asciiCharacter) const;
};

// A compiled class: its test with case folding, an ASCII bitmap for speed, and its Characters.
struct ClassTest {
  std::unique_ptr<ScalarSet> set;
  bool ignoreCase = false;
  bool custom = false;  // a custom class [...]: Characters of several scalars match by their members
  uint64_t asciiBits[2] = {0, 0};

  void prepare();
  bool scalar(uint32_t c) const;
  bool matchesCharacter(const std::vector<uint32_t> &key, uint32_t first) const;
};

enum Op : uint8_t {
  MATCH,
  CHAR,        // a: scalar (folded under i); b: 1 = ignore case
  LITERAL,     // a Character, compared by canonical equivalence: a = literal index
  ANY,         // a: dot-all; b: 1 = Characters
  CLASS,       // a: class index; b: 1 = Characters
  GRAPHEME,    // \X: one Character
  SCALAR,      // \O: one scalar
  NEWLINE_SEQUENCE,  // \R; b: 1 = Characters; c: 1 = ASCII line breaks only
  ASSERT,      // a: the assertion
  SAVE,        // a: slot
  SPLIT,       // go to a, try b on failure
  JUMP,        // a
  BACKREF,     // a: group; b: 1 = ignore case; c: 1 = Characters
  LOOP_START,  // a: counter
  LOOP,        // a: counter, b: body, c: exit, min/max/greedy
  REPEAT,      // one single-item instruction repeated: a: the item, c: exit, min/max/greedy
  ATOMIC_START,
  ATOMIC_END,
  LOOK_START,  // a: the end (after LOOK_END); b: 1 = negative; c: 1 = behind; max: widest body or -1
  LOOK_END,
  FAIL,
};

enum Assertion : int32_t {
  START_OF_TEXT, END_OF_TEXT, END_BEFORE_NEWLINE, LINE_START, LINE_END, WORD_BOUNDARY, NOT_WORD_BOUNDARY,
  SIMPLE_WORD_BOUNDARY, NOT_SIMPLE_WORD_BOUNDARY, CHARACTER_BOUNDARY, NOT_CHARACTER_BOUNDARY, SEARCH_START,
};

struct Instruction {
  Op op;
  uint8_t greedy = 1;
  uint8_t b8 = 0;
  int32_t a = 0, b = 0, c = 0;
  int32_t min = 0, max = -1;
};

struct Program {
  std::vector<Instruction> code;
  std::vector<std::vector<uint32_t>> literals;  // LITERAL's Characters: NFC, folded under i
  std::vector<ClassTest> classes;
  std::vector<std::string> names;               // per slot pair; "" for the match and unnamed groups
  int32_t counters = 0;
  bool characters = true;                       // the top level's semantic level, for the search
  bool anchoredStart = false;                   // starts with \A: tried at the search start only
  // The bytes a match can start with (a lead byte of its first scalar); all true when unknown.
  bool firstBytes[256];
};

// Parses and compiles `pattern` under `options`; on failure answers false with `error` set.
bool compilePattern(const std::string &pattern, const Options &options, Program &program, std::string &error);

// The machine's answer for one search.
enum class Found { Yes, No, GaveUp };

class Machine {
 public:
  Machine(const Program &program, const Text &text);
  // Looks for a match starting at `from` or later; fills `slots` (2 per group, -1 when unset).
  Found search(int32_t from, std::vector<int32_t> &slots);
  int64_t steps = 0;

 private:
  struct Frame {
    int32_t kind, pc, pos, x, y;
  };
  Found matchAt(int32_t start, std::vector<int32_t> &slots);
  int32_t nextCandidate(int32_t start) const;
  int32_t stepItem(const Instruction &item, int32_t pos);
  int32_t backStep(bool characters, int32_t pos) const;
  bool assertion(int32_t kind, int32_t pos) const;
  bool isLineStart(int32_t pos) const;
  bool isLineEnd(int32_t pos) const;
  int32_t backref(const Instruction &in, int32_t pos, const std::vector<int32_t> &slots);
  void cut(size_t mark);
  const Program &program;
  const Text &text;
  int32_t searchStart = 0;
  std::vector<Frame> stack;
  std::vector<size_t> marks;
  std::vector<int32_t> counts, iterationStarts, positions;
  std::vector<uint32_t> key, otherKey;
};

constexpr int64_t stepBudget = 50000000;

}  // namespace swiftstar
