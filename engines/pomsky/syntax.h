// Pomsky*'s syntax tree and its parser: Glimmet's own reading of the Pomsky language (0.12).
// The parser reads UTF-8 bytes once, left to right, and answers a tree whose every node carries
// its byte span, or the first syntax error with its span. A byte sequence that is not UTF-8 reads
// as U+FFFD, one byte at a time.

#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "utf8-append.h"

namespace pomsky {

struct Span {
  uint32_t start = 0;
  uint32_t end = 0;
};

struct Diagnostic {
  bool error = true;
  std::string message;
  std::string help;  // empty when there is none
  Span span;
};

enum class Shorthand { Word, Digit, Space, HorizSpace, VertSpace };

// A Unicode property: what it is and its canonical name.
enum class PropertyKind { Category, Script, ScriptExtensions, Boolean, Block };

struct Property {
  PropertyKind kind = PropertyKind::Category;
  uint16_t index = 0;  // in the generated table of its kind (unicode_names.h)
  std::string name;    // canonical: short category name, long script, boolean or block name
};

// One item of a character set.
struct SetItem {
  enum Kind { Char, Range, Short, Prop } kind = Char;
  char32_t first = 0;
  char32_t last = 0;
  Shorthand shorthand = Shorthand::Word;
  Property property;
  bool negated = false;
  Span span;
};

enum class Kind {
  Literal,       // text: the code points
  Set,           // items, negated
  Group,         // kids[0]; capture, name, atomic
  Alternation,   // kids
  Intersection,  // kids
  Sequence,      // kids
  Repetition,    // kids[0]; min, max (-1: none), mode
  Boundary,      // boundary
  Lookaround,    // kids[0]; behind, negated
  Reference,     // name, or number with relative
  Range,         // low, high, base
  Variable,      // name
  Dot,
  AnyCodePoint,
  Grapheme,
  Recursion,
  Regex,         // raw (UTF-8), parenthesized
  Negation,      // kids[0]
  Let,           // name, kids[0] value, kids[1] body
  Mode,          // lazy or unicode set on or off for kids[0]
};

enum class BoundaryKind { Start, End, Word, NotWord, WordStart, WordEnd };
enum class RepeatMode { Default, Greedy, Lazy };

struct Node {
  Kind kind = Kind::Sequence;
  Span span;
  std::vector<Node *> kids;
  std::u32string text;
  std::string name;
  std::string raw;
  std::vector<SetItem> items;
  bool negated = false;
  // Group
  bool capture = false;
  bool atomic = false;
  bool parenthesized = false;
  // Repetition
  uint32_t min = 0;
  int64_t max = -1;
  RepeatMode mode = RepeatMode::Default;
  // Boundary, Lookaround
  BoundaryKind boundary = BoundaryKind::Start;
  bool behind = false;
  // Reference
  int32_t number = 0;
  bool relative = false;
  // Range
  std::string low;
  std::string high;
  uint32_t base = 10;
  // Mode
  bool lazyMode = false;  // true: the lazy mode, false: the unicode mode
  bool on = false;
};

// Owns every node of one compile.
class Arena {
 public:
  Node *make(Kind kind, Span span) {
    nodes_.emplace_back();
    Node *node = &nodes_.back();
    node->kind = kind;
    node->span = span;
    return node;
  }

 private:
  std::deque<Node> nodes_;
};

// Parses `length` bytes; answers the root, or nullptr with the error in `error`.
Node *parse(const unsigned char *bytes, size_t length, Arena &arena, Diagnostic &error, std::vector<Diagnostic> &warnings);

// Looks a property name up as written inside a set, with an optional prefix (`gc:`, `sc:`,
// `scx:`, `blk:`); false when it names nothing, with what is wrong in `problem`.
bool lookupProperty(const std::string &written, Property &out, std::string &problem);

// A block's name in Blocks.txt ("Greek and Coptic") and its first code point (0xFFFFFFFF: none).
const char *blockUcdName(uint16_t index);
uint32_t blockFirst(uint16_t index);

// The Unicode version that brought a script or a block, as major * 10 + minor (140: 14.0).
unsigned scriptAge(uint16_t index);
unsigned blockAge(uint16_t index);

using glimmet::appendUtf8;

// A number in decimal digits (without the C library's formatting, which would pull in its I/O).
std::string decimal(uint64_t value);

}  // namespace pomsky
