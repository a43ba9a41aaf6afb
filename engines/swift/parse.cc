// Reads a pattern in the syntax of Swift's run-time regex construction into a tree, then emits
// the machine's instructions from the tree.

#include <cstdlib>
#include <cstring>

#include "regex.h"
#include "unicode/uchar.h"
#include "unicode/uscript.h"

namespace swiftstar {

namespace {

// A piece of the parsed pattern, built by Parser and read by Emitter. It keeps its own copy of the
// options in force where it was made, because a setting such as (?i) can change them halfway
// through a group and the emitter has no other record of that.
struct Node {
  enum Kind { Empty, Literal, Any, Class, Grapheme, Scalar, NewlineSeq, Assert, Group, Alternation, Concat, Repeat, Atomic, Look, Backref } kind;
  Options options;
  std::vector<uint32_t> scalars;  // Literal
  int32_t index = -1;             // Class: class index; Group: capture number or -1; Assert: kind; Backref: group
  // A max of -1 means no upper bound, so tests on it have to look at the sign before comparing it
  // with min.
  int32_t min = 0, max = -1;      // Repeat
  bool greedy = true, possessive = false, negative = false, behind = false;
  std::string name;               // Backref by name
  // Holds the positive n of \g{-n} and stays 0 for other references. The group number itself is
  // worked out during parsing and put in index; this field tells resolveBackrefs which check
  // applies.
  int32_t relative = 0;           // Backref: \g{-n}
  std::vector<std::unique_ptr<Node>> kids;
};

using NodePtr = std::unique_ptr<Node>;

NodePtr node(Node::Kind kind, const Options &options) {
  NodePtr n(new Node());
  n->kind = kind;
  n->options = options;
  return n;
}

std::unique_ptr<ScalarSet> makeSet(ScalarSet::Kind kind, bool negated = false) {
  std::unique_ptr<ScalarSet> set(new ScalarSet());
  set->kind = kind;
  set->negated = negated;
  return set;
}

std::string utf8(uint32_t c) {
  std::vector<uint8_t> bytes;
  appendUtf8(bytes, c);
  return std::string(bytes.begin(), bytes.end());
}

// Compares property names loosely: case, spaces, hyphens and underscores are ignored.
std::string loose(const std::string &name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Adding 32 turns an ASCII capital into its small letter, so "Script_Extensions" and "script
  // extensions" both become "scriptextensions". Bytes outside A to Z are kept as they are.
  return out;
}

// A recursive descent parser over the pattern's scalars: alternation calls concatenation, which
// calls atom and quantified, and a group calls alternation again. A null node alone does not mean
// failure, since a comment or a stray \E also gives none; the error string is what tells the two
// apart, so callers test it after each step that may fail.
class Parser {
 public:
  // Decodes the pattern once into scalars, with a parallel flag for each saying whether a
  // Character begins there. From then on the parser works by scalar index, not by byte offset.
  Parser(const std::string &pattern, Program &program) : program(program) {
    Text text{reinterpret_cast<const uint8_t *>(pattern.data()), static_cast<int32_t>(pattern.size())};
    for (int32_t at = 0; at < text.length;) {
      // The flag has to be read before the next line, because scalarAt moves `at` past the scalar
      // it returns.
      boundaries.push_back(text.isCharacterBoundary(at));
      src.push_back(text.scalarAt(at, &at));
    }
    // One flag more than there are scalars, so boundaries[i] may be read with i at the end of the
    // pattern and answers that a Character ends there.
    boundaries.push_back(true);
  }

  // Takes the options by value, so settings at the top level of the pattern change this copy and
  // not the caller's.
  NodePtr parse(Options options) {
    NodePtr root = alternation(options);
    if (!error.empty()) return nullptr;
    // concatenation stops only at the end, at '|' or at ')', and alternation consumes each '|'.
    // Input left over at this point therefore starts with a ')' that no group opened.
    if (i < src.size()) return fail("unbalanced ')'");
    // References wait until the whole pattern is read, because they may name or number a group
    // that opens further on, as in \2(a)(b).
    resolveBackrefs(root.get());
    if (!error.empty()) return nullptr;
    return root;
  }

  std::string error;
  int32_t groups = 0;
  // Runs parallel to the group numbers: names[k] belongs to group k and is empty for an unnamed
  // one. The entry at 0 is a filler that makes the numbering start at 1.
  std::vector<std::string> names{""};

 private:
  // Parsing already writes to the program: classNode stores each finished class there and the tree
  // keeps just its index.
  Program &program;
  std::vector<uint32_t> src;
  std::vector<bool> boundaries;
  size_t i = 0;
  // Set by the J option. It lives here and not in Options, so it is not put back when the group
  // that set it closes.
  bool allowDuplicates = false;

  // Keeps the first message and drops later ones, so the error nearest the cause survives while
  // callers unwind. It returns null so that a method giving a node can fail in one statement.
  NodePtr fail(const std::string &message) {
    if (error.empty()) error = message;
    return nullptr;
  }
  bool more() const { return i < src.size(); }
  // Answers 0 beyond the end, which lets callers look ahead freely. A zero scalar in the pattern
  // looks the same, so code that cares also asks more().
  uint32_t peek(size_t ahead = 0) const { return i + ahead < src.size() ? src[i + ahead] : 0; }
  bool eat(uint32_t c) {
    // The test of more() keeps eat(0) from succeeding at the end, where peek() gives 0 as well.
    if (peek() != c || !more()) return false;
    i++;
    return true;
  }
  // Takes the whole text or nothing: i moves after the last character has matched, so a failed try
  // leaves the position for the next alternative.
  bool eatText(const char *text) {
    size_t n = strlen(text);
    for (size_t k = 0; k < n; k++)
      if (i + k >= src.size() || src[i + k] != static_cast<uint8_t>(text[k])) return false;
    i += n;
    return true;
  }

  // Under (?x): whitespace and # comments between tokens are skipped.
  void skipExtended(const Options &options) {
    if (!options.extended) return;
    while (more()) {
      uint32_t c = peek();
      // The comment stops short of its newline, which the next round of the loop then skips as
      // white space.
      if (c == '#') {
        while (more() && !isNewline(peek())) i++;
      } else if (c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f) {
        i++;
      } else {
        break;
      }
    }
  }

  // Shares one Options object among all branches by reference, so in a(?i)b|c the setting made in
  // the first branch still holds for c. It ends with the group because finishGroup hands in a
  // copy.
  NodePtr alternation(Options &options) {
    std::vector<NodePtr> branches;
    branches.push_back(concatenation(options));
    while (error.empty() && eat('|')) branches.push_back(concatenation(options));
    if (!error.empty()) return nullptr;
    // A lone branch is returned as it is, so a pattern without '|' gets no Alternation node around
    // it.
    if (branches.size() == 1) return std::move(branches[0]);
    NodePtr alt = node(Node::Alternation, options);
    alt->kids = std::move(branches);
    return alt;
  }

  // Reads items up to '|', ')' or the end and leaves that character for the caller. An empty
  // branch, as in (a|), gives a Concat with no children, which emits nothing.
  NodePtr concatenation(Options &options) {
    NodePtr seq = node(Node::Concat, options);
    for (;;) {
      skipExtended(options);
      if (!more() || peek() == '|' || peek() == ')') break;
      // An option setting without a group, such as (?i), changes the options to the group's end.
      if (peek() == '(' && peek(1) == '?' && optionSettingAhead()) {
        i += 2;
        if (!readOptions(options, true)) return nullptr;
        continue;
      }
      NodePtr item = atom(options);
      if (!error.empty()) return nullptr;
      // No node and no error: a (?#...) comment or an \E without its \Q, neither of which adds
      // anything to the sequence.
      if (!item) continue;
      // Only \Q...\E comes back from atom as a bare Concat. For \Qab\E+ the a joins the sequence
      // at once and b alone goes on to quantified, giving a then b+.
      if (item->kind == Node::Concat) {
        // A quoted sequence: a quantifier after it repeats its last character alone.
        if (item->kids.empty()) continue;
        NodePtr lastChar = std::move(item->kids.back());
        item->kids.pop_back();
        for (auto &kid : item->kids) seq->kids.push_back(std::move(kid));
        item = std::move(lastChar);
      }
      item = quantified(std::move(item), options);
      if (!error.empty()) return nullptr;
      seq->kids.push_back(std::move(item));
    }
    return seq;
  }

  // Decides without moving i whether the text after "(?" is option letters followed by ')'. An
  // empty list counts too, so (?) is a setting that changes nothing.
  bool optionSettingAhead() const {
    size_t k = i + 2;
    if (k < src.size() && src[k] == '^') k++;
    while (k < src.size() && strchr("imnsxUwDPSWXuJ-", static_cast<int>(src[k])) && src[k] != 0) k++;
    return k < src.size() && src[k] == ')';
  }

  // Reads option letters after "(?" up to ')' (a setting) or ':' (a group); answers false on error.
  bool readOptions(Options &options, bool setting) {
    // A leading ^ puts the options back to their defaults before the letters apply, apart from
    // simpleWords, which is carried over. In (?^i) ignoreCase is thus the one switched on
    // afterwards.
    if (eat('^')) {
      Options reset;
      reset.simpleWords = options.simpleWords;
      options = reset;
    }
    // The minus turns off every letter after it, not just the next one: (?i-ms) sets i and clears
    // m and s.
    bool on = true;
    while (more() && peek() != ')' && peek() != ':') {
      uint32_t c = src[i++];
      switch (c) {
        case '-': on = false; break;
        case 'i': options.ignoreCase = on; break;
        case 'm': options.multiline = on; break;
        case 'n': options.noAutoCapture = on; break;
        case 's': options.dotAll = on; break;
        case 'x': options.extended = on; break;
        case 'U': options.reluctant = on; break;
        // `w` asks for Unicode's word boundaries, `-w` for simple ones.
        case 'w': options.simpleWords = !on; break;
        case 'D': options.asciiDigit = on; break;
        case 'S': options.asciiSpace = on; break;
        case 'W': options.asciiWord = on; break;
        case 'P': options.asciiPosix = on; break;
        case 'X': options.scalars = false; break;
        case 'u': options.scalars = true; break;
        case 'J': allowDuplicates = on; break;
        default: fail("unknown option '" + utf8(c) + "'"); return false;
      }
    }
    // A setting has to end in ')' and a group in ':'. The character is consumed here, so a group's
    // body starts right after it.
    if (setting ? !eat(')') : !eat(':')) {
      fail("expected ')'");
      return false;
    }
    return true;
  }

  // Wraps the item in a Repeat if a quantifier follows, then goes round once more to refuse a
  // second one: a** fails, while the marks in a*? and a*+ belong to the first quantifier and are
  // taken with it.
  NodePtr quantified(NodePtr item, const Options &options) {
    for (bool first = true;; first = false) {
      // Under x a quantifier may stand apart from its operand, so "a +" repeats the a.
      skipExtended(options);
      int32_t min, max;
      size_t start = i;
      uint32_t c = peek();
      if (!more()) return item;
      if (c == '*') min = 0, max = -1, i++;
      else if (c == '+') min = 1, max = -1, i++;
      else if (c == '?') min = 0, max = 1, i++;
      else if (c == '{' && readRange(min, max)) {
      } else return item;
      if (!first) return fail("quantifier '" + std::string(1, static_cast<char>(src[start])) + "' must follow an operand");
      // A max of -1 is no bound and passes; {3,2} is refused.
      if (max >= 0 && max < min) return fail("range lower bound is greater than its upper bound");
      NodePtr repeat = node(Node::Repeat, options);
      repeat->min = min;
      repeat->max = max;
      // Reluctant by default (U) swaps the two: an unmarked quantifier is lazy, one marked ? greedy.
      repeat->greedy = !options.reluctant;
      if (eat('?')) {
        repeat->greedy = options.reluctant;
      } else if (eat('+')) {
        // A possessive repeat takes as much as it can whatever U says. The emitter adds the atomic
        // instructions that keep it from giving anything back.
        repeat->possessive = true;
        repeat->greedy = true;
      }
      repeat->kids.push_back(std::move(item));
      item = std::move(repeat);
    }
  }

  // Leaves value untouched when there is no digit, so callers that carry on must set it
  // themselves.
  bool number(int32_t &value) {
    if (!more() || peek() < '0' || peek() > '9') return false;
    int64_t v = 0;
    while (more() && peek() >= '0' && peek() <= '9') {
      v = v * 10 + (src[i++] - '0');
      // Holds the value at one thousand million, which fits an int32_t, while the remaining digits
      // are still consumed. Without the cap a long run of digits would overflow.
      if (v > 1000000000) v = 1000000000;
    }
    value = static_cast<int32_t>(v);
    return true;
  }

  void skipRangeSpace() {
    while (more() && (peek() == ' ' || peek() == '\t')) i++;
  }

  // {n}, {n,}, {n,m} or {,m}, with spaces or tabs around the numbers and the comma; anything else
  // leaves '{' as a character.
  bool readRange(int32_t &min, int32_t &max) {
    size_t start = i++;
    skipRangeSpace();
    bool low = number(min);
    if (!low) min = 0;
    skipRangeSpace();
    if (eat('}')) {
      if (!low) {
        i = start;
        return false;
      }
      // {3} means exactly three, so both bounds are 3. An empty {} has no number and was turned
      // away just above.
      max = min;
      return true;
    }
    if (!eat(',')) {
      i = start;
      return false;
    }
    skipRangeSpace();
    bool high = number(max);
    if (!high) max = -1;
    skipRangeSpace();
    // At least one side needs a number: {2,} gives 2 and -1, {,5} gives 0 and 5, and {,} stays
    // plain text.
    if (!eat('}') || (!low && !high)) {
      i = start;
      return false;
    }
    return true;
  }

  NodePtr literal(uint32_t c, const Options &options) {
    NodePtr n = node(Node::Literal, options);
    n->scalars.push_back(c);
    return n;
  }

  // Consumes the first scalar before choosing, so the methods it calls start just after it. The
  // caller must make sure that there is one.
  NodePtr atom(Options &options) {
    uint32_t c = src[i++];
    switch (c) {
      case '(': return group(options);
      case '[': return customClass(options);
      case '.': return node(Node::Any, options);
      // The meaning of ^ and $ is fixed here from the options at this point, so a later change of
      // m does not affect them.
      case '^': return assertion(options.multiline ? LINE_START : START_OF_TEXT, options);
      case '$': return assertion(options.multiline ? LINE_END : END_BEFORE_NEWLINE, options);
      case '\\': return escape(options);
      case '*': case '+': case '?':
        return fail("quantifier '" + std::string(1, static_cast<char>(c)) + "' must follow an operand");
      case ')': return fail("unbalanced ')'");
      default: break;
    }
    if (c == '{') {
      int32_t min, max;
      // Steps back because readRange wants to start on the brace. If it finds no range it leaves i
      // there, and the step forward below passes the brace again so that it becomes a literal.
      i--;
      if (readRange(min, max)) return fail("quantifier '{' must follow an operand");
      i++;
    }
    // A literal takes the whole Character it begins in the pattern (a base with its marks).
    NodePtr n = literal(c, options);
    // An e followed by a combining accent becomes one Literal of two scalars, so a quantifier
    // after it repeats both. By scalars the accent stays an atom of its own.
    if (!options.scalars)
      while (more() && !boundaries[i]) n->scalars.push_back(src[i++]);
    return n;
  }

  NodePtr assertion(int32_t kind, const Options &options) {
    NodePtr n = node(Node::Assert, options);
    n->index = kind;
    return n;
  }

  // Appends to name and consumes the closing character as well. Names are ASCII letters, digits
  // and underscores, which is why the cast to char loses nothing.
  bool readName(std::string &name, uint32_t close) {
    size_t start = i;
    while (more() && peek() != close) {
      uint32_t c = src[i++];
      // The position test refuses a digit in first place: i has already moved on, so i - 1 is
      // where this character stood.
      bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i - 1 > start && c >= '0' && c <= '9');
      if (!ok) {
        fail("invalid character in group name");
        return false;
      }
      name += static_cast<char>(c);
    }
    if (!eat(close)) {
      fail("expected '" + std::string(1, static_cast<char>(close)) + "'");
      return false;
    }
    if (name.empty()) {
      fail("expected group name");
      return false;
    }
    return true;
  }

  // Takes the options by value: settings made inside the group act on this copy and lapse at its
  // ')'.
  NodePtr finishGroup(NodePtr group, Options inner) {
    group->kids.push_back(alternation(inner));
    if (!error.empty()) return nullptr;
    if (!eat(')')) return fail("expected ')'");
    return group;
  }

  NodePtr capture(const Options &options, const std::string &name) {
    // Unnamed groups skip the search, since they all share the empty name.
    if (!name.empty() && !allowDuplicates)
      for (const std::string &other : names)
        if (other == name) return fail("group named '" + name + "' already exists");
    NodePtr n = node(Node::Group, options);
    // The number is taken before the body is parsed, so groups count by their opening parentheses:
    // in (a(b)) the outer one is 1 and the inner one 2. The name must be added in the same step to
    // keep names in line with groups.
    n->index = ++groups;
    names.push_back(name);
    return finishGroup(std::move(n), options);
  }

  NodePtr look(const Options &options, bool negative, bool behind) {
    NodePtr n = node(Node::Look, options);
    n->negative = negative;
    n->behind = behind;
    return finishGroup(std::move(n), options);
  }

  NodePtr group(Options &options) {
    // Called with the '(' already consumed. The forms below are tried from the most specific on:
    // "<=" and "<!" must come before the plain '<' of a named group, or a lookbehind would be read
    // as a name.
    if (eatText("*")) {
      static const struct {
        const char *name;
        int kind;  // 0 atomic, 1 pla, 2 nla, 3 plb, 4 nlb
      } verbs[] = {{"atomic:", 0}, {"pla:", 1}, {"positive_lookahead:", 1}, {"nla:", 2}, {"negative_lookahead:", 2},
                   {"plb:", 3}, {"positive_lookbehind:", 3}, {"nlb:", 4}, {"negative_lookbehind:", 4}};
      for (const auto &verb : verbs) {
        if (!eatText(verb.name)) continue;
        if (verb.kind == 0) return finishGroup(node(Node::Atomic, options), options);
        return look(options, verb.kind == 2 || verb.kind == 4, verb.kind >= 3);
      }
      return fail("unknown group kind '(*'");
    }
    if (!eat('?')) {
      // Under n a plain ( ) only groups and takes no number; a named group still captures.
      if (options.noAutoCapture) return finishGroup(node(Node::Group, options), options);
      return capture(options, "");
    }
    if (eat(':')) return finishGroup(node(Node::Group, options), options);
    if (eat('=')) return look(options, false, false);
    if (eat('!')) return look(options, true, false);
    if (eatText("<=")) return look(options, false, true);
    if (eatText("<!")) return look(options, true, true);
    if (eat('>')) return finishGroup(node(Node::Atomic, options), options);
    if (eat('#')) {
      while (more() && peek() != ')') i++;
      if (!eat(')')) return fail("expected ')'");
      // A comment gives no node and sets no error, which concatenation takes as nothing to add.
      return nullptr;
    }
    std::string name;
    if (eat('<') || eatText("P<")) {
      if (!readName(name, '>')) return nullptr;
      return capture(options, name);
    }
    if (eat('\'')) {
      if (!readName(name, '\'')) return nullptr;
      return capture(options, name);
    }
    // (?P=name) is a reference and not a group, so readName takes the ')' as its closing character
    // and nothing is left to finish.
    if (eatText("P=")) {
      if (!readName(name, ')')) return nullptr;
      NodePtr n = node(Node::Backref, options);
      n->name = name;
      return n;
    }
    uint32_t c = peek();
    if (c == '|') return fail("branch reset groups are not supported");
    if (c == '(') return fail("conditionals are not supported");
    // A minus counts as a call only with a digit after it, since (?-i:...) is an option group.
    // "P>" is tested here too, so that a P left over goes on as an option letter.
    if (c == 'R' || c == '&' || (c >= '0' && c <= '9') || c == '+' || (c == '-' && peek(1) >= '0' && peek(1) <= '9') || eatText("P>"))
      return fail("subpattern calls are not supported");
    if (c == '*') return fail("non-atomic lookarounds are not supported");
    if (c == 'C') return fail("callouts are not supported");
    // The letters change a copy, so the options outside the group stay as they were once it
    // closes.
    Options inner = options;
    if (!readOptions(inner, false)) return nullptr;
    return finishGroup(node(Node::Group, inner), inner);
  }

  // Reads up to maxDigits digits and answers whether there were at least minDigits. The digits
  // read stay consumed even when it answers false.
  bool hexDigits(uint32_t &value, int minDigits, int maxDigits) {
    int n = 0;
    value = 0;
    while (n < maxDigits && more()) {
      uint32_t c = peek();
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      value = value * 16 + d;
      // Holds any value that is too large at 0x110000, just past the last scalar. Multiplying that
      // by 16 still fits 32 bits, so any number of digits is read without wrapping round, and
      // scalarValue then refuses the result.
      if (value > 0x10ffff) value = 0x110000;
      i++;
      n++;
    }
    return n >= minDigits;
  }

  // Refuses surrogates as well as values past 0x10ffff, since neither is a Unicode scalar.
  bool scalarValue(uint32_t value, uint32_t &out) {
    if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
      fail("invalid Unicode scalar value");
      return false;
    }
    out = value;
    return true;
  }

  static bool isSequenceSpace(uint32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f;
  }

  // After "\x{": one scalar of any number of hex digits, then '}'.
  bool bracedHex(uint32_t &out) {
    uint32_t value;
    if (!hexDigits(value, 1, INT32_MAX)) {
      fail("expected hexadecimal number");
      return false;
    }
    if (!eat('}')) {
      fail("expected '}'");
      return false;
    }
    return scalarValue(value, out);
  }

  // After "\u{": one or more scalars of any number of hex digits each, separated (and optionally
  // surrounded) by whitespace, then '}'.
  bool scalarSequence(std::vector<uint32_t> &out) {
    out.clear();
    while (more() && isSequenceSpace(peek())) i++;
    do {
      uint32_t value, scalar;
      if (!hexDigits(value, 1, INT32_MAX)) {
        fail("expected hexadecimal number");
        return false;
      }
      if (!scalarValue(value, scalar)) return false;
      out.push_back(scalar);
      while (more() && isSequenceSpace(peek())) i++;
    } while (more() && peek() != '}');
    if (!eat('}')) {
      fail("expected '}'");
      return false;
    }
    return true;
  }

  // An escape that stands for one scalar; answers false (with no error) when it is not one.
  bool scalarEscape(uint32_t c, uint32_t &out) {
    switch (c) {
      case 't': out = '\t'; return true;
      case 'n': out = '\n'; return true;
      case 'r': out = '\r'; return true;
      case 'f': out = '\f'; return true;
      case 'a': out = 0x07; return true;
      case 'e': out = 0x1b; return true;
      case 'x': {
        if (eat('{')) return bracedHex(out);
        uint32_t value;
        // One or two digits give at most 0xff, so the value needs no range check.
        if (!hexDigits(value, 1, 2)) {
          fail("expected hexadecimal number");
          return false;
        }
        out = value;
        return true;
      }
      case 'u': {
        if (eat('{')) {
          // Here (in a custom class) a sequence of several scalars has no meaning.
          std::vector<uint32_t> scalars;
          if (!scalarSequence(scalars)) return false;
          if (scalars.size() > 1) {
            fail("a sequence of scalars is not supported in a custom character class");
            return false;
          }
          out = scalars[0];
          return true;
        }
        uint32_t value;
        if (!hexDigits(value, 4, 4)) {
          fail("expected 4 hexadecimal digits");
          return false;
        }
        return scalarValue(value, out);
      }
      case 'U': {
        uint32_t value;
        if (!hexDigits(value, 8, 8)) {
          fail("expected 8 hexadecimal digits");
          return false;
        }
        return scalarValue(value, out);
      }
      case 'o': {
        if (!eat('{')) {
          fail("expected '{'");
          return false;
        }
        uint32_t value = 0;
        int n = 0;
        while (more() && peek() >= '0' && peek() <= '7') {
          value = value * 8 + (src[i++] - '0');
          if (value > 0x10ffff) value = 0x110000;
          n++;
        }
        if (n == 0 || !eat('}')) {
          fail("expected octal number");
          return false;
        }
        return scalarValue(value, out);
      }
      case '0': {
        uint32_t value = 0;
        // Takes up to three octal digits after the zero: \0101 gives 64 + 0 + 1 = 65, the letter
        // A. A bare \0 is the scalar 0.
        for (int n = 0; n < 3 && more() && peek() >= '0' && peek() <= '7'; n++) value = value * 8 + (src[i++] - '0');
        out = value;
        return true;
      }
      case 'c': {
        if (!more() || peek() > 0x7e || peek() < 0x20) {
          fail("expected control character");
          return false;
        }
        uint32_t d = src[i++];
        if (d >= 'a' && d <= 'z') d -= 32;
        // Flipping bit 0x40 of the capital letter gives the control character: for \ca, 0x61
        // becomes 0x41 and then 0x01, and \c? gives 0x7f.
        out = d ^ 0x40;
        return true;
      }
      case 'N': {
        // Without a brace this is not a named scalar. No error is set, so the caller decides what
        // to report.
        if (!eat('{')) return false;
        std::string name;
        while (more() && peek() != '}') name += static_cast<char>(src[i++]);
        if (!eat('}')) {
          fail("expected '}'");
          return false;
        }
        if (name.size() > 2 && (name[0] == 'U' || name[0] == 'u') && name[1] == '+') {
          char *end;
          unsigned long value = strtoul(name.c_str() + 2, &end, 16);
          if (*end != 0 || name.size() == 2) {
            fail("invalid Unicode scalar value");
            return false;
          }
          // Cuts the value down before the cast, because unsigned long can be wider than 32 bits
          // and a huge number could otherwise wrap into the valid range.
          return scalarValue(static_cast<uint32_t>(value > 0x10ffff ? 0x110000 : value), out);
        }
        UErrorCode status = U_ZERO_ERROR;
        // Names that do not have the U+ form are looked up in ICU's character names.
        UChar32 found = u_charFromName(U_EXTENDED_CHAR_NAME, name.c_str(), &status);
        if (U_FAILURE(status)) {
          fail("no Unicode scalar named '" + name + "'");
          return false;
        }
        out = static_cast<uint32_t>(found);
        return true;
      }
      default: break;
    }
    // Escaped ASCII punctuation stands for itself, as does any scalar beyond ASCII below. Letters
    // and digits that reach this point have no meaning as a scalar and are refused.
    if (c < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      out = c;
      return true;
    }
    if (c >= 0x80) {
      out = c;
      return true;
    }
    return false;
  }

  // A class escape (\d, \p{…} …) as a set, or null when `c` is not one.
  std::unique_ptr<ScalarSet> classEscape(uint32_t c, const Options &options) {
    std::unique_ptr<ScalarSet> set;
    switch (c) {
      // P (POSIX classes ASCII-only) covers digit, word and space too.
      case 'd': case 'D': set = makeSet(ScalarSet::Digit, c == 'D'); set->ascii = options.asciiDigit || options.asciiPosix; break;
      case 'w': case 'W': set = makeSet(ScalarSet::Word, c == 'W'); set->ascii = options.asciiWord || options.asciiPosix; break;
      case 's': case 'S': set = makeSet(ScalarSet::Space, c == 'S'); set->ascii = options.asciiSpace || options.asciiPosix; break;
      case 'h': case 'H': set = makeSet(ScalarSet::HSpace, c == 'H'); set->ascii = options.asciiSpace; break;
      case 'v': case 'V': set = makeSet(ScalarSet::VSpace, c == 'V'); set->ascii = options.asciiSpace; break;
      case 'p': case 'P': return property(c == 'P', options);
      default: return nullptr;
    }
    return set;
  }

  // Reads what follows \p or \P: a name in braces, or a single character as in \pL.
  std::unique_ptr<ScalarSet> property(bool negated, const Options &options) {
    std::string text;
    if (eat('{')) {
      while (more() && peek() != '}') text += static_cast<char>(src[i] < 0x80 ? src[i] : '?'), i++;
      if (!eat('}')) {
        fail("expected '}'");
        return nullptr;
      }
    } else if (more()) {
      text = std::string(1, static_cast<char>(src[i++]));
    } else {
      fail("expected property name");
      return nullptr;
    }
    if (!text.empty() && text[0] == '^') {
      // A ^ inside the braces reverses the sense once more, so \P{^Lu} is the same as \p{Lu}.
      negated = !negated;
      text = text.substr(1);
    }
    std::unique_ptr<ScalarSet> set = propertySet(text, options);
    if (!set) {
      fail("unknown Unicode property '" + text + "'");
      return nullptr;
    }
    // The set may arrive negated already, as for Alphabetic=no, so the two signs are combined and
    // not overwritten: \P{Alphabetic=no} ends up positive.
    set->negated = set->negated != negated;
    return set;
  }

  // A property's spellings in the order they are tried: loosely as written, then without an "is"
  // in front (UAX44-LM3).
  static std::vector<std::string> spellings(const std::string &name) {
    std::string key = loose(name);
    std::vector<std::string> out{key};
    // "IsGreek" gives "isgreek" and then "greek". The full form goes first, so a name that really
    // begins with "is" is found before it is cut.
    if (key.size() > 2 && key.compare(0, 2, "is") == 0) out.push_back(key.substr(2));
    return out;
  }

  // Handles both name=value, also written with a colon, and a bare name. Null means not found, and
  // no error is set, so the callers word the message.
  std::unique_ptr<ScalarSet> propertySet(const std::string &text, const Options &options) {
    size_t equals = text.find_first_of("=:");
    if (equals != std::string::npos) {
      std::string value = text.substr(equals + 1);
      for (const std::string &key : spellings(text.substr(0, equals))) {
        if (key == "gc" || key == "generalcategory") return category(value);
        if (key == "sc" || key == "script") return script(value, ScalarSet::Script);
        if (key == "scx" || key == "scriptextensions") return script(value, ScalarSet::ScriptExt);
        UProperty prop = u_getPropertyEnum(key.c_str());
        // Only an unknown property name moves on to the next spelling. Once the property is known
        // its value decides, and a value that is not recognised gives null.
        if (prop == UCHAR_INVALID_CODE) continue;
        if (prop < UCHAR_BINARY_LIMIT) {
          for (const std::string &v : spellings(value)) {
            bool yes = v == "true" || v == "t" || v == "yes" || v == "y";
            bool no = v == "false" || v == "f" || v == "no" || v == "n";
            if (!yes && !no) continue;
            // A "no" value becomes the negated set of the same property, so there is no separate
            // kind for it.
            std::unique_ptr<ScalarSet> set = makeSet(ScalarSet::Binary, no);
            set->property = prop;
            return set;
          }
          return nullptr;
        }
        if (prop >= UCHAR_INT_START && prop < UCHAR_INT_LIMIT) {
          for (const std::string &v : spellings(value)) {
            int32_t found = u_getPropertyValueEnum(prop, v.c_str());
            if (found == UCHAR_INVALID_CODE) continue;
            std::unique_ptr<ScalarSet> set = makeSet(ScalarSet::IntValue);
            set->property = prop;
            set->value = found;
            return set;
          }
        }
        return nullptr;
      }
      return nullptr;
    }
    for (const std::string &name : spellings(text)) {
      if (name == "any") return makeSet(ScalarSet::Any);
      if (name == "ascii") return makeSet(ScalarSet::Ascii);
      if (name == "assigned") return makeSet(ScalarSet::Assigned);
      // The order settles names that several tables share. The POSIX classes go first, so that
      // names such as alpha and digit take the ASCII options into account, which the later lookups
      // do not look at.
      if (std::unique_ptr<ScalarSet> set = posixSet(name, options)) return set;
      if (std::unique_ptr<ScalarSet> set = category(name)) return set;
      // A bare script name means its Script_Extensions.
      if (std::unique_ptr<ScalarSet> set = script(name, ScalarSet::ScriptExt)) return set;
      UProperty prop = u_getPropertyEnum(name.c_str());
      if (prop != UCHAR_INVALID_CODE && prop < UCHAR_BINARY_LIMIT) {
        std::unique_ptr<ScalarSet> set = makeSet(ScalarSet::Binary);
        set->property = prop;
        return set;
      }
    }
    return nullptr;
  }

  std::unique_ptr<ScalarSet> category(const std::string &value) {
    for (const std::string &v : spellings(value)) {
      // Asks for a mask and not a single category, so a group such as L covers all its letter
      // categories in one set, with one bit for each.
      int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, v.c_str());
      if (mask == UCHAR_INVALID_CODE) continue;
      std::unique_ptr<ScalarSet> set = makeSet(ScalarSet::Category);
      // For a Category set `low` holds the mask bits, not the start of a range.
      set->low = static_cast<uint32_t>(mask);
      return set;
    }
    return nullptr;
  }

  std::unique_ptr<ScalarSet> script(const std::string &value, ScalarSet::Kind kind) {
    for (const std::string &v : spellings(value)) {
      int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, v.c_str());
      if (code == UCHAR_INVALID_CODE) continue;
      std::unique_ptr<ScalarSet> set = makeSet(kind);
      set->value = code;
      return set;
    }
    return nullptr;
  }

  static void markCaseless(ScalarSet &set) {
    set.caseless = true;
    // Each part carries its own flag, so nested classes and the operands of && have to be reached
    // one by one.
    for (auto &part : set.parts) markCaseless(*part);
  }

  // Moves a finished set into the program's list and returns a node that holds its index. An index
  // stays valid as the list grows, where a pointer to the element would not.
  NodePtr classNode(std::unique_ptr<ScalarSet> set, const Options &options, bool custom) {
    if (options.ignoreCase) markCaseless(*set);
    ClassTest test;
    test.set = std::move(set);
    test.ignoreCase = options.ignoreCase;
    test.custom = custom;
    // Called once the set and both flags are in place, and before the test moves into the program.
    // firstBytesFrom later reads the test's ASCII bits.
    test.prepare();
    program.classes.push_back(std::move(test));
    NodePtr n = node(Node::Class, options);
    n->index = static_cast<int32_t>(program.classes.size() - 1);
    return n;
  }

  NodePtr backrefNumber(int32_t number, const Options &options) {
    NodePtr n = node(Node::Backref, options);
    n->index = number;
    return n;
  }

  NodePtr escape(Options &options) {
    if (!more()) return fail("expected escape sequence");
    uint32_t c = src[i++];
    switch (c) {
      case 'A': return assertion(START_OF_TEXT, options);
      case 'z': return assertion(END_OF_TEXT, options);
      case 'Z': return assertion(END_BEFORE_NEWLINE, options);
      case 'G': return assertion(SEARCH_START, options);
      case 'b': return assertion(options.simpleWords ? SIMPLE_WORD_BOUNDARY : WORD_BOUNDARY, options);
      case 'B': return assertion(options.simpleWords ? NOT_SIMPLE_WORD_BOUNDARY : NOT_WORD_BOUNDARY, options);
      case 'y': return assertion(CHARACTER_BOUNDARY, options);
      case 'Y': return assertion(NOT_CHARACTER_BOUNDARY, options);
      case 'X': return node(Node::Grapheme, options);
      case 'O': return node(Node::Scalar, options);
      case 'R': return node(Node::NewlineSeq, options);
      case 'K': return fail("\\K is not supported");
      case 'Q': {
        NodePtr seq = node(Node::Concat, options);
        while (more() && !(peek() == '\\' && peek(1) == 'E')) seq->kids.push_back(literal(src[i++], options));
        // Steps over the \E. Without one the quote runs to the end of the pattern and there is
        // nothing to skip.
        if (more()) i += 2;
        return seq;
      }
      case 'E': return nullptr;
      case 'k': {
        // Remembers which closing character matches the opening one, so \k<n>, \k'n' and \k{n} all
        // go through readName; 0 means that none of the three was there.
        uint32_t close = eat('<') ? '>' : eat('\'') ? '\'' : eat('{') ? '}' : 0;
        if (!close) return fail("expected group name");
        NodePtr n = node(Node::Backref, options);
        if (!readName(n->name, close)) return nullptr;
        return n;
      }
      case 'g': {
        if (peek() == '<' || peek() == '\'') return fail("subpattern calls are not supported");
        bool braced = eat('{');
        NodePtr n = node(Node::Backref, options);
        bool minus = eat('-');
        int32_t number;
        if (this->number(number)) {
          if (minus) {
            n->relative = number;
            // Counts back from the groups opened so far: with three of them \g{-1} is 3 and \g{-3}
            // is 1. Going back too far gives 0 or less, which resolveBackrefs refuses.
            n->index = groups - number + 1;
          } else {
            n->index = number;
          }
          if (braced && !eat('}')) return fail("expected '}'");
          if (number == 0) return fail("invalid reference");
          return n;
        }
        // A name needs the braces and cannot follow a minus; without braces \g takes a number
        // only.
        if (!braced || minus) return fail("expected group name");
        if (!readName(n->name, '}')) return nullptr;
        return n;
      }
      case 'N':
        if (peek() != '{') {
          NodePtr n = node(Node::Any, options);
          // \N is a dot that never takes a newline, so the s option is cleared on this node's own
          // copy. With a brace after it, \N{...} names a scalar and is handled further down.
          n->options.dotAll = false;
          return n;
        }
        break;
      default: break;
    }
    if (c >= '1' && c <= '9') {
      // Reads all the digits as one group number, so \10 is group 10 even if there are fewer
      // groups, and then resolveBackrefs reports it. The limit in the loop keeps the number below
      // one million, far from overflow.
      int32_t number = static_cast<int32_t>(c - '0');
      while (more() && peek() >= '0' && peek() <= '9' && number < 100000) number = number * 10 + static_cast<int32_t>(src[i++] - '0');
      return backrefNumber(number, options);
    }
    if (std::unique_ptr<ScalarSet> set = classEscape(c, options)) return classNode(std::move(set), options, false);
    if (!error.empty()) return nullptr;
    if (c == 'u' && eat('{')) {
      // \u{61 62} is one atom standing for the scalars it lists: a quantifier repeats them all.
      NodePtr n = node(Node::Literal, options);
      if (!scalarSequence(n->scalars)) return nullptr;
      return n;
    }
    uint32_t value;
    if (scalarEscape(c, value)) return literal(value, options);
    if (!error.empty()) return nullptr;
    return fail("invalid escape sequence '\\" + utf8(c) + "'");
  }

  // [...]: members, ranges, nested classes, POSIX names and the operators &&, -- and ~~.
  NodePtr customClass(const Options &options) {
    std::unique_ptr<ScalarSet> set = classBody(options);
    if (!set) return nullptr;
    return classNode(std::move(set), options, true);
  }

  void skipClassSpace(const Options &options) {
    if (!options.extended) return;
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) i++;
  }

  // Starts after the '[' and consumes the ']'. It calls itself through classMembers and classAtom
  // for nested classes.
  std::unique_ptr<ScalarSet> classBody(const Options &options) {
    // The ^ applies to the finished result of all the operators: [^a-z&&b-y] is everything outside
    // the intersection, not the complement of a-z intersected with b-y.
    bool negated = eat('^');
    std::unique_ptr<ScalarSet> result = classMembers(options, true);
    if (!result) return nullptr;
    for (;;) {
      skipClassSpace(options);
      ScalarSet::Kind op;
      if (eatText("&&")) op = ScalarSet::Intersection;
      else if (eatText("--")) op = ScalarSet::Subtraction;
      else if (eatText("~~")) op = ScalarSet::SymmetricDifference;
      else break;
      std::unique_ptr<ScalarSet> right = classMembers(options, false);
      if (!right) return nullptr;
      // Operators have equal rank and group from the left: a--b&&c becomes (a--b)&&c, because the
      // result so far turns into the left part of the next set.
      std::unique_ptr<ScalarSet> combined = makeSet(op);
      combined->fromCustom = true;
      combined->parts.push_back(std::move(result));
      combined->parts.push_back(std::move(right));
      result = std::move(combined);
    }
    if (!eat(']')) {
      fail("expected ']'");
      return nullptr;
    }
    result->negated = result->negated != negated;
    return result;
  }

  bool classOperatorAhead() const {
    uint32_t a = peek(), b = peek(1);
    return (a == '&' && b == '&') || (a == '-' && b == '-') || (a == '~' && b == '~');
  }

  // One class member that stands for a scalar (answers true with `out`), or a set added to `into`.
  bool classAtom(const Options &options, ScalarSet &into, uint32_t &out, std::vector<uint32_t> &character) {
    uint32_t c = src[i++];
    character.clear();
    if (c == '[') {
      if (peek() == ':') {
        size_t start = i++;
        bool negated = eat('^');
        std::string name;
        while (more() && peek() != ':' && peek() != ']') name += static_cast<char>(src[i++]);
        if (eatText(":]")) {
          std::unique_ptr<ScalarSet> set = posix(name, options);
          if (!set) {
            fail("unknown POSIX class '" + name + "'");
            return false;
          }
          set->negated = set->negated != negated;
          into.parts.push_back(std::move(set));
          return false;
        }
        // Without a closing ":]" this was no POSIX name. Going back to the ':' lets it be read as
        // the first member of an ordinary nested class.
        i = start;
      }
      std::unique_ptr<ScalarSet> nested = classBody(options);
      if (nested) into.parts.push_back(std::move(nested));
      return false;
    }
    if (c == '\\') {
      if (!more()) {
        fail("expected escape sequence");
        return false;
      }
      uint32_t d = src[i++];
      if (d == 'b') {
        // Inside a class \b is the backspace character, since a word boundary cannot be a member.
        out = 0x08;
        return true;
      }
      if (d == 'Q') {
        // Each quoted Character is a member; by Characters one of several scalars stays whole.
        std::vector<uint32_t> quoted;
        while (more() && !(peek() == '\\' && peek(1) == 'E')) quoted.push_back(src[i++]);
        if (more()) i += 2;
        std::vector<std::vector<uint32_t>> members;
        if (options.scalars)
          for (uint32_t q : quoted) members.push_back({q});
        else
          members = splitCharacters(quoted);
        for (std::vector<uint32_t> &member : members) {
          // Composition may bring several scalars down to one, such as e and U+0301 to U+00E9.
          // That one can be stored as a plain range; the rest are kept whole in `characters`.
          if (member.size() > 1) member = nfc(member);
          if (member.size() > 1) {
            into.characters.push_back(member);
            continue;
          }
          std::unique_ptr<ScalarSet> one = makeSet(ScalarSet::Range);
          one->low = one->high = member[0];
          into.parts.push_back(std::move(one));
        }
        return false;
      }
      if (std::unique_ptr<ScalarSet> set = classEscape(d, options)) {
        into.parts.push_back(std::move(set));
        return false;
      }
      if (!error.empty()) return false;
      if (scalarEscape(d, out)) return true;
      if (error.empty()) fail("invalid escape sequence '\\" + utf8(d) + "'");
      return false;
    }
    out = c;
    // Follows the same rule as literals outside a class: a base takes its marks with it unless
    // matching goes by scalars. If composition leaves a single scalar, it is treated as any other
    // and may start or end a range.
    if (!options.scalars && more() && !boundaries[i]) {
      character.push_back(c);
      while (more() && !boundaries[i]) character.push_back(src[i++]);
      character = nfc(character);
      if (character.size() == 1) {
        out = character[0];
        character.clear();
      }
    }
    return true;
  }

  // Gathers members into a union until ']' or an operator, and leaves either for classBody.
  // `first` is true for the part right after the '[' or '[^'.
  std::unique_ptr<ScalarSet> classMembers(const Options &options, bool first) {
    std::unique_ptr<ScalarSet> set = makeSet(ScalarSet::Union);
    set->fromCustom = true;
    bool any = false;
    for (;;) {
      skipClassSpace(options);
      if (!more()) {
        fail("expected ']'");
        return nullptr;
      }
      // A ']' in first place is a member, so []a] holds ] and a. After an operator that does not
      // apply: the ']' closes the class and the right side is an empty union.
      if (peek() == ']' && !(first && !any)) break;
      // An operator needs something on its left, so && at the very start of a part is read as
      // ordinary members.
      if (any && classOperatorAhead()) break;
      any = true;
      uint32_t low;
      std::vector<uint32_t> character;
      if (!classAtom(options, *set, low, character)) {
        if (!error.empty()) return nullptr;
        // The atom added a set, or possibly nothing for an empty quote. A '-' after it cannot
        // start a range from it and is read as the next member, as in [\d-z].
        continue;
      }
      if (!character.empty()) {
        set->characters.push_back(character);
        continue;
      }
      skipClassSpace(options);
      // The '-' makes a range only if an end can follow: in [a-] it is a member, and in [a--b] it
      // begins the subtraction operator.
      if (peek() == '-' && peek(1) != ']' && peek(1) != '-' && i + 1 < src.size()) {
        i++;
        skipClassSpace(options);
        uint32_t high;
        // The upper end is read into a throwaway set: if it turns out to be a set, as in [a-\d],
        // the range is refused and nothing has reached the real class.
        std::unique_ptr<ScalarSet> scratch = makeSet(ScalarSet::Union);
        if (!classAtom(options, *scratch, high, character) || !character.empty()) {
          if (error.empty()) fail("invalid character class range");
          return nullptr;
        }
        if (high < low) {
          fail("invalid character class range");
          return nullptr;
        }
        std::unique_ptr<ScalarSet> range = makeSet(ScalarSet::Range);
        range->low = low;
        range->high = high;
        set->parts.push_back(std::move(range));
        continue;
      }
      std::unique_ptr<ScalarSet> one = makeSet(ScalarSet::Range);
      // A single scalar is stored as a range whose two ends are the same, so it needs no kind of
      // its own.
      one->low = one->high = low;
      set->parts.push_back(std::move(one));
    }
    return set;
  }

  // [:name:] inside a class: a POSIX class by its loose name, else any property.
  std::unique_ptr<ScalarSet> posix(const std::string &name, const Options &options) {
    // All spellings are tried as POSIX classes before any is tried as a property; propertySet then
    // makes its own spellings from the name as written.
    for (const std::string &key : spellings(name))
      if (std::unique_ptr<ScalarSet> set = posixSet(key, options)) return set;
    return propertySet(name, options);
  }

  // A POSIX class by its loosely compared name (without "is"), or null. P makes every one of them
  // ASCII-only, D, S and W the digits, spaces and word characters.
  std::unique_ptr<ScalarSet> posixSet(const std::string &key, const Options &options) {
    std::unique_ptr<ScalarSet> set;
    auto binary = [](UProperty prop) {
      std::unique_ptr<ScalarSet> s = makeSet(ScalarSet::Binary);
      s->property = prop;
      return s;
    };
    bool ascii = options.asciiPosix;
    if (key == "alpha") set = binary(UCHAR_ALPHABETIC);
    else if (key == "upper") set = binary(UCHAR_UPPERCASE);
    else if (key == "lower") set = binary(UCHAR_LOWERCASE);
    else if (key == "digit") set = makeSet(ScalarSet::Digit), ascii = ascii || options.asciiDigit;
    else if (key == "space") set = makeSet(ScalarSet::Space), ascii = ascii || options.asciiSpace;
    else if (key == "word") set = makeSet(ScalarSet::Word), ascii = ascii || options.asciiWord;
    else if (key == "alnum") set = binary(UCHAR_POSIX_ALNUM);
    else if (key == "blank") set = binary(UCHAR_POSIX_BLANK);
    else if (key == "graph") set = binary(UCHAR_POSIX_GRAPH);
    else if (key == "print") set = binary(UCHAR_POSIX_PRINT);
    else if (key == "xdigit") set = binary(UCHAR_POSIX_XDIGIT);
    else if (key == "punct") {
      set = makeSet(ScalarSet::Category);
      set->low = U_GC_P_MASK;
    } else if (key == "cntrl") {
      set = makeSet(ScalarSet::Category);
      set->low = U_GC_CC_MASK;
    } else {
      return nullptr;
    }
    // Set in one place for all the classes above. Digit, space and word may have had the flag
    // widened by their own option; the others depend on P alone.
    set->ascii = ascii;
    return set;
  }

  // Walks the whole tree and turns names into numbers. It needs the final groups and names, so it
  // has to run after parsing and before the emitter reads index.
  void resolveBackrefs(Node *n) {
    if (n->kind == Node::Backref) {
      if (!n->name.empty()) {
        n->index = -1;
        for (size_t k = 1; k < names.size(); k++)
          if (names[k] == n->name) n->index = static_cast<int32_t>(k);
        if (n->index < 0) fail("no capture group named '" + n->name + "'");
      } else if (n->relative > 0) {
        // The number was worked out while parsing, so it cannot exceed the group count; what is
        // left to catch is a step back past the first group.
        if (n->index <= 0) fail("invalid reference");
      } else if (n->index > groups) {
        fail("no capture numbered " + std::to_string(n->index));
      }
    }
    for (auto &kid : n->kids) resolveBackrefs(kid.get());
  }
};

// Walks the tree once and appends instructions to the program. Targets that lie ahead are filled
// in afterwards, and always through an index, since appending may move the instructions in memory.
class Emitter {
 public:
  explicit Emitter(Program &program) : program(program) {}

  void emit(const Node *n) {
    switch (n->kind) {
      case Node::Empty: break;
      case Node::Literal: literal(n->scalars, n->options); break;
      case Node::Any: add({ANY, 1, 0, n->options.dotAll ? 1 : 0, characters(n)}); break;
      case Node::Class: add({CLASS, 1, 0, n->index, characters(n)}); break;
      case Node::Grapheme: add({GRAPHEME}); break;
      case Node::Scalar: add({SCALAR}); break;
      case Node::NewlineSeq: add({NEWLINE_SEQUENCE, 1, 0, 0, characters(n), n->options.asciiSpace ? 1 : 0}); break;
      case Node::Assert: add({ASSERT, 1, 0, n->index}); break;
      case Node::Backref: add({BACKREF, 1, 0, n->index, n->options.ignoreCase ? 1 : 0, characters(n)}); break;
      case Node::Group:
        // Group n writes slots 2n and 2n + 1 for its start and end, so group 1 uses 2 and 3.
        // Groups that do not capture have index -1 and add nothing of their own.
        if (n->index > 0) add({SAVE, 1, 0, n->index * 2});
        emit(n->kids[0].get());
        if (n->index > 0) add({SAVE, 1, 0, n->index * 2 + 1});
        break;
      case Node::Concat: concat(n); break;
      case Node::Alternation: {
        std::vector<size_t> jumps;
        for (size_t k = 0; k < n->kids.size(); k++) {
          bool last = k + 1 == n->kids.size();
          // Each branch but the last gets a SPLIT whose `a` leads into it and whose `b` leads to
          // the next one, so a|b|c needs two. The last has nothing to fall back on and runs
          // straight on to what follows.
          size_t split = last ? 0 : add({SPLIT});
          if (!last) program.code[split].a = here();
          emit(n->kids[k].get());
          if (k + 1 < n->kids.size()) {
            jumps.push_back(add({JUMP}));
            program.code[split].b = here();
          }
        }
        // The end is known only after the last branch, so the jumps that leave the earlier ones
        // are collected and pointed here.
        for (size_t jump : jumps) program.code[jump].a = here();
        break;
      }
      case Node::Atomic:
        add({ATOMIC_START});
        emit(n->kids[0].get());
        add({ATOMIC_END});
        break;
      case Node::Look: {
        size_t start = add({LOOK_START, 1, 0, 0, n->negative ? 1 : 0, n->behind ? 1 : 0});
        program.code[start].b8 = static_cast<uint8_t>(characters(n));
        // Tells a lookbehind how far back its body can reach, counted in Characters or scalars as
        // its own options say, or -1 where there is no bound.
        if (n->behind) program.code[start].max = width(n->kids[0].get(), !n->options.scalars);
        emit(n->kids[0].get());
        add({LOOK_END});
        // Points past LOOK_END to where matching goes on after the look.
        program.code[start].a = here();
        break;
      }
      case Node::Repeat: repeat(n); break;
    }
  }

 private:
  Program &program;

  static int32_t characters(const Node *n) { return n->options.scalars ? 0 : 1; }
  int32_t here() const { return static_cast<int32_t>(program.code.size()); }
  size_t add(Instruction instruction) {
    program.code.push_back(instruction);
    return program.code.size() - 1;
  }

  // By scalars every scalar becomes a CHAR. By Characters the text is split and normalized, and
  // every Character becomes a LITERAL, so composed and decomposed spellings in the pattern come
  // out the same.
  void literal(const std::vector<uint32_t> &scalars, const Options &options) {
    if (options.scalars) {
      for (uint32_t c : scalars) add({CHAR, 1, 0, static_cast<int32_t>(options.ignoreCase ? foldCase(c) : c), options.ignoreCase ? 1 : 0});
      return;
    }
    for (std::vector<uint32_t> character : splitCharacters(scalars)) {
      character = nfc(character);
      if (options.ignoreCase) {
        for (uint32_t &c : character) c = foldCase(c);
        // Folding can undo the composed form, so the text is normalized a second time.
        character = nfc(character);
      }
      if (character.size() == 1 && character[0] < 0x80) {
        // An ASCII Character is equivalent to itself alone: compared byte for byte.
        add({LITERAL, 1, 0, -1 - static_cast<int32_t>(character[0]), options.ignoreCase ? 1 : 0});
        continue;
      }
      program.literals.push_back(character);
      add({LITERAL, 1, 0, static_cast<int32_t>(program.literals.size() - 1), options.ignoreCase ? 1 : 0});
    }
  }

  // Consecutive literals of the same options form one text, split into Characters afresh.
  void concat(const Node *n) {
    for (size_t k = 0; k < n->kids.size();) {
      const Node *kid = n->kids[k].get();
      if (kid->kind != Node::Literal) {
        emit(kid);
        k++;
        continue;
      }
      std::vector<uint32_t> run = kid->scalars;
      size_t next = k + 1;
      while (next < n->kids.size() && n->kids[next]->kind == Node::Literal &&
             n->kids[next]->options.ignoreCase == kid->options.ignoreCase && n->kids[next]->options.scalars == kid->options.scalars) {
        run.insert(run.end(), n->kids[next]->scalars.begin(), n->kids[next]->scalars.end());
        next++;
      }
      literal(run, kid->options);
      k = next;
    }
  }

  // Answers whether the part is emitted as exactly one instruction that takes one element, which
  // is what REPEAT relies on. A newline sequence is left out, as by scalars it may take two.
  static bool singleItem(const Node *n) {
    switch (n->kind) {
      case Node::Any: case Node::Class: case Node::Grapheme: case Node::Scalar: return true;
      case Node::Literal: return n->options.scalars ? n->scalars.size() == 1 : splitCharacters(n->scalars).size() == 1;
      default: return false;
    }
  }

  void repeat(const Node *n) {
    const Node *body = n->kids[0].get();
    // A repeat of zero times emits nothing at all, including the SAVE instructions of groups
    // inside it.
    if (n->max == 0) return;
    if (n->min == 1 && n->max == 1) {
      emit(body);
      return;
    }
    if (n->possessive) add({ATOMIC_START});
    // The short form: REPEAT carries the bounds, `a` points to the one body instruction after it
    // and `c` to what follows. For x{2,5} at position 7, a is 8 and c is 9.
    if (singleItem(body)) {
      size_t at = add({REPEAT, static_cast<uint8_t>(n->greedy ? 1 : 0)});
      program.code[at].min = n->min;
      program.code[at].max = n->max;
      emit(body);
      program.code[at].a = static_cast<int32_t>(at + 1);
      program.code[at].c = here();
    } else if (n->min == 0 && n->max == 1) {
      // An optional part needs no counter. The preferred way goes in `a`, so the lazy form differs
      // only in having the two targets swapped.
      size_t split = add({SPLIT});
      emit(body);
      if (n->greedy) {
        program.code[split].a = static_cast<int32_t>(split + 1);
        program.code[split].b = here();
      } else {
        program.code[split].a = here();
        program.code[split].b = static_cast<int32_t>(split + 1);
      }
    } else {
      // Each loop gets a counter of its own, so nested loops do not share one.
      int32_t counter = program.counters++;
      // The layout is LOOP_START, LOOP, body, JUMP. The jump goes back to LOOP and not to
      // LOOP_START, so the start runs once each time the loop is entered.
      add({LOOP_START, 1, 0, counter});
      size_t loop = add({LOOP, static_cast<uint8_t>(n->greedy ? 1 : 0), 0, counter});
      program.code[loop].min = n->min;
      program.code[loop].max = n->max;
      program.code[loop].b = static_cast<int32_t>(loop + 1);
      emit(body);
      add({JUMP, 1, 0, static_cast<int32_t>(loop)});
      program.code[loop].c = here();
    }
    if (n->possessive) add({ATOMIC_END});
  }

  // The most elements (Characters or scalars, as `characters` says) a part can take; -1 for no bound.
  static int32_t width(const Node *n, bool characters) {
    // True when the part counts in the unit asked for. A group such as (?u:...) can switch the
    // unit within a look, and then no bound is given for it.
    auto same = [&](const Node *m) { return m->options.scalars != characters; };
    switch (n->kind) {
      case Node::Empty: case Node::Assert: case Node::Look: return 0;
      case Node::Literal:
        if (!same(n)) return -1;
        return static_cast<int32_t>(characters ? splitCharacters(n->scalars).size() : n->scalars.size());
      case Node::Any: case Node::Class: return same(n) ? 1 : -1;
      case Node::Grapheme: return characters ? 1 : -1;
      case Node::Scalar: return characters ? -1 : 1;
      // Carriage return and line feed together are one Character but two scalars.
      case Node::NewlineSeq: return same(n) ? (characters ? 1 : 2) : -1;
      case Node::Backref: return -1;
      case Node::Group: case Node::Atomic: return width(n->kids[0].get(), characters);
      case Node::Repeat: {
        int32_t w = width(n->kids[0].get(), characters);
        // A body of width 0 stays 0 however often it repeats, even without an upper bound. Any
        // other unbounded repeat has no bound.
        if (w < 0 || n->max < 0) return w == 0 ? 0 : -1;
        int64_t total = static_cast<int64_t>(w) * n->max;
        // The product is taken in 64 bits, as a width of a million times the largest count would
        // overflow 32. Beyond one million it is reported as no bound.
        return total > 1000000 ? -1 : static_cast<int32_t>(total);
      }
      case Node::Concat: {
        int64_t total = 0;
        for (const auto &kid : n->kids) {
          int32_t w = width(kid.get(), characters);
          if (w < 0) return -1;
          total += w;
        }
        return total > 1000000 ? -1 : static_cast<int32_t>(total);
      }
      case Node::Alternation: {
        int32_t most = 0;
        for (const auto &kid : n->kids) {
          int32_t w = width(kid.get(), characters);
          // One branch without a bound makes the whole alternation unbounded; otherwise the widest
          // branch counts.
          if (w < 0) return -1;
          most = w > most ? w : most;
        }
        return most;
      }
    }
    return -1;
  }
};

// Which bytes a match can start with, read from the program from `pc` on; `seen` guards loops.
void firstBytesFrom(const Program &program, int32_t pc, bool *bytes, std::vector<bool> &seen) {
  auto all = [&]() {
    for (int b = 0; b < 256; b++) bytes[b] = true;
  };
  auto nonAscii = [&]() {
    for (int b = 0x80; b < 256; b++) bytes[b] = true;
  };
  for (;;) {
    // A place seen before has already added its bytes, so coming back by a jump or another branch
    // can stop there. This also ends the walk round loops.
    if (pc < 0 || pc >= static_cast<int32_t>(program.code.size()) || seen[pc]) return;
    seen[pc] = true;
    const Instruction &in = program.code[pc];
    switch (in.op) {
      case CHAR: {
        uint32_t c = static_cast<uint32_t>(in.a);
        if (c >= 0x80 || in.b) {
          if (c >= 0x80 || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            // A scalar beyond ASCII, or one whose case variants may lie beyond it.
            if (c < 0x80) bytes[c] = true;
            nonAscii();
            if (in.b) all();
            return;
          }
          // Flipping bit 0x20 gives the other case of an ASCII letter: 'k' is 0x6b and 'K' is
          // 0x4b.
          bytes[c] = bytes[c ^ 0x20] = true;
          if (c == 'k' || c == 's') nonAscii();  // the Kelvin sign and the long s fold to them
          return;
        }
        bytes[c] = true;
        return;
      }
      case LITERAL:
        if (in.a < 0 && !in.b) {
          // Undoes the emitter's -1 - c: for -66 this gives 65, the letter A.
          bytes[-1 - in.a] = true;
          return;
        }
        all();
        return;
      case CLASS: {
        const ClassTest &test = program.classes[in.a];
        // By Characters a custom class may hold members of several scalars that the ASCII bits do
        // not describe, so nothing is ruled out.
        if (in.b && test.custom) {
          all();
          return;
        }
        for (int c = 0; c < 128; c++)
          if ((test.asciiBits[c >> 6] >> (c & 63)) & 1) bytes[c] = true;
        nonAscii();
        return;
      }
      // These take no input, so the first byte is decided by what comes after them.
      case SAVE: case ASSERT: case LOOP_START: case ATOMIC_START: case ATOMIC_END: pc++; break;
      case JUMP: pc = in.a; break;
      case SPLIT:
        // One way is followed by recursion and the other by this loop. Both share `seen`, so a
        // stretch they have in common is read once.
        firstBytesFrom(program, in.b, bytes, seen);
        pc = in.a;
        break;
      case REPEAT:
        firstBytesFrom(program, in.a, bytes, seen);
        // If at least one round is required, what follows the repeat cannot come first. With a
        // minimum of 0, as in x*y, both x and y can.
        if (in.min > 0) return;
        pc = in.c;
        break;
      case LOOP:
        // The body may match empty, so what follows the loop can come first either way.
        firstBytesFrom(program, in.b, bytes, seen);
        pc = in.c;
        break;
      default:
        // Looks, references, newline sequences and the final MATCH among others allow any byte.
        // Reaching MATCH means that the pattern can match the empty text, so it may start
        // anywhere.
        all();
        return;
    }
  }
}

}  // namespace

// Parses, emits and then works out the facts that help a search. On failure it answers false with
// the message in error; the program may then hold classes from the part already parsed and should
// not be run.
bool compilePattern(const std::string &pattern, const Options &options, Program &program, std::string &error) {
  // Clears what an earlier call left behind. This has to come before the parser starts, since it
  // adds classes to the program as it reads.
  program = Program();
  Parser parser(pattern, program);
  NodePtr root = parser.parse(options);
  if (!root) {
    error = parser.error;
    return false;
  }
  Emitter emitter(program);
  emitter.emit(root.get());
  program.code.push_back({MATCH});
  program.names = parser.names;
  program.characters = !options.scalars;
  // True only if the very first instruction is the assertion. ^a qualifies, whereas ^a|b starts
  // with a SPLIT, (^a) with a SAVE, and ^ under m is a line start, so none of those do.
  program.anchoredStart = !program.code.empty() && program.code[0].op == ASSERT && program.code[0].a == START_OF_TEXT;
  for (bool &b : program.firstBytes) b = false;
  // Sized after MATCH has been added, so that every instruction has its flag.
  std::vector<bool> seen(program.code.size(), false);
  firstBytesFrom(program, 0, program.firstBytes, seen);
  // Continuation bytes never start a scalar.
  for (int b = 0x80; b < 0xc0; b++) program.firstBytes[b] = false;
  return true;
}

}  // namespace swiftstar
