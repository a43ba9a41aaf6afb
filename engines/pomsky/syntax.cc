// The tokenizer and recursive-descent parser of Pomsky*. See syntax.h.

#include "syntax.h"

#include <algorithm>
#include <cstring>

#include "unicode_names.h"

namespace pomsky {

std::string decimal(uint64_t value) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return out;
}

namespace {

// ---------- Tokens ----------

enum class Tok { End, Str, CodePoint, Number, Ident, Punct };

struct Token {
  Tok type = Tok::End;
  Span span;
  std::u32string text;  // Str
  std::string word;     // Ident, Punct
  uint32_t value = 0;   // CodePoint, Number
};

const char *const reservedWords[] = {"U", "let", "lazy", "greedy", "range", "base", "atomic", "enable",
                                     "disable", "if", "else", "recursion", "regex", "test"};

bool isReserved(const std::string &word) {
  for (const char *r : reservedWords)
    if (word == r) return true;
  return false;
}

class Parser {
 public:
  Parser(const unsigned char *bytes, size_t length, Arena &arena, std::vector<Diagnostic> &warnings)
      : bytes_(bytes), length_(length), arena_(arena), warnings_(warnings) {}

  bool run(Node *&root, Diagnostic &error) {
    if (!tokenize(error)) return false;
    Node *expression = expressionUntil(error, false);
    if (!expression) return false;
    if (peek().type != Tok::End) {
      const Token &t = peek();
      if (t.type == Tok::Punct && t.word == ")") return fail(error, "There is a `)` without a matching `(`", "", t.span);
      return fail(error, "Expected the end of the expression here", "", t.span);
    }
    root = expression;
    return true;
  }

 private:
  const unsigned char *bytes_;
  size_t length_;
  Arena &arena_;
  std::vector<Diagnostic> &warnings_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
  int depth_ = 0;
  int letDepth_ = 0;  // > 0 while a variable's value is read

  static bool fail(Diagnostic &error, const std::string &message, const std::string &help, Span span) {
    error.error = true;
    error.message = message;
    error.help = help;
    error.span = span;
    return false;
  }

  // Decodes one code point at `i`; a malformed byte reads as U+FFFD of length 1.
  char32_t decodeAt(size_t i, size_t &size) const {
    unsigned lead = bytes_[i];
    size = 1;
    if (lead < 0x80) return lead;
    size_t extra = lead >= 0xf0 && lead < 0xf5 ? 3 : lead >= 0xe0 && lead < 0xf0 ? 2 : lead >= 0xc2 && lead < 0xe0 ? 1 : 0;
    if (extra == 0 || i + extra >= length_) return 0xfffd;
    char32_t code = lead & (0x3f >> extra);
    for (size_t k = 1; k <= extra; k++) {
      if (i + k >= length_ || (bytes_[i + k] & 0xc0) != 0x80) {
        size = 1;
        return 0xfffd;
      }
      code = (code << 6) | (bytes_[i + k] & 0x3f);
    }
    size = extra + 1;
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      size = 1;
      return 0xfffd;
    }
    return code;
  }

  static bool isIdentStart(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0x80 && c != 0xa0 && c != 0xfffd);
  }
  static bool isIdentPart(char32_t c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
  static bool isHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  bool tokenize(Diagnostic &error) {
    size_t i = 0;
    while (i < length_) {
      unsigned char c = bytes_[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        i++;
        continue;
      }
      if (c == '#') {
        while (i < length_ && bytes_[i] != '\n') i++;
        continue;
      }
      Token t;
      t.span.start = static_cast<uint32_t>(i);
      if (c == '\'' || c == '"') {
        size_t j = i + 1;
        bool closed = false;
        while (j < length_) {
          if (bytes_[j] == c) {
            closed = true;
            break;
          }
          if (c == '"' && bytes_[j] == '\\') {
            if (j + 1 < length_ && (bytes_[j + 1] == '"' || bytes_[j + 1] == '\\')) {
              t.text.push_back(bytes_[j + 1]);
              j += 2;
              continue;
            }
            size_t size = 1;
            if (j + 1 < length_) decodeAt(j + 1, size);
            return fail(error, "This escape sequence isn't supported in strings",
                        "Only `\\\"` and `\\\\` are escapes in double-quoted strings", {uint32_t(j), uint32_t(j + 1 + (j + 1 < length_ ? size : 0))});
          }
          if (bytes_[j] == '\r' && j + 1 < length_ && bytes_[j + 1] == '\n') {
            j++;
            continue;
          }
          size_t size;
          t.text.push_back(decodeAt(j, size));
          j += size;
        }
        if (!closed) return fail(error, "This string has no closing quote", "", {uint32_t(i), uint32_t(length_)});
        t.type = Tok::Str;
        t.span.end = static_cast<uint32_t>(j + 1);
        tokens_.push_back(std::move(t));
        i = j + 1;
        continue;
      }
      if (c == 'U' && i + 1 < length_ && bytes_[i + 1] == '+') {
        size_t j = i + 2;
        uint64_t value = 0;
        while (j < length_ && isHex(bytes_[j]) && j - i < 12) {
          unsigned char h = bytes_[j];
          value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          j++;
        }
        if (j == i + 2) return fail(error, "A code point needs hexadecimal digits after `U+`", "", {uint32_t(i), uint32_t(j)});
        if (value > 0x10ffff) return fail(error, "This code point is outside the allowed range", "Code points go up to U+10FFFF", {uint32_t(i), uint32_t(j)});
        if (value >= 0xd800 && value <= 0xdfff)
          return fail(error, "This code point is a surrogate, which can't be matched alone", "", {uint32_t(i), uint32_t(j)});
        t.type = Tok::CodePoint;
        t.value = static_cast<uint32_t>(value);
        t.span.end = static_cast<uint32_t>(j);
        tokens_.push_back(std::move(t));
        i = j;
        continue;
      }
      if (c >= '0' && c <= '9') {
        size_t j = i;
        uint64_t value = 0;
        while (j < length_ && bytes_[j] >= '0' && bytes_[j] <= '9') {
          if (value < 100000000) value = value * 10 + (bytes_[j] - '0');
          j++;
        }
        if (c == '0' && j > i + 1) return fail(error, "Numbers can't have leading zeros", "", {uint32_t(i), uint32_t(j)});
        if (value > 65535) return fail(error, "This number is too large", "Numbers here go up to 65,535", {uint32_t(i), uint32_t(j)});
        t.type = Tok::Number;
        t.value = static_cast<uint32_t>(value);
        t.span.end = static_cast<uint32_t>(j);
        tokens_.push_back(std::move(t));
        i = j;
        continue;
      }
      size_t size;
      char32_t code = decodeAt(i, size);
      if (isIdentStart(code)) {
        size_t j = i;
        while (j < length_) {
          size_t s;
          char32_t k = decodeAt(j, s);
          if (!isIdentPart(k)) break;
          j += s;
        }
        t.type = Tok::Ident;
        t.word.assign(reinterpret_cast<const char *>(bytes_ + i), j - i);
        t.span.end = static_cast<uint32_t>(j);
        tokens_.push_back(std::move(t));
        i = j;
        continue;
      }
      if (c == '\\') {
        size_t end = i + 1 < length_ ? i + 2 : i + 1;
        std::string help;
        if (end == i + 2) {
          switch (bytes_[i + 1]) {
            case 'w': help = "Replace `\\w` with `[word]`"; break;
            case 'W': help = "Replace `\\W` with `![word]`"; break;
            case 'd': help = "Replace `\\d` with `[digit]`"; break;
            case 'D': help = "Replace `\\D` with `![digit]`"; break;
            case 's': help = "Replace `\\s` with `[space]`"; break;
            case 'S': help = "Replace `\\S` with `![space]`"; break;
            case 'b': help = "Replace `\\b` with `%`"; break;
            case 'B': help = "Replace `\\B` with `!%`"; break;
            case 'n': help = "Replace `\\n` with `[n]`"; break;
            case 'r': help = "Replace `\\r` with `[r]`"; break;
            case 't': help = "Replace `\\t` with `[t]`"; break;
            default: help = "Put the character in quotes to match it as it is"; break;
          }
        }
        return fail(error, "Backslash escapes aren't supported", help, {uint32_t(i), uint32_t(end)});
      }
      if (c == '(' && i + 1 < length_ && bytes_[i + 1] == '?')
        return fail(error, "This syntax of regular expressions isn't supported",
                    "Groups are written `(...)`, capturing groups `:(...)` or `:name(...)`, lookaround `(>> ...)` or `(<< ...)`",
                    {uint32_t(i), uint32_t(i + 2)});
      static const char *const pairs[] = {"::", "<<", ">>", "<%", "%>"};
      bool matched = false;
      for (const char *p : pairs) {
        if (i + 1 < length_ && bytes_[i] == p[0] && bytes_[i + 1] == p[1]) {
          if (p[0] == '<' && p[1] == '%') return fail(error, "`<%` is no longer supported", "Use `^` to match the start of the string", {uint32_t(i), uint32_t(i + 2)});
          if (p[0] == '%' && p[1] == '>') return fail(error, "`%>` is no longer supported", "Use `$` to match the end of the string", {uint32_t(i), uint32_t(i + 2)});
          t.type = Tok::Punct;
          t.word = p;
          t.span.end = static_cast<uint32_t>(i + 2);
          tokens_.push_back(std::move(t));
          i += 2;
          matched = true;
          break;
        }
      }
      if (matched) continue;
      if (std::strchr("|&()[]{},-;=:!<>%^$.*+?", c) != nullptr && c != 0) {
        t.type = Tok::Punct;
        t.word = std::string(1, static_cast<char>(c));
        t.span.end = static_cast<uint32_t>(i + 1);
        tokens_.push_back(std::move(t));
        i++;
        continue;
      }
      return fail(error, "This character isn't part of Pomsky's syntax", "Put it in quotes to match it as it is", {uint32_t(i), uint32_t(i + size)});
    }
    Token end;
    end.type = Tok::End;
    end.span = {uint32_t(length_), uint32_t(length_)};
    tokens_.push_back(end);
    return true;
  }

  const Token &peek(size_t ahead = 0) const {
    size_t k = at_ + ahead;
    return k < tokens_.size() ? tokens_[k] : tokens_.back();
  }
  bool isPunct(const char *word, size_t ahead = 0) const {
    const Token &t = peek(ahead);
    return t.type == Tok::Punct && t.word == word;
  }
  bool isWord(const char *word, size_t ahead = 0) const {
    const Token &t = peek(ahead);
    return t.type == Tok::Ident && t.word == word;
  }
  const Token &next() {
    const Token &t = peek();
    if (at_ < tokens_.size() - 1) at_++;
    return t;
  }

  bool expect(const char *punct, Diagnostic &error, const char *message) {
    if (!isPunct(punct)) return fail(error, message, "", peek().span);
    next();
    return true;
  }

  // Statements, then an alternation. `inGroup`: a `)` may end it.
  Node *expressionUntil(Diagnostic &error, bool inGroup) {
    if (++depth_ > 200) {
      fail(error, "This expression nests too deeply", "", peek().span);
      return nullptr;
    }
    struct Statement {
      bool isLet;
      std::string name;
      Node *value;
      bool lazy;
      bool on;
      Span span;
    };
    std::vector<Statement> statements;
    for (;;) {
      if (isWord("let")) {
        Span start = next().span;
        const Token &name = peek();
        if (name.type != Tok::Ident) {
          fail(error, "Expected the variable's name after `let`", "", name.span);
          return nullptr;
        }
        if (isReserved(name.word)) {
          fail(error, "`" + name.word + "` is a reserved word and can't name a variable", "", name.span);
          return nullptr;
        }
        std::string variable = name.word;
        next();
        if (!expect("=", error, "Expected `=` after the variable's name")) return nullptr;
        letDepth_++;
        Node *value = expressionUntil(error, true);
        letDepth_--;
        if (!value) return nullptr;
        if (!isPunct(";")) {
          fail(error, "Expected `;` after the variable's value", "", peek().span);
          return nullptr;
        }
        Span end = next().span;
        statements.push_back({true, variable, value, false, false, {start.start, end.end}});
        continue;
      }
      if (isWord("enable") || isWord("disable")) {
        bool on = peek().word == "enable";
        Span start = next().span;
        const Token &mode = peek();
        if (mode.type != Tok::Ident || (mode.word != "lazy" && mode.word != "unicode")) {
          fail(error, "Expected `lazy` or `unicode` here", "", mode.span);
          return nullptr;
        }
        bool lazy = mode.word == "lazy";
        next();
        if (!isPunct(";")) {
          fail(error, "Expected `;` here", "", peek().span);
          return nullptr;
        }
        Span end = next().span;
        statements.push_back({false, "", nullptr, lazy, on, {start.start, end.end}});
        continue;
      }
      if (isWord("test") && isPunct("{", 1)) {
        if (inGroup) {
          size_t close = at_ + 2;
          for (int open = 1; close + 1 < tokens_.size(); close++) {
            const Token &t = tokens_[close];
            if (t.type == Tok::Punct && t.word == "{") open++;
            if (t.type == Tok::Punct && t.word == "}" && --open == 0) break;
          }
          fail(error, "Unit tests may only appear at the top level of the expression", "", {peek().span.start, tokens_[close].span.end});
          return nullptr;
        }
        if (!testBlock(error)) return nullptr;
        continue;
      }
      break;
    }
    Node *body = alternation(error, inGroup);
    if (!body) return nullptr;
    for (size_t k = statements.size(); k-- > 0;) {
      const Statement &s = statements[k];
      Node *node = arena_.make(s.isLet ? Kind::Let : Kind::Mode, {s.span.start, body->span.end});
      if (s.isLet) {
        node->name = s.name;
        node->kids = {s.value, body};
        node->span = s.span;
      } else {
        node->lazyMode = s.lazy;
        node->on = s.on;
        node->kids = {body};
      }
      body = node;
    }
    depth_--;
    return body;
  }

  // A `test { ... }` block: its cases are checked for their form and not kept, since tests run
  // only in Pomsky's own command-line tool.
  bool testBlock(Diagnostic &error) {
    next();
    next();
    while (!isPunct("}")) {
      if (peek().type == Tok::End) return fail(error, "Expected `}`", "", peek().span);
      if (isWord("reject")) {
        next();
        if (isWord("in")) next();
        if (peek().type != Tok::Str) return fail(error, "Expected a string", "", peek().span);
        next();
      } else if (isWord("match")) {
        next();
        Span first = peek().span;
        size_t count = 0;
        if (peek().type == Tok::Str) {
          for (;;) {
            if (peek().type != Tok::Str) return fail(error, "Expected a string", "", peek().span);
            next();
            count++;
            if (isWord("as") && !testCaptures(error)) return false;
            if (!isPunct(",")) break;
            next();
          }
        }
        Span end = at_ > 0 ? tokens_[at_ - 1].span : first;
        if (isWord("in")) {
          next();
          if (peek().type != Tok::Str) return fail(error, "Expected a string", "", peek().span);
          next();
        } else if (count == 0) {
          return fail(error, "Expected a string", "", peek().span);
        } else if (count > 1) {
          return fail(error, "Test cases can't have multiple strings", "Use `in \"some string\"` to match substrings in a haystack",
                      {first.start, end.end});
        }
      } else {
        return fail(error, "Expected `match`, `reject` or `}`", "", peek().span);
      }
      if (!isPunct(";")) return fail(error, "Expected `;`", "", peek().span);
      next();
    }
    next();
    return true;
  }

  // `as { name: 'text', 1: 'text' }`: the captures a test case expects.
  bool testCaptures(Diagnostic &error) {
    next();
    if (!isPunct("{")) return fail(error, "Expected `{`", "", peek().span);
    next();
    while (!isPunct("}")) {
      if (peek().type != Tok::Number && peek().type != Tok::Ident) return fail(error, "Expected `}`", "", peek().span);
      next();
      if (!isPunct(":")) return fail(error, "Expected `:`", "", peek().span);
      next();
      if (peek().type != Tok::Str) return fail(error, "Expected a string", "", peek().span);
      next();
      if (!isPunct(",")) break;
      next();
    }
    if (!isPunct("}")) return fail(error, "Expected `}`", "", peek().span);
    next();
    return true;
  }

  bool startsFix() const {
    const Token &t = peek();
    switch (t.type) {
      case Tok::Str:
      case Tok::CodePoint:
        return true;
      case Tok::Ident:
        return t.word != "lazy" && t.word != "greedy" && t.word != "let" && t.word != "enable" && t.word != "disable" && t.word != "base";
      case Tok::Punct:
        return t.word == "(" || t.word == "[" || t.word == ":" || t.word == "::" || t.word == "^" || t.word == "$" ||
               t.word == "%" || t.word == "<" || t.word == ">" || t.word == "<<" || t.word == ">>" || t.word == "!" || t.word == ".";
      default:
        return false;
    }
  }

  Node *alternation(Diagnostic &error, bool inGroup) {
    Span start = peek().span;
    bool leading = false;
    if (isPunct("|")) {
      next();
      leading = true;
    }
    std::vector<Node *> parts;
    Node *first = intersection(error);
    if (!first) return nullptr;
    parts.push_back(first);
    while (isPunct("|")) {
      next();
      Node *part = intersection(error);
      if (!part) return nullptr;
      parts.push_back(part);
    }
    for (Node *part : parts) {
      if ((parts.size() > 1 || leading) && part->kind == Kind::Sequence && part->kids.empty()) {
        fail(error, "Expected an expression in this alternative", "", part->span);
        return nullptr;
      }
    }
    (void)inGroup;
    if (parts.size() == 1) return parts[0];
    Node *node = arena_.make(Kind::Alternation, {start.start, parts.back()->span.end});
    node->kids = parts;
    return node;
  }

  Node *intersection(Diagnostic &error) {
    Span start = peek().span;
    bool leading = false;
    if (isPunct("&")) {
      next();
      leading = true;
    }
    std::vector<Node *> parts;
    Node *first = sequence(error);
    if (!first) return nullptr;
    parts.push_back(first);
    while (isPunct("&")) {
      next();
      Node *part = sequence(error);
      if (!part) return nullptr;
      parts.push_back(part);
    }
    if (parts.size() == 1 && !leading) return parts[0];
    for (Node *part : parts) {
      if (part->kind == Kind::Sequence && part->kids.empty()) {
        fail(error, "Expected an expression in this intersection", "", part->span);
        return nullptr;
      }
    }
    if (parts.size() == 1) return parts[0];
    Node *node = arena_.make(Kind::Intersection, {start.start, parts.back()->span.end});
    node->kids = parts;
    return node;
  }

  Node *sequence(Diagnostic &error) {
    Span start = peek().span;
    std::vector<Node *> items;
    while (startsFix()) {
      Node *item = fix(error);
      if (!item) return nullptr;
      items.push_back(item);
    }
    if (items.size() == 1) return items[0];
    Node *node = arena_.make(Kind::Sequence, {start.start, items.empty() ? start.start : items.back()->span.end});
    node->kids = items;
    return node;
  }

  Node *fix(Diagnostic &error) {
    if (++depth_ > 200) {
      fail(error, "This expression nests too deeply", "", peek().span);
      return nullptr;
    }
    Node *result = nullptr;
    // `!` binds to what follows it before any repetition does: `![w]+` repeats `![w]`. Before a
    // lookaround it negates the lookaround, which reaches to the end of its group.
    size_t bangs = 0;
    while (isPunct("!", bangs)) bangs++;
    if (isPunct("<<", bangs) || isPunct(">>", bangs)) {
      Span start = peek().span;
      for (size_t k = 0; k < bangs; k++) next();
      const Token &t = next();
      Node *inner = expressionUntil(error, true);
      if (!inner) return nullptr;
      result = arena_.make(Kind::Lookaround, {start.start, std::max(t.span.end, inner->span.end)});
      result->behind = t.word == "<<";
      result->kids = {inner};
      for (size_t k = 0; k < bangs; k++) {
        Node *negation = arena_.make(Kind::Negation, result->span);
        negation->kids = {result};
        result = negation;
      }
    } else {
      result = repetition(error);
    }
    depth_--;
    return result;
  }

  Node *repetition(Diagnostic &error) {
    Node *node = atom(error);
    if (!node) return nullptr;
    // No repetition may follow another without parentheses: after a plain one, a `?` or `+`
    // would read as a regex's lazy or possessive marker, and `'a'{2}{3}` or `'a'*{0,1}` as a
    // repetition of a repetition, which the language refuses.
    bool previousWithoutMode = false, previousWithMode = false;
    for (;;) {
      const Token &t = peek();
      if (t.type != Tok::Punct || (t.word != "*" && t.word != "+" && t.word != "?" && t.word != "{")) break;
      if (previousWithMode || (previousWithoutMode && t.word != "?" && t.word != "+")) {
        size_t end = at_;
        if (t.word == "{")
          while (end + 1 < tokens_.size() && !(tokens_[end].type == Tok::Punct && tokens_[end].word == "}") && tokens_[end].type != Tok::End) end++;
        fail(error, "Only one repetition allowed", "Add parentheses around the first repetition", {t.span.start, tokens_[end].span.end});
        return nullptr;
      }
      if (previousWithoutMode && (t.word == "?" || t.word == "+")) {
        std::string help = t.word == "?" ? "To make the repetition lazy, write `lazy` after it; to repeat it again, put it in parentheses"
                                         : "Possessive repetition isn't supported; to repeat it again, put it in parentheses";
        fail(error, "Only one `" + t.word + "` can follow a repetition", help, t.span);
        return nullptr;
      }
      Span suffix = next().span;
      uint32_t min = 0;
      int64_t max = -1;
      if (t.word == "+") min = 1;
      else if (t.word == "?") max = 1;
      else if (t.word == "{") {
        bool hasMin = false;
        if (peek().type == Tok::Number) {
          min = next().value;
          hasMin = true;
        }
        if (isPunct(",")) {
          next();
          if (peek().type == Tok::Number) max = next().value;
        } else {
          if (!hasMin) {
            fail(error, "Expected a number or `,` in the repetition", "", peek().span);
            return nullptr;
          }
          max = min;
        }
        if (!isPunct("}")) {
          fail(error, "Expected `}` to close the repetition", "", peek().span);
          return nullptr;
        }
        suffix.end = next().span.end;
        if (max >= 0 && max < min) {
          fail(error, "The lower bound of this repetition is greater than its upper bound", "", {suffix.start, suffix.end});
          return nullptr;
        }
      }
      RepeatMode mode = RepeatMode::Default;
      if (isWord("lazy") || isWord("greedy")) {
        mode = peek().word == "lazy" ? RepeatMode::Lazy : RepeatMode::Greedy;
        suffix.end = next().span.end;
      }
      previousWithoutMode = mode == RepeatMode::Default;
      previousWithMode = !previousWithoutMode;
      Node *repeated = arena_.make(Kind::Repetition, {node->span.start, suffix.end});
      repeated->kids = {node};
      repeated->min = min;
      repeated->max = max;
      repeated->mode = mode;
      node = repeated;
    }
    return node;
  }

  static bool validGroupName(const std::string &name) {
    if (name.empty() || name.size() > 32 || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
  }

  Node *group(Diagnostic &error, Span start, bool capture, bool atomic, const std::string &name) {
    if (!isPunct("(")) {
      fail(error, "Expected `(` here", "", peek().span);
      return nullptr;
    }
    next();
    Node *inner = expressionUntil(error, true);
    if (!inner) return nullptr;
    if (!isPunct(")")) {
      fail(error, "Expected `)` to close the group", "", peek().span);
      return nullptr;
    }
    Span end = next().span;
    if (capture && letDepth_ > 0) {
      fail(error, "Capturing groups within `let` statements are currently not supported", "", {start.start, end.end});
      return nullptr;
    }
    Node *node = arena_.make(Kind::Group, {start.start, end.end});
    node->kids = {inner};
    node->capture = capture;
    node->atomic = atomic;
    node->name = name;
    node->parenthesized = true;
    return node;
  }

  Node *atom(Diagnostic &error) {
    if (isPunct("!")) {
      std::vector<Span> bangs;
      while (isPunct("!")) bangs.push_back(next().span);
      Node *inner = atom(error);
      if (!inner) return nullptr;
      for (size_t k = bangs.size(); k-- > 0;) {
        Node *negation = arena_.make(Kind::Negation, {bangs[k].start, inner->span.end});
        negation->kids = {inner};
        inner = negation;
      }
      return inner;
    }
    const Token &t = peek();
    if (t.type == Tok::Str) {
      next();
      Node *node = arena_.make(Kind::Literal, t.span);
      node->text = t.text;
      return node;
    }
    if (t.type == Tok::CodePoint) {
      next();
      Node *node = arena_.make(Kind::Literal, t.span);
      node->text.push_back(t.value);
      return node;
    }
    if (t.type == Tok::Punct) {
      const std::string word = t.word;
      Span span = t.span;
      if (word == "(") return group(error, span, false, false, "");
      if (word == ":") {
        next();
        std::string name;
        if (peek().type == Tok::Ident) {
          const Token &n = next();
          if (isReserved(n.word)) {
            fail(error, "Unexpected keyword `" + n.word + "`", "A keyword can't name a group", n.span);
            return nullptr;
          }
          if (!validGroupName(n.word)) {
            fail(error, "This group name isn't allowed",
                 "A group name has at most 32 ASCII letters and digits, and starts with a letter", n.span);
            return nullptr;
          }
          name = n.word;
        }
        return group(error, span, true, false, name);
      }
      if (word == "[") return set(error);
      if (word == "::") return reference(error);
      next();
      if (word == ".") return arena_.make(Kind::Dot, span);
      Node *node = arena_.make(Kind::Boundary, span);
      if (word == "^") node->boundary = BoundaryKind::Start;
      else if (word == "$") node->boundary = BoundaryKind::End;
      else if (word == "%") node->boundary = BoundaryKind::Word;
      else if (word == "<") node->boundary = BoundaryKind::WordStart;
      else if (word == ">") node->boundary = BoundaryKind::WordEnd;
      else {
        fail(error, "Expected an expression here", "", span);
        return nullptr;
      }
      return node;
    }
    if (t.type == Tok::Ident) {
      const std::string word = t.word;
      Span span = t.span;
      if (word == "atomic" && isPunct("(", 1)) {
        next();
        return group(error, span, false, true, "");
      }
      if (word == "range") return range(error);
      if (word == "regex") {
        next();
        if (peek().type != Tok::Str) {
          fail(error, "Expected a string after `regex`", "", peek().span);
          return nullptr;
        }
        const Token &s = next();
        Node *node = arena_.make(Kind::Regex, {span.start, s.span.end});
        for (char32_t c : s.text) appendUtf8(node->raw, c);
        return node;
      }
      if (word == "recursion") {
        next();
        return arena_.make(Kind::Recursion, span);
      }
      if (isReserved(word)) {
        fail(error, "`" + word + "` is a reserved word and can't be used here", "", span);
        return nullptr;
      }
      next();
      Node *node = arena_.make(Kind::Variable, span);
      node->name = word;
      return node;
    }
    if (t.type == Tok::Number) {
      fail(error, "A number can't stand here", "To match the digits, put them in quotes", t.span);
      return nullptr;
    }
    fail(error, "Expected an expression here", "", t.span);
    return nullptr;
  }

  Node *reference(Diagnostic &error) {
    Node *node = referenceOf(error);
    if (node && letDepth_ > 0) {
      fail(error, "References within `let` statements are currently not supported", "", node->span);
      return nullptr;
    }
    return node;
  }

  Node *referenceOf(Diagnostic &error) {
    Span start = next().span;
    Node *node = arena_.make(Kind::Reference, start);
    if (peek().type == Tok::Ident) {
      const Token &n = next();
      if (!validGroupName(n.word)) {
        fail(error, "This group name isn't allowed", "", n.span);
        return nullptr;
      }
      node->name = n.word;
      node->span.end = n.span.end;
      return node;
    }
    int sign = 0;
    if (isPunct("+") || isPunct("-")) {
      sign = peek().word == "+" ? 1 : -1;
      next();
    }
    if (peek().type != Tok::Number) {
      fail(error, "Expected a group's name or number after `::`", "", peek().span);
      return nullptr;
    }
    const Token &n = next();
    node->span.end = n.span.end;
    if (sign != 0 && n.value == 0) {
      fail(error, "A relative reference can't be 0", "", {start.start, n.span.end});
      return nullptr;
    }
    node->number = sign == 0 ? static_cast<int32_t>(n.value) : sign * static_cast<int32_t>(n.value);
    node->relative = sign != 0;
    return node;
  }

  Node *range(Diagnostic &error) {
    Span start = next().span;
    if (peek().type != Tok::Str) {
      fail(error, "Expected a string with a number after `range`", "", peek().span);
      return nullptr;
    }
    const Token &low = next();
    if (!isPunct("-")) {
      fail(error, "Expected `-` between the range's numbers", "", peek().span);
      return nullptr;
    }
    next();
    if (peek().type != Tok::Str) {
      fail(error, "Expected a string with a number after `-`", "", peek().span);
      return nullptr;
    }
    const Token &high = next();
    Node *node = arena_.make(Kind::Range, {start.start, high.span.end});
    for (char32_t c : low.text) appendUtf8(node->low, c);
    for (char32_t c : high.text) appendUtf8(node->high, c);
    if (isWord("base")) {
      next();
      if (peek().type != Tok::Number) {
        fail(error, "Expected a number after `base`", "", peek().span);
        return nullptr;
      }
      const Token &b = next();
      if (b.value < 2 || b.value > 36) {
        fail(error, "The base of a range must be between 2 and 36", "", b.span);
        return nullptr;
      }
      node->base = b.value;
      node->span.end = b.span.end;
    }
    node->span.start = start.start;
    // Digits and order are checked when the range is expanded, where the span is the whole range.
    node->kids.clear();
    (void)low;
    return node;
  }

  // One character of a set's range: a one-code-point string, a code point or a non-printable name.
  bool singleChar(Diagnostic &error, char32_t &out, Span &span) {
    const Token &t = peek();
    span = t.span;
    if (t.type == Tok::Str) {
      if (t.text.size() != 1) return fail(error, "A range in a character set needs one character on each side", "", t.span);
      out = t.text[0];
      next();
      return true;
    }
    if (t.type == Tok::CodePoint) {
      out = t.value;
      next();
      return true;
    }
    if (t.type == Tok::Ident && nonPrintable(t.word, out)) {
      warnings_.push_back({false, "Non-printable characters in ranges are deprecated", "Use a code point such as `U+0A` instead", t.span});
      next();
      return true;
    }
    return fail(error, "Expected a character here", "", t.span);
  }

  static bool nonPrintable(const std::string &word, char32_t &out) {
    if (word == "n") out = '\n';
    else if (word == "r") out = '\r';
    else if (word == "t") out = '\t';
    else if (word == "a") out = 7;
    else if (word == "e") out = 0x1b;
    else if (word == "f") out = '\f';
    else return false;
    return true;
  }

  static void addRange(std::vector<SetItem> &items, char32_t first, char32_t last, Span span) {
    SetItem item;
    item.kind = first == last ? SetItem::Char : SetItem::Range;
    item.first = first;
    item.last = last;
    item.span = span;
    items.push_back(item);
  }

  static bool asciiShorthand(const std::string &word, std::vector<SetItem> &items, Span span) {
    struct Entry {
      const char *name;
      const char *ranges;  // pairs of characters
    };
    static const Entry entries[] = {
        {"ascii_alpha", "azAZ"}, {"ascii_alnum", "09azAZ"}, {"ascii_blank", "  \t\t"},
        {"ascii_cntrl", "\x01\x1f\x7f\x7f"}, {"ascii_digit", "09"}, {"ascii_graph", "!~"}, {"ascii_lower", "az"},
        {"ascii_print", " ~"}, {"ascii_punct", "!/:@[`{~"}, {"ascii_space", "  \t\r"}, {"ascii_upper", "AZ"},
        {"ascii_word", "09azAZ__"}, {"ascii_xdigit", "09afAF"},
    };
    if (word == "ascii") {
      addRange(items, 0, 0x7f, span);
      return true;
    }
    for (const Entry &e : entries) {
      if (word != e.name) continue;
      if (word == "ascii_cntrl") addRange(items, 0, 0x1f, span), addRange(items, 0x7f, 0x7f, span);
      else
        for (const char *p = e.ranges; *p; p += 2) addRange(items, static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]), span);
      return true;
    }
    return false;
  }

  Node *set(Diagnostic &error) {
    Span start = next().span;
    Node *node = arena_.make(Kind::Set, start);
    for (;;) {
      const Token &t = peek();
      if (t.type == Tok::Punct && t.word == "]") {
        node->span.end = next().span.end;
        break;
      }
      if (t.type == Tok::End) {
        fail(error, "This character set has no closing `]`", "", {start.start, t.span.end});
        return nullptr;
      }
      bool negated = false;
      Span itemStart = t.span;
      if (isPunct("!")) {
        next();
        negated = true;
      }
      const Token &u = peek();
      if (u.type == Tok::Str || u.type == Tok::CodePoint) {
        if (negated) {
          fail(error, "Only shorthands and Unicode properties can be negated inside a character set",
               "To negate the whole set, write `!` before `[`", {itemStart.start, u.span.end});
          return nullptr;
        }
        if (isPunct("-", 1)) {
          char32_t first, last;
          Span a, b;
          if (!singleChar(error, first, a)) return nullptr;
          next();
          if (!singleChar(error, last, b)) return nullptr;
          if (last < first) {
            fail(error, "This range's first character comes after its last", "", {a.start, b.end});
            return nullptr;
          }
          addRange(node->items, first, last, {a.start, b.end});
          continue;
        }
        next();
        if (u.type == Tok::CodePoint) addRange(node->items, u.value, u.value, u.span);
        else
          for (char32_t c : u.text) addRange(node->items, c, c, u.span);
        continue;
      }
      if (u.type == Tok::Ident) {
        std::string word = u.word;
        Span span = u.span;
        next();
        char32_t code;
        if (!negated && nonPrintable(word, code)) {
          if (isPunct("-")) {
            warnings_.push_back({false, "Non-printable characters in ranges are deprecated", "Use a code point such as `U+0A` instead", span});
            next();
            char32_t last;
            Span b;
            if (!singleChar(error, last, b)) return nullptr;
            if (last < code) {
              fail(error, "This range's first character comes after its last", "", {span.start, b.end});
              return nullptr;
            }
            addRange(node->items, code, last, {span.start, b.end});
          } else {
            addRange(node->items, code, code, span);
          }
          continue;
        }
        SetItem item;
        item.negated = negated;
        item.span = {itemStart.start, span.end};
        item.kind = SetItem::Short;
        if (word == "w" || word == "word") item.shorthand = Shorthand::Word;
        else if (word == "d" || word == "digit") item.shorthand = Shorthand::Digit;
        else if (word == "s" || word == "space") item.shorthand = Shorthand::Space;
        else if (word == "h" || word == "horiz_space") item.shorthand = Shorthand::HorizSpace;
        else if (word == "v" || word == "vert_space") item.shorthand = Shorthand::VertSpace;
        else {
          if (!negated && asciiShorthand(word, node->items, span)) continue;
          std::string written = word;
          if (isPunct(":")) {
            next();
            if (peek().type != Tok::Ident) {
              fail(error, "Expected a property's name after `:`", "", peek().span);
              return nullptr;
            }
            written += ":" + peek().word;
            item.span.end = next().span.end;
          }
          item.kind = SetItem::Prop;
          std::string problem;
          if (!lookupProperty(written, item.property, problem)) {
            std::string help = written.find(':') != std::string::npos ? "The prefixes are `gc:`, `sc:`, `scx:` and `blk:`"
                               : negated ? ""
                                         : "Shorthands are `word`, `digit`, `space`, `horiz_space` and `vert_space`";
            fail(error, problem, help, item.span);
            return nullptr;
          }
        }
        node->items.push_back(item);
        continue;
      }
      if (u.type == Tok::Punct && u.word == "^") {
        fail(error, "`^` can't stand in a character set", "To negate the set, write `!` before `[`", u.span);
        return nullptr;
      }
      if (u.type == Tok::Punct && u.word == ".") {
        fail(error, "`.` can't stand in a character set", "Use `Codepoint` outside a set to match any code point", u.span);
        return nullptr;
      }
      fail(error, "This can't stand in a character set", "", u.span);
      return nullptr;
    }
    if (node->items.empty()) {
      fail(error, "A character set can't be empty", "", node->span);
      return nullptr;
    }
    return node;
  }
};

}  // namespace

namespace {

// The value a spelling names in one of the generated tables, or -1.
template <size_t N>
int spelled(const names::Spelling (&table)[N], const std::string &text) {
  for (const names::Spelling &s : table)
    if (text == s.text) return s.index;
  return -1;
}

bool found(PropertyKind kind, int index, const char *name, Property &out) {
  out.kind = kind;
  out.index = static_cast<uint16_t>(index);
  out.name = name;
  return true;
}

bool findBlock(const std::string &name, Property &out) {
  int index = spelled(names::blockSpellings, name);
  return index >= 0 && found(PropertyKind::Block, index, names::blocks[index].name, out);
}

}  // namespace

const char *blockUcdName(uint16_t index) { return names::blocks[index].ucdName; }

uint32_t blockFirst(uint16_t index) { return names::blocks[index].first; }

unsigned scriptAge(uint16_t index) { return names::scriptAges[index]; }

unsigned blockAge(uint16_t index) { return names::blocks[index].age; }

bool lookupProperty(const std::string &written, Property &out, std::string &problem) {
  size_t colon = written.find(':');
  std::string prefix = colon == std::string::npos ? "" : written.substr(0, colon);
  std::string name = colon == std::string::npos ? written : written.substr(colon + 1);
  int index;
  if (prefix.empty() || prefix == "gc") {
    if ((index = spelled(names::categorySpellings, name)) >= 0) return found(PropertyKind::Category, index, names::categories[index], out);
    if (!prefix.empty()) {
      problem = "`" + name + "` isn't a Unicode general category";
      return false;
    }
  }
  if (prefix.empty() || prefix == "sc" || prefix == "scx") {
    if ((index = spelled(names::scriptSpellings, name)) >= 0)
      return found(prefix == "scx" ? PropertyKind::ScriptExtensions : PropertyKind::Script, index, names::scripts[index], out);
    if (!prefix.empty()) {
      problem = "`" + name + "` isn't a Unicode script";
      return false;
    }
  }
  if (prefix == "blk") {
    // The `In` that marks a block without a prefix may stay after `blk:`.
    if (findBlock(name, out) || (name.size() > 2 && name.compare(0, 2, "In") == 0 && findBlock(name.substr(2), out))) return true;
    problem = "`" + name + "` isn't a Unicode block";
    return false;
  }
  if (!prefix.empty()) {
    problem = "`" + prefix + ":` isn't a prefix of Unicode properties";
    return false;
  }
  if ((index = spelled(names::booleanSpellings, name)) >= 0) return found(PropertyKind::Boolean, index, names::booleans[index], out);
  if (name.size() > 2 && name.compare(0, 2, "In") == 0 && findBlock(name.substr(2), out)) return true;
  problem = "`" + written + "` isn't a shorthand or a Unicode property";
  return false;
}

Node *parse(const unsigned char *bytes, size_t length, Arena &arena, Diagnostic &error, std::vector<Diagnostic> &warnings) {
  Parser parser(bytes, length, arena, warnings);
  Node *root = nullptr;
  if (!parser.run(root, error)) return nullptr;
  return root;
}

}  // namespace pomsky
