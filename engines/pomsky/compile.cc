// Pomsky*'s compiler: resolves variables, modes, negation, ranges and group references into a
// small tree of regex pieces, then writes that tree in the target flavor's syntax. See compile.h.

#include "compile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace pomsky {

namespace {

const char *flavorName(Flavor flavor) {
  switch (flavor) {
    case Flavor::Pcre: return "PCRE";
    case Flavor::Python: return "Python";
    case Flavor::Java: return "Java";
    case Flavor::JavaScript: return "JavaScript";
    case Flavor::DotNet: return ".NET";
    case Flavor::Ruby: return "Ruby";
    case Flavor::Rust: return "Rust";
    case Flavor::Re2: return "RE2";
  }
  return "PCRE";
}

std::string hex(uint32_t value, int width) {
  std::string out;
  do {
    out.insert(out.begin(), "0123456789ABCDEF"[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < width) out.insert(out.begin(), '0');
  return out;
}

struct Frame;

struct Binding {
  Node *value = nullptr;
  bool lazy = false;
  bool unicode = true;
  const Frame *scope = nullptr;
  bool active = false;
};

struct Frame {
  const Frame *parent = nullptr;
  std::map<std::string, Binding> lets;
};

struct Env {
  const Frame *frame = nullptr;
  bool lazy = false;
  bool unicode = true;
};

// The resolved tree uses the syntax tree's node kinds: Literal, Set (with `on` = Unicode mode),
// Group (capture or atomic; `number` assigned later), Alternation, Sequence, Repetition (mode
// Greedy or Lazy), Boundary, Lookaround (`negated`), Reference (`number` resolved), Dot,
// AnyCodePoint, Grapheme, Recursion, Regex and Intersection (of sets).

enum Prec { AltLevel = 0, SeqLevel = 1, AtomLevel = 2 };

class Compiler {
 public:
  Compiler(Flavor flavor, unsigned maxRangeDigits, Arena &arena, std::vector<Diagnostic> &diagnostics)
      : flavor_(flavor), maxRangeDigits_(maxRangeDigits), arena_(arena), diagnostics_(diagnostics) {}

  bool run(Node *root, std::string &out) {
    Env env;
    Node *ir = resolve(root, env);
    if (!ir || failed_) return false;
    // (Targets without recursion say so when it is written.)
    if (const Node *recursion = flavor_ == Flavor::Pcre || flavor_ == Flavor::Ruby ? firstRecursion(ir) : nullptr) {
      if (!canEnd(ir)) {
        error("This recursion never terminates", recursion->span,
              "A recursive expression must have a branch that doesn't reach the `recursion`, or can repeat 0 times");
        return false;
      }
    }
    numberGroups(ir);
    resolveReferences(ir);
    if (failed_) return false;
    out = emit(ir, AltLevel);
    return !failed_;
  }

 private:
  Flavor flavor_;
  unsigned maxRangeDigits_;
  Arena &arena_;
  std::vector<Diagnostic> &diagnostics_;
  bool failed_ = false;
  size_t made_ = 0;
  int depth_ = 0;
  std::vector<Node *> groups_;  // capturing groups in order
  int lookbehinds_ = 0;         // lookbehinds around what is being written

  void error(const std::string &message, Span span, const std::string &help = "") {
    if (failed_ && diagnostics_.size() >= 20) return;
    failed_ = true;
    diagnostics_.push_back({true, message, help, span});
  }
  void warning(const std::string &message, Span span, const std::string &help = "") {
    for (const Diagnostic &d : diagnostics_)
      if (!d.error && d.message == message) return;
    diagnostics_.push_back({false, message, help, span});
  }
  void unsupported(const std::string &what, Span span) {
    error(std::string("The ") + flavorName(flavor_) + " flavor doesn't support " + what, span);
  }

  Node *make(Kind kind, Span span) {
    if (++made_ == 200000) error("This expression is too large to compile", span);
    return arena_.make(kind, span);
  }

  Node *empty(Span span) { return make(Kind::Sequence, span); }

  static bool isEmpty(const Node *node) {
    return (node->kind == Kind::Sequence && node->kids.empty()) || (node->kind == Kind::Literal && node->text.empty());
  }

  // ---------- Recursion ----------

  static const Node *firstRecursion(const Node *node) {
    if (node->kind == Kind::Recursion) return node;
    for (const Node *kid : node->kids)
      if (const Node *found = firstRecursion(kid)) return found;
    return nullptr;
  }

  // Whether the expression can match along some way that never enters `recursion`: without one,
  // every recursion starts another, and the match never ends.
  static bool canEnd(const Node *node) {
    switch (node->kind) {
      case Kind::Recursion: return false;
      case Kind::Alternation:
        for (const Node *kid : node->kids)
          if (canEnd(kid)) return true;
        return false;
      case Kind::Repetition: return node->min == 0 || canEnd(node->kids[0]);
      case Kind::Lookaround: return node->negated || canEnd(node->kids[0]);
      default:
        for (const Node *kid : node->kids)
          if (!canEnd(kid)) return false;
        return true;
    }
  }

  // ---------- Resolving ----------

  Node *resolve(Node *node, const Env &env) {
    if (failed_) return nullptr;
    if (++depth_ > 400) {
      error("This expression nests too deeply", node->span);
      depth_--;
      return nullptr;
    }
    Node *out = resolveNode(node, env);
    depth_--;
    return out;
  }

  Node *resolveNode(Node *node, const Env &env) {
    switch (node->kind) {
      case Kind::Boundary:
        // JavaScript reads word boundaries differently in Unicode mode. A node is resolved in
        // the same modes wherever it is used (variables are lexical), so it is marked in place.
        node->on = env.unicode;
        return node;
      case Kind::Literal:
      case Kind::Dot:
      case Kind::Regex:
      case Kind::Recursion:
      case Kind::AnyCodePoint:
      case Kind::Grapheme:
        // Nothing later changes these: every use shares the node.
        return node;
      case Kind::Reference: {
        Node *out = copy(node);
        return out;
      }
      case Kind::Set: {
        node->on = env.unicode;
        for (const SetItem &item : node->items) {
          if (item.kind == SetItem::Prop && !env.unicode) {
            error("Unicode properties can't be used while Unicode is disabled", item.span, "Remove `disable unicode;` or use an ASCII shorthand");
            return nullptr;
          }
        }
        return node;
      }
      case Kind::Group: {
        Node *inner = resolve(node->kids[0], env);
        if (!inner) return nullptr;
        if (!node->capture && !node->atomic) {
          // Plain parentheses group only; an inline regex alone in them keeps a group.
          if (inner->kind == Kind::Regex && !inner->parenthesized) {
            Node *wrapped = copy(inner);
            wrapped->parenthesized = true;
            return wrapped;
          }
          return inner;
        }
        Node *out = copy(node);
        out->kids = {inner};
        return out;
      }
      case Kind::Alternation:
      case Kind::Sequence:
      case Kind::Intersection: {
        Node *out = copy(node);
        out->kids.clear();
        for (Node *kid : node->kids) {
          Node *r = resolve(kid, env);
          if (!r) return nullptr;
          if (node->kind == Kind::Sequence && r->kind == Kind::Sequence) {
            out->kids.insert(out->kids.end(), r->kids.begin(), r->kids.end());
          } else if (node->kind == Kind::Sequence && isEmpty(r)) {
            continue;
          } else {
            out->kids.push_back(r);
          }
        }
        if (node->kind == Kind::Intersection) return intersect(out, env);
        if (node->kind == Kind::Sequence && out->kids.size() == 1) return out->kids[0];
        return out;
      }
      case Kind::Repetition: {
        Node *inner = resolve(node->kids[0], env);
        if (!inner) return nullptr;
        if (isEmpty(inner)) return inner;
        if (node->min == 1 && node->max == 1) return inner;
        if (flavor_ == Flavor::Re2 && (node->min > 1000 || node->max > 1000)) {
          unsupported("repetitions above 1,000", node->span);
          return nullptr;
        }
        // Onigmo refuses a quantifier on an assertion alone (`\b+`), and Ruby's lookarounds.
        if (flavor_ == Flavor::Ruby && (inner->kind == Kind::Boundary || inner->kind == Kind::Lookaround)) {
          unsupported(inner->kind == Kind::Boundary ? "repeating an assertion alone" : "repeating a lookaround", node->span);
          return nullptr;
        }
        Node *out = copy(node);
        out->kids = {inner};
        if (out->mode == RepeatMode::Default) out->mode = env.lazy ? RepeatMode::Lazy : RepeatMode::Greedy;
        return out;
      }
      case Kind::Lookaround: {
        Node *inner = resolve(node->kids[0], env);
        if (!inner) return nullptr;
        Node *out = copy(node);
        out->kids = {inner};
        return out;
      }
      case Kind::Negation: {
        Node *inner = resolve(node->kids[0], env);
        if (!inner) return nullptr;
        return negate(inner, node->span);
      }
      case Kind::Range:
        return expandRange(node);
      case Kind::Variable:
        return resolveVariable(node, env);
      case Kind::Let:
      case Kind::Mode:
        return resolveStatements(node, env);
    }
    return nullptr;
  }

  // An intersection of sets (and strings of one code point): negated sets alone are merged into
  // one (the complement of their union); otherwise only the targets with intersections take it.
  Node *intersect(Node *node, const Env &env) {
    bool allNegated = true;
    for (Node *&kid : node->kids) {
      if (kid->kind == Kind::Literal && kid->text.size() == 1) {
        Node *set = make(Kind::Set, kid->span);
        SetItem item;
        item.first = item.last = kid->text[0];
        item.span = kid->span;
        set->items = {item};
        set->on = env.unicode;
        kid = set;
      }
      if (kid->kind != Kind::Set) {
        error("Only character sets can be intersected", kid->span);
        return nullptr;
      }
      allNegated = allNegated && kid->negated;
    }
    if (emptyIntersection(node->kids)) {
      error("This intersection is empty: no character is in all of these sets", node->span,
            "Intersect sets that share characters, as in [Latin] & [Lu]");
      return nullptr;
    }
    if (allNegated) {
      Node *merged = copy(node->kids[0]);
      for (size_t k = 1; k < node->kids.size(); k++)
        merged->items.insert(merged->items.end(), node->kids[k]->items.begin(), node->kids[k]->items.end());
      merged->span = node->span;
      return merged;
    }
    if (flavor_ != Flavor::JavaScript && flavor_ != Flavor::Java && flavor_ != Flavor::Ruby && flavor_ != Flavor::Rust) {
      unsupported("intersections of character sets", node->span);
      return nullptr;
    }
    return node;
  }

  // Whether sets of code points and ranges alone, none negated, have no code point in common.
  // Sets with a shorthand, a property or a negation are taken to overlap: what they hold is
  // known only to the engine.
  static bool emptyIntersection(const std::vector<Node *> &sets) {
    std::vector<std::pair<char32_t, char32_t>> common;
    for (size_t k = 0; k < sets.size(); k++) {
      if (sets[k]->negated) return false;
      std::vector<std::pair<char32_t, char32_t>> ranges;
      for (const SetItem &item : sets[k]->items) {
        if (item.negated || (item.kind != SetItem::Char && item.kind != SetItem::Range)) return false;
        ranges.emplace_back(item.first, item.kind == SetItem::Char ? item.first : item.last);
      }
      if (k == 0) {
        common = ranges;
        continue;
      }
      std::vector<std::pair<char32_t, char32_t>> kept;
      for (const auto &a : common)
        for (const auto &b : ranges)
          if (std::max(a.first, b.first) <= std::min(a.second, b.second)) kept.emplace_back(std::max(a.first, b.first), std::min(a.second, b.second));
      common = std::move(kept);
    }
    return common.empty();
  }

  Node *copy(const Node *node) {
    Node *out = make(node->kind, node->span);
    *out = *node;
    return out;
  }

  Node *resolveStatements(Node *node, const Env &env) {
    Frame *frame = new Frame();
    frames_.emplace_back(frame);
    frame->parent = env.frame;
    Env inner = env;
    inner.frame = frame;
    while (node->kind == Kind::Let || node->kind == Kind::Mode) {
      if (node->kind == Kind::Let) {
        if (frame->lets.count(node->name)) {
          error("A variable named `" + node->name + "` is already defined here", node->span);
          return nullptr;
        }
        Binding binding;
        binding.value = node->kids[0];
        binding.lazy = inner.lazy;
        binding.unicode = inner.unicode;
        binding.scope = frame;
        frame->lets[node->name] = binding;
        node = node->kids[1];
      } else {
        if (node->lazyMode) inner.lazy = node->on;
        else inner.unicode = node->on;
        node = node->kids[0];
      }
    }
    return resolve(node, inner);
  }

  std::vector<std::unique_ptr<Frame>> frames_;

  Node *resolveVariable(Node *node, const Env &env) {
    for (const Frame *frame = env.frame; frame; frame = frame->parent) {
      auto found = frame->lets.find(node->name);
      if (found == frame->lets.end()) continue;
      Binding &binding = const_cast<Binding &>(found->second);
      if (binding.active) {
        error("Variables can't be used recursively", node->span);
        return nullptr;
      }
      binding.active = true;
      Env inner{binding.scope, binding.lazy, binding.unicode};
      Node *out = resolve(binding.value, inner);
      binding.active = false;
      return out;
    }
    const std::string &name = node->name;
    if (name == "Start" || name == "End") {
      Node *out = make(Kind::Boundary, node->span);
      out->boundary = name == "Start" ? BoundaryKind::Start : BoundaryKind::End;
      return out;
    }
    if (name == "Codepoint" || name == "C") return make(Kind::AnyCodePoint, node->span);
    if (name == "Grapheme" || name == "G") return make(Kind::Grapheme, node->span);
    std::string help;
    if (name == "w" || name == "word" || name == "d" || name == "digit" || name == "s" || name == "space")
      help = "Shorthands go in square brackets: `[" + name + "]`";
    else if (name == "Latin" || name == "Greek" || name == "Letter" || name == "L")
      help = "Unicode properties go in square brackets: `[" + name + "]`";
    error("There is no variable named `" + name + "`", node->span, help);
    return nullptr;
  }

  Node *negate(Node *inner, Span span) {
    switch (inner->kind) {
      case Kind::Set: {
        Node *out = copy(inner);
        out->negated = !inner->negated;
        return out;
      }
      case Kind::Literal:
        if (inner->text.size() == 1) {
          Node *out = make(Kind::Set, inner->span);
          SetItem item;
          item.first = item.last = inner->text[0];
          item.span = inner->span;
          out->items = {item};
          out->negated = true;
          out->on = true;
          return out;
        }
        break;
      case Kind::Boundary:
        if (inner->boundary == BoundaryKind::Word || inner->boundary == BoundaryKind::NotWord) {
          Node *out = copy(inner);
          out->boundary = inner->boundary == BoundaryKind::Word ? BoundaryKind::NotWord : BoundaryKind::Word;
          return out;
        }
        break;
      case Kind::Lookaround: {
        Node *out = copy(inner);
        out->negated = !inner->negated;
        return out;
      }
      default:
        break;
    }
    error("This expression can't be negated", span,
          "Character sets, strings of one character, word boundaries and lookarounds can be negated");
    return nullptr;
  }

  // ---------- Ranges ----------

  Node *digitSet(int low, int high, Span span) {
    Node *set = make(Kind::Set, span);
    set->on = true;
    auto add = [&](char32_t a, char32_t b) {
      SetItem item;
      item.kind = a == b ? SetItem::Char : SetItem::Range;
      item.first = a;
      item.last = b;
      item.span = span;
      set->items.push_back(item);
    };
    if (low <= 9) add('0' + low, '0' + std::min(high, 9));
    if (high >= 10) {
      int from = std::max(low, 10) - 10;
      add('a' + from, 'a' + high - 10);
      add('A' + from, 'A' + high - 10);
    }
    if (set->items.size() == 1 && set->items[0].kind == SetItem::Char) {
      Node *literal = make(Kind::Literal, span);
      literal->text.push_back(set->items[0].first);
      return literal;
    }
    return set;
  }

  Node *anyDigits(int base, size_t count, Span span) {
    Node *digit = digitSet(0, base - 1, span);
    if (count == 1) return digit;
    Node *rep = make(Kind::Repetition, span);
    rep->kids = {digit};
    rep->min = static_cast<uint32_t>(count);
    rep->max = static_cast<int64_t>(count);
    rep->mode = RepeatMode::Greedy;
    return rep;
  }

  Node *sequenceOf(std::vector<Node *> parts, Span span) {
    Node *seq = make(Kind::Sequence, span);
    for (Node *part : parts) {
      if (part->kind == Kind::Sequence) seq->kids.insert(seq->kids.end(), part->kids.begin(), part->kids.end());
      else seq->kids.push_back(part);
    }
    if (seq->kids.size() == 1) return seq->kids[0];
    return seq;
  }

  // Every digit string of a's length from a to b (a <= b), as one expression.
  Node *fixedRange(const std::vector<int> &a, const std::vector<int> &b, size_t from, int base, Span span) {
    size_t n = a.size() - from;
    if (n == 0) return empty(span);
    int a0 = a[from], b0 = b[from];
    if (a0 == b0) return sequenceOf({digitSet(a0, a0, span), fixedRange(a, b, from + 1, base, span)}, span);
    bool restZero = true, restMax = true;
    for (size_t k = from + 1; k < a.size(); k++) {
      if (a[k] != 0) restZero = false;
      if (b[k] != base - 1) restMax = false;
    }
    if (restZero && restMax) {
      if (n == 1) return digitSet(a0, b0, span);
      return sequenceOf({digitSet(a0, b0, span), anyDigits(base, n - 1, span)}, span);
    }
    std::vector<Node *> parts;
    int low = a0, high = b0;
    if (!restZero) {
      std::vector<int> top(a.begin(), a.end());
      for (size_t k = from + 1; k < top.size(); k++) top[k] = base - 1;
      parts.push_back(sequenceOf({digitSet(a0, a0, span), fixedRange(a, top, from + 1, base, span)}, span));
      low = a0 + 1;
    }
    Node *last = nullptr;
    if (!restMax) {
      std::vector<int> bottom(b.begin(), b.end());
      for (size_t k = from + 1; k < bottom.size(); k++) bottom[k] = 0;
      last = sequenceOf({digitSet(b0, b0, span), fixedRange(bottom, b, from + 1, base, span)}, span);
      high = b0 - 1;
    }
    if (low <= high) parts.push_back(sequenceOf({digitSet(low, high, span), anyDigits(base, n - 1, span)}, span));
    if (last) parts.push_back(last);
    if (parts.size() == 1) return parts[0];
    Node *alt = make(Kind::Alternation, span);
    alt->kids = parts;
    return alt;
  }

  bool digitsOf(const std::string &text, int base, std::vector<int> &out, Span span) {
    if (text.empty()) {
      error("A range's number can't be empty", span);
      return false;
    }
    for (char c : text) {
      int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
      if (v >= base) {
        error("`" + text + "` isn't a number in base " + decimal(base), span);
        return false;
      }
      out.push_back(v);
    }
    return true;
  }

  static bool lessThan(const std::vector<int> &a, const std::vector<int> &b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }

  Node *expandRange(Node *node) {
    std::vector<int> low, high;
    int base = static_cast<int>(node->base);
    if (!digitsOf(node->low, base, low, node->span) || !digitsOf(node->high, base, high, node->span)) return nullptr;
    if (low.size() > maxRangeDigits_ || high.size() > maxRangeDigits_) {
      error("This range is too big: its numbers may have at most " + decimal(maxRangeDigits_) + " digits", node->span);
      return nullptr;
    }
    bool fixedWidth = low.size() > 1 && low[0] == 0;
    if (high.size() > 1 && high[0] == 0 && !fixedWidth) {
      error("Only a range whose first number has leading zeros may have leading zeros", node->span);
      return nullptr;
    }
    if (fixedWidth && low.size() != high.size()) {
      error("A range with leading zeros needs two numbers of the same length", node->span,
            "Write both numbers with the same number of digits, such as '007'-'120'");
      return nullptr;
    }
    // Compare by value, not by written length.
    auto value = [&](const std::vector<int> &d) {
      long long v = 0;
      for (int x : d) v = v * base + x;
      return v;
    };
    if (value(low) > value(high)) {
      error("The first number of this range is greater than the second", node->span);
      return nullptr;
    }
    if (fixedWidth) return fixedRange(low, high, 0, base, node->span);
    // Longer numbers first, so that each match takes every digit that still keeps it in range.
    std::vector<Node *> parts;
    for (size_t length = high.size(); length >= low.size() && length > 0; length--) {
      std::vector<int> a(length, 0), b(length, base - 1);
      if (length == low.size()) a = low;
      else if (length > 1) a[0] = 1;
      if (length == high.size()) b = high;
      if (lessThan(b, a)) continue;
      Node *part = fixedRange(a, b, 0, base, node->span);
      if (part->kind == Kind::Alternation) parts.insert(parts.end(), part->kids.begin(), part->kids.end());
      else parts.push_back(part);
    }
    if (parts.size() == 1) return parts[0];
    Node *alt = make(Kind::Alternation, node->span);
    alt->kids = parts;
    return alt;
  }

  // ---------- Groups and references ----------

  void numberGroups(Node *node) {
    if (node->kind == Kind::Group && node->capture) {
      groups_.push_back(node);
      node->number = static_cast<int32_t>(groups_.size());
      if (!node->name.empty()) {
        for (size_t k = 0; k + 1 < groups_.size(); k++) {
          if (groups_[k]->name == node->name) {
            error("The group name `" + node->name + "` is used more than once", node->span);
            break;
          }
        }
      }
    }
    for (Node *kid : node->kids) numberGroups(kid);
  }

  void resolveReferences(Node *node) {
    int opened = 0;
    walkReferences(node, opened);
    if (flavor_ == Flavor::Ruby) {
      bool named = false, numbered = false;
      for (Node *g : groups_) (g->name.empty() ? numbered : named) = true;
      if (named && numbered)
        error("In the Ruby flavor, named and numbered capturing groups can't be mixed", groups_[0]->span,
              "Give every capturing group a name, or none");
    }
  }

  void walkReferences(Node *node, int &opened) {
    if (node->kind == Kind::Group && node->capture) opened++;
    if (node->kind == Kind::Reference) {
      if (flavor_ == Flavor::Rust || flavor_ == Flavor::Re2) {
        unsupported("backreferences", node->span);
        return;
      }
      int target = 0;
      if (!node->name.empty()) {
        for (Node *g : groups_)
          if (g->name == node->name) target = g->number;
        if (target == 0) {
          error("There is no capturing group named `" + node->name + "`", node->span);
          return;
        }
      } else if (node->relative) {
        target = node->number < 0 ? opened + node->number + 1 : opened + node->number;
        if (target < 1 || target > static_cast<int>(groups_.size())) {
          error("This relative reference points to no capturing group", node->span);
          return;
        }
      } else {
        target = node->number;
        if (target < 1 || target > static_cast<int>(groups_.size())) {
          error("There is no capturing group number " + decimal(node->number), node->span);
          return;
        }
      }
      if (target > 99) {
        error("A reference can point to groups 1 to 99 only", node->span);
        return;
      }
      if (target > opened && (flavor_ == Flavor::JavaScript || flavor_ == Flavor::Python)) {
        unsupported("references to a group that comes later", node->span);
        return;
      }
      node->number = target;
      node->name = groups_[target - 1]->name;
      if (flavor_ == Flavor::DotNet && node->name.empty()) {
        // .NET numbers the unnamed groups first, then the named ones.
        int unnamed = 0;
        for (int k = 0; k < target; k++)
          if (groups_[k]->name.empty()) unnamed++;
        node->number = unnamed;
      }
    }
    for (Node *kid : node->kids) walkReferences(kid, opened);
  }

  // ---------- Writing ----------

  bool pcreLike() const { return flavor_ == Flavor::Pcre || flavor_ == Flavor::Java || flavor_ == Flavor::Rust || flavor_ == Flavor::Re2; }

  std::string codePointEscape(char32_t c, Span span) {
    // Onigmo reads `\x80` to `\xFF` as bytes of UTF-8 ("invalid multibyte escape").
    if (c >= 0x80 && c <= 0xff && flavor_ == Flavor::Ruby) return "\\u" + hex(c, 4);
    if (c <= 0xff) return "\\x" + hex(c, 2);
    if (c <= 0xffff) return pcreLike() ? "\\x{" + hex(c, 4) + "}" : "\\u" + hex(c, 4);
    switch (flavor_) {
      case Flavor::Python: return "\\U" + hex(c, 8);
      case Flavor::JavaScript:
      case Flavor::Ruby: return "\\u{" + hex(c, 1) + "}";
      case Flavor::DotNet: {
        (void)span;
        char32_t v = c - 0x10000;
        return "\\u" + hex(0xd800 + (v >> 10), 4) + "\\u" + hex(0xdc00 + (v & 0x3ff), 4);
      }
      default: return "\\x{" + hex(c, 1) + "}";
    }
  }

  std::string character(char32_t c, bool inSet, Span span) {
    switch (c) {
      case '\n': return "\\n";
      case '\r': return "\\r";
      case '\t': return "\\t";
      case '\f': return "\\f";
      default: break;
    }
    if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x2028 || c == 0x2029 || c == 0xfeff) return codePointEscape(c, span);
    if (inSet) {
      if (c == '\\' || c == ']' || c == '[' || c == '^' || c == '-') return std::string("\\") + static_cast<char>(c);
      if (c == '&' && (flavor_ == Flavor::Java || flavor_ == Flavor::Ruby || flavor_ == Flavor::Rust)) return "\\&";
      if (c == '~' && flavor_ == Flavor::Rust) return "\\~";
      if (c > 0xffff && flavor_ == Flavor::DotNet) {
        error("In the .NET flavor, a character set can't hold characters outside the Basic Multilingual Plane", span);
        return "";
      }
    } else if (c < 0x80 && std::string("\\^$.|?*+()[]{}").find(static_cast<char>(c)) != std::string::npos) {
      return std::string("\\") + static_cast<char>(c);
    }
    std::string out;
    appendUtf8(out, c);
    return out;
  }

  // One shorthand or property written for use inside a set: `positive` is its content, `alone`
  // whether it can stand outside brackets, `negative` a form for its negation (empty: none).
  struct Piece {
    std::string positive;
    bool alone = false;
    std::string negative;
  };

  std::string listOf(const std::vector<std::pair<char32_t, char32_t>> &ranges, Span span) {
    std::string out;
    for (auto &r : ranges) {
      out += codePointEscape(r.first, span);
      if (r.second != r.first) out += "-" + codePointEscape(r.second, span);
    }
    return out;
  }

  Piece shorthandPiece(Shorthand s, bool unicode, Span span) {
    static const std::vector<std::pair<char32_t, char32_t>> horizontal = {
        {0x09, 0x09}, {0x20, 0x20}, {0xa0, 0xa0}, {0x1680, 0x1680}, {0x2000, 0x200a}, {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000}};
    static const std::vector<std::pair<char32_t, char32_t>> vertical = {{0x0a, 0x0d}, {0x85, 0x85}, {0x2028, 0x2029}};
    // RE2's [s]: JavaScript's \s, as Pomsky writes it for RE2 (with U+FEFF, without U+0085).
    static const std::vector<std::pair<char32_t, char32_t>> whiteSpace = {
        {0x09, 0x0d}, {0x20, 0x20}, {0xa0, 0xa0}, {0x1680, 0x1680}, {0x2000, 0x200a},
        {0x2028, 0x2029}, {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000}, {0xfeff, 0xfeff}};
    bool js = flavor_ == Flavor::JavaScript, re2 = flavor_ == Flavor::Re2;
    // Ruby's \w, \d and \s know only ASCII; its properties know every script.
    if (flavor_ == Flavor::Ruby && (s == Shorthand::Word || s == Shorthand::Digit || s == Shorthand::Space)) {
      if (!unicode) return s == Shorthand::Word ? Piece{"\\w", true, "\\W"} : s == Shorthand::Digit ? Piece{"\\d", true, "\\D"} : Piece{"\\s", true, "\\S"};
      const char *name = s == Shorthand::Word ? "Word" : s == Shorthand::Digit ? "Nd" : "Space";
      return {std::string("\\p{") + name + "}", true, std::string("\\P{") + name + "}"};
    }
    switch (s) {
      case Shorthand::Word:
        if (unicode) {
          if (js) return {"\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}", false, ""};
          if (re2) return {"\\pL\\pM\\p{Nd}\\p{Pc}", false, ""};
          return {"\\w", true, "\\W"};
        }
        if (js || re2) return {"\\w", true, "\\W"};
        return {"0-9A-Za-z_", false, ""};
      case Shorthand::Digit:
        if (unicode) {
          if (js || re2) return {"\\p{Nd}", true, "\\P{Nd}"};
          return {"\\d", true, "\\D"};
        }
        if (js || re2) return {"\\d", true, "\\D"};
        return {"0-9", false, ""};
      case Shorthand::Space:
        if (unicode && !re2) return {"\\s", true, "\\S"};
        if (unicode) return {listOf(whiteSpace, span), false, ""};
        return {listOf({{0x09, 0x0d}, {0x20, 0x20}}, span), false, ""};
      case Shorthand::HorizSpace:
        return {listOf(horizontal, span), false, flavor_ == Flavor::Pcre || flavor_ == Flavor::Java ? "\\H" : ""};
      case Shorthand::VertSpace:
        return {listOf(vertical, span), false, flavor_ == Flavor::Pcre || flavor_ == Flavor::Java ? "\\V" : ""};
    }
    return {};
  }

  // .NET names a block "Is" and its name in Blocks.txt without spaces ("IsLatin-1Supplement"),
  // and knows only the blocks of the Basic Multilingual Plane.
  static std::string dotNetBlock(uint16_t index) {
    std::string out = "Is";
    for (const char *c = blockUcdName(index); *c; c++)
      if (*c != ' ') out.push_back(*c);
    return out;
  }

  // The Unicode version whose scripts and blocks the target's engine knows, as major * 10 + minor:
  // that of the engine this program runs for the target (Onigmo as Ruby 3.1 carries it, PCRE2 and
  // Rust's regex as built here), and for Java, which does not run here, Pomsky's own table.
  unsigned unicodeVersion() const {
    switch (flavor_) {
      case Flavor::Ruby: return 130;
      case Flavor::Pcre:
      case Flavor::Rust:
      case Flavor::Java: return 140;
      default: return 150;
    }
  }

  // Whether the target's engine lacks a value that the language names (the engines know the
  // others under the spellings propertyPiece writes).
  bool lacks(const Property &p) const {
    const std::string &n = p.name;
    if (p.kind == PropertyKind::Script || p.kind == PropertyKind::ScriptExtensions) {
      if (scriptAge(p.index) > unicodeVersion()) return true;
    } else if (p.kind == PropertyKind::Block) {
      if (blockAge(p.index) > unicodeVersion()) return true;
    }
    switch (flavor_) {
      case Flavor::Pcre:
        return n == "Assigned" || n == "Changes_When_NFKC_Casefolded";
      case Flavor::Ruby:
        return n == "Bidi_Mirrored" || n == "Changes_When_NFKC_Casefolded";
      case Flavor::Rust:
        return n == "Changes_When_NFKC_Casefolded" || n == "Cs" || (p.kind != PropertyKind::Boolean && n == "Unknown");
      case Flavor::Re2:
        return n == "Cn" || n == "Unknown";
      case Flavor::Java:
        return p.kind == PropertyKind::Block && n == "No_Block";
      case Flavor::DotNet:
        return p.kind == PropertyKind::Block && blockFirst(p.index) > 0xffff;
      default:
        return false;
    }
  }

  Piece propertyPiece(const Property &p, Span span) {
    auto both = [](const std::string &inner) { return Piece{"\\p{" + inner + "}", true, "\\P{" + inner + "}"}; };
    if (flavor_ == Flavor::Python) {
      unsupported("Unicode properties", span);
      return {};
    }
    static const char *const kinds[] = {"the Unicode category `", "the Unicode script `", "script extensions, as in `", "the Unicode property `", "Unicode blocks, as in `"};
    if (lacks(p)) {
      unsupported(std::string(kinds[static_cast<int>(p.kind)]) + p.name + "`", span);
      return {};
    }
    switch (p.kind) {
      case PropertyKind::Category:
        if (p.name == "LC") {
          if (flavor_ == Flavor::Pcre) return both("L&");
          if (flavor_ == Flavor::Re2 || flavor_ == Flavor::DotNet) return {"\\p{Lu}\\p{Ll}\\p{Lt}", false, ""};
        }
        // Rust reads `Sc` and `LC` alone as names of other properties (Script, Lowercase_Mapping).
        if (flavor_ == Flavor::Rust && (p.name == "Sc" || p.name == "LC")) return both("gc=" + p.name);
        return both(p.name);
      case PropertyKind::Script:
        if (flavor_ == Flavor::DotNet) break;
        if (flavor_ == Flavor::JavaScript) return both("Script=" + p.name);
        if (flavor_ == Flavor::Java) return both("sc=" + p.name);
        return both(p.name);
      case PropertyKind::ScriptExtensions:
        if (flavor_ == Flavor::Pcre) return both("scx:" + p.name);
        if (flavor_ == Flavor::JavaScript) return both("Script_Extensions=" + p.name);
        if (flavor_ == Flavor::Rust) return both("scx=" + p.name);
        break;
      case PropertyKind::Boolean:
        if (flavor_ == Flavor::Pcre || flavor_ == Flavor::JavaScript || flavor_ == Flavor::Ruby || flavor_ == Flavor::Rust) return both(p.name);
        break;
      case PropertyKind::Block:
        if (flavor_ == Flavor::Java) return both("In" + p.name);
        if (flavor_ == Flavor::DotNet) return both(dotNetBlock(p.index));
        if (flavor_ == Flavor::Ruby) return both("In_" + p.name);
        break;
    }
    unsupported(std::string(kinds[static_cast<int>(p.kind)]) + p.name + "`", span);
    return {};
  }

  Piece pieceOf(const SetItem &item, bool unicode) {
    if (item.kind == SetItem::Short) return shorthandPiece(item.shorthand, unicode, item.span);
    return propertyPiece(item.property, item.span);
  }

  std::string emitSet(const Node *node) {
    const std::vector<SetItem> &items = node->items;
    bool unicode = node->on;
    if (items.size() == 1) {
      const SetItem &item = items[0];
      if (item.kind == SetItem::Char && !node->negated) return character(item.first, false, item.span);
      if (item.kind == SetItem::Short || item.kind == SetItem::Prop) {
        Piece piece = pieceOf(item, unicode);
        if (failed_) return "";
        if (node->negated != item.negated) {
          if (!piece.negative.empty()) return piece.negative;
          return "[^" + piece.positive + "]";
        }
        return piece.alone ? piece.positive : "[" + piece.positive + "]";
      }
    }
    // A set that holds a shorthand or property and its negation matches every code point.
    for (size_t i = 0; i < items.size(); i++) {
      for (size_t j = i + 1; j < items.size(); j++) {
        const SetItem &a = items[i], &b = items[j];
        bool same = a.kind == b.kind && a.negated != b.negated &&
                    ((a.kind == SetItem::Short && a.shorthand == b.shorthand) ||
                     (a.kind == SetItem::Prop && a.property.kind == b.property.kind && a.property.name == b.property.name));
        if (same && node->negated) {
          error("This negated character set matches nothing", node->span);
          return "";
        }
      }
    }
    std::string inner;
    for (const SetItem &item : items) {
      if (item.kind == SetItem::Char) {
        inner += character(item.first, true, item.span);
      } else if (item.kind == SetItem::Range) {
        inner += character(item.first, true, item.span) + "-" + character(item.last, true, item.span);
      } else {
        Piece piece = pieceOf(item, unicode);
        if (failed_) return "";
        if (!item.negated) {
          inner += piece.positive;
        } else if (!piece.negative.empty()) {
          inner += piece.negative;
        } else {
          error(std::string("In the ") + flavorName(flavor_) + " flavor, this can't be negated inside a set with other items", item.span,
                "Negate it in a set of its own, and join the sets with `|`");
          return "";
        }
      }
    }
    return (node->negated ? "[^" : "[") + inner + "]";
  }

  std::string quantifier(const Node *node) {
    std::string q;
    if (node->min == 0 && node->max == 1) q = "?";
    else if (node->min == 0 && node->max < 0) q = "*";
    else if (node->min == 1 && node->max < 0) q = "+";
    else if (node->max < 0) q = "{" + decimal(node->min) + ",}";
    else if (node->max == node->min) q = "{" + decimal(node->min) + "}";
    else q = "{" + decimal(node->min) + "," + decimal(node->max) + "}";
    // An exact count is the same greedy or lazy (and Ruby reads `{n}?` as an optional `{n}`).
    if (node->mode == RepeatMode::Lazy && node->max != node->min) q += "?";
    return q;
  }

  static std::string group(const std::string &inner) { return "(?:" + inner + ")"; }

  std::string emitBoundary(const Node *node) {
    bool js = flavor_ == Flavor::JavaScript;
    switch (node->boundary) {
      case BoundaryKind::Start: return flavor_ == Flavor::Ruby ? "\\A" : "^";
      case BoundaryKind::End: return flavor_ == Flavor::Ruby ? "\\z" : "$";
      case BoundaryKind::Word:
      case BoundaryKind::NotWord:
        if (js && node->on) {
          error("In the JavaScript flavor, word boundaries can only be used while Unicode is disabled", node->span,
                "Write `disable unicode;` before it: JavaScript's word boundaries know only ASCII");
          return "";
        }
        return node->boundary == BoundaryKind::Word ? "\\b" : "\\B";
      case BoundaryKind::WordStart:
      case BoundaryKind::WordEnd:
        if (flavor_ == Flavor::Rust || flavor_ == Flavor::Re2) {
          unsupported(node->boundary == BoundaryKind::WordStart ? "`<` (the start of a word)" : "`>` (the end of a word)", node->span);
          return "";
        }
        if (js && node->on) {
          error("In the JavaScript flavor, word boundaries can only be used while Unicode is disabled", node->span,
                "Write `disable unicode;` before it: JavaScript's word boundaries know only ASCII");
          return "";
        }
        if (flavor_ == Flavor::Ruby) {
          // Ruby's \b knows every script while its \w knows only ASCII, so `\b(?=\w)` would miss
          // a word start after a letter such as "ä"; both sides are tested with \w instead, which
          // Onigmo refuses inside a lookbehind.
          if (lookbehinds_ > 0) {
            error("In the Ruby flavor, `<` and `>` word boundaries are not allowed within lookbehind", node->span);
            return "";
          }
          return node->boundary == BoundaryKind::WordStart ? "(?<!\\w)(?=\\w)" : "(?<=\\w)(?!\\w)";
        }
        return node->boundary == BoundaryKind::WordStart ? "\\b(?=\\w)" : "\\b(?<=\\w)";
    }
    return "";
  }

  std::string emit(const Node *node, Prec level) {
    if (failed_) return "";
    switch (node->kind) {
      case Kind::Literal: {
        std::string out;
        for (char32_t c : node->text) out += character(c, false, node->span);
        bool single = node->text.size() == 1 && !(flavor_ == Flavor::DotNet && node->text[0] > 0xffff);
        if (level == AtomLevel && !single) return group(out);
        return out;
      }
      case Kind::Set:
        return emitSet(node);
      case Kind::Dot:
        return ".";
      case Kind::AnyCodePoint:
        return "[\\s\\S]";
      case Kind::Grapheme:
        if (flavor_ != Flavor::Pcre && flavor_ != Flavor::Java && flavor_ != Flavor::Ruby) unsupported("`Grapheme` (a whole grapheme cluster)", node->span);
        return "\\X";
      case Kind::Recursion:
        if (flavor_ == Flavor::Pcre) return "(?R)";
        if (flavor_ == Flavor::Ruby) return "\\g<0>";
        unsupported("recursion", node->span);
        return "";
      case Kind::Regex:
        return node->parenthesized || level == AtomLevel ? group(node->raw) : node->raw;
      case Kind::Boundary: {
        std::string out = emitBoundary(node);
        return level == AtomLevel ? group(out) : out;
      }
      case Kind::Reference: {
        bool byName = !node->name.empty() && (flavor_ == Flavor::Ruby || flavor_ == Flavor::DotNet);
        return byName ? "\\k<" + node->name + ">" : "\\" + decimal(node->number);
      }
      case Kind::Lookaround: {
        if (flavor_ == Flavor::Rust || flavor_ == Flavor::Re2) {
          unsupported(node->behind ? "lookbehind" : "lookahead", node->span);
          return "";
        }
        if (node->behind && flavor_ == Flavor::JavaScript)
          warning("Lookbehind isn't supported in every browser: Safari before 16.4 refuses it", node->span);
        // Onigmo refuses a lookahead inside a lookbehind ("invalid pattern in look-behind").
        if (!node->behind && lookbehinds_ > 0 && flavor_ == Flavor::Ruby) {
          error("In the Ruby flavor, lookahead is not allowed within lookbehind", node->span);
          return "";
        }
        std::string open = node->behind ? (node->negated ? "(?<!" : "(?<=") : (node->negated ? "(?!" : "(?=");
        if (node->behind) lookbehinds_++;
        std::string out = open + emit(node->kids[0], AltLevel) + ")";
        if (node->behind) lookbehinds_--;
        return level == AtomLevel ? group(out) : out;
      }
      case Kind::Group: {
        std::string inner = emit(node->kids[0], AltLevel);
        if (node->atomic) {
          if (flavor_ != Flavor::Pcre && flavor_ != Flavor::Java && flavor_ != Flavor::Ruby && flavor_ != Flavor::DotNet)
            unsupported("atomic groups", node->span);
          return "(?>" + inner + ")";
        }
        if (node->name.empty()) return "(" + inner + ")";
        bool pythonStyle = flavor_ == Flavor::Python || flavor_ == Flavor::Rust || flavor_ == Flavor::Re2;
        return (pythonStyle ? "(?P<" : "(?<") + node->name + ">" + inner + ")";
      }
      case Kind::Repetition: {
        const Node *kid = node->kids[0];
        std::string inner = emit(kid, AtomLevel);
        if (kid->kind == Kind::Repetition) inner = group(inner);
        return inner + quantifier(node);
      }
      case Kind::Sequence: {
        if (node->kids.empty()) return level == AtomLevel ? "(?:)" : "";
        std::string out;
        bool afterNumber = false;
        for (const Node *kid : node->kids) {
          std::string piece = emit(kid, SeqLevel);
          // `\1` followed by a digit would read as another group's number.
          if (afterNumber && !piece.empty() && piece[0] >= '0' && piece[0] <= '9') out += "(?:)";
          out += piece;
          afterNumber = kid->kind == Kind::Reference && !piece.empty() && piece.back() >= '0' && piece.back() <= '9';
        }
        return level == AtomLevel ? group(out) : out;
      }
      case Kind::Alternation: {
        std::string out;
        for (size_t k = 0; k < node->kids.size(); k++) {
          if (k > 0) out += "|";
          out += emit(node->kids[k], SeqLevel);
        }
        return level > AltLevel ? group(out) : out;
      }
      case Kind::Intersection: {
        std::string out;
        if (flavor_ != Flavor::JavaScript) {
          for (size_t k = 0; k < node->kids.size(); k++) {
            const Node *kid = node->kids[k];
            std::string set = kid->items.size() == 1 && kid->items[0].kind == SetItem::Char && !kid->negated
                                  ? "[" + character(kid->items[0].first, true, kid->span) + "]"
                                  : emitSet(kid);
            if (set.empty() || set[0] != '[') set = "[" + set + "]";
            out += k == 0 ? set : "&&" + set;
          }
          return "[" + out + "]";
        }
        // JavaScript's `&&` needs the v flag; the page runs Pomsky's regexes with u unless v is
        // chosen, so the other sets are tested by lookaheads before the last one, under both.
        for (size_t k = 0; k + 1 < node->kids.size(); k++) out += "(?=" + emitSet(node->kids[k]) + ")";
        out += emitSet(node->kids.back());
        return level == AtomLevel ? group(out) : out;
      }
      default:
        break;
    }
    return "";
  }
};

}  // namespace

Compiled compile(const unsigned char *bytes, size_t length, Flavor flavor, unsigned maxRangeDigits) {
  Compiled result;
  Arena arena;
  Diagnostic syntaxError;
  std::vector<Diagnostic> warnings;
  Node *root = parse(bytes, length, arena, syntaxError, warnings);
  if (!root) {
    result.diagnostics = warnings;
    result.diagnostics.push_back(syntaxError);
    return result;
  }
  result.diagnostics = warnings;
  Compiler compiler(flavor, maxRangeDigits, arena, result.diagnostics);
  std::string regex;
  if (compiler.run(root, regex)) {
    result.ok = true;
    result.regex = std::move(regex);
  }
  return result;
}

}  // namespace pomsky
