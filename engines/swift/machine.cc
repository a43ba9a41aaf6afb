// The backtracking machine: runs a program over a UTF-8 text with an explicit stack of choices
// and of undo records (captures and loop counters), so no pattern can exhaust the call stack.

#include <cstring>

#include "regex.h"
#include "unicode/uchar.h"
#include "unicode/uscript.h"

namespace swiftstar {

bool ScalarSet::contains(uint32_t c) const {
  bool in = false;
  switch (kind) {
    case Range: in = c >= low && c <= high; break;
    case Digit: in = isDigitScalar(c); break;
    case Word: in = isWordScalar(c); break;
    case Space: in = isSpaceScalar(c); break;
    case HSpace: in = isHorizontalSpace(c); break;
    case VSpace: in = isNewline(c); break;
    case Newline: in = isNewline(c); break;
    case Category: in = (U_GET_GC_MASK(c) & low) != 0; break;
    case Script: {
      UErrorCode status = U_ZERO_ERROR;
      in = uscript_getScript(static_cast<UChar32>(c), &status) == value;
      break;
    }
    case ScriptExt: in = uscript_hasScript(static_cast<UChar32>(c), static_cast<UScriptCode>(value)); break;
    case Binary: in = u_hasBinaryProperty(static_cast<UChar32>(c), static_cast<UProperty>(property)); break;
    case IntValue: in = u_getIntPropertyValue(static_cast<UChar32>(c), static_cast<UProperty>(property)) == value; break;
    case Any: in = true; break;
    case Ascii: in = c < 0x80; break;
    case Assigned: in = u_charType(static_cast<UChar32>(c)) != U_UNASSIGNED; break;
    case Union:
      for (const auto &part : parts)
        if (part->test(c)) {
          in = true;
          break;
        }
      if (!in)
        for (const auto &character : characters)
          if (character.size() == 1 && character[0] == c) in = true;
      break;
    case Intersection: in = parts[0]->test(c) && parts[1]->test(c); break;
    case Subtraction: in = parts[0]->test(c) && !parts[1]->test(c); break;
    case SymmetricDifference: in = parts[0]->test(c) != parts[1]->test(c); break;
  }
  if (ascii && c >= 0x80) in = false;
  return in;
}

bool ScalarSet::test(uint32_t c) const {
  bool in = contains(c);
  if (!in && caseless) {
    UChar32 u = static_cast<UChar32>(c);
    uint32_t variants[] = {foldCase(c), static_cast<uint32_t>(u_toupper(u)), static_cast<uint32_t>(u_tolower(u)),
                           static_cast<uint32_t>(u_totitle(u))};
    for (uint32_t v : variants)
      if (v != c && contains(v)) {
        in = true;
        break;
      }
  }
  return in != negated;
}

bool ScalarSet::testCharacter(uint32_t first, bool asciiCharacter) const {
  if (ascii && !asciiCharacter) return negated;
  return test(first);
}

void ClassTest::prepare() {
  asciiBits[0] = asciiBits[1] = 0;
  for (uint32_t c = 0; c < 128; c++)
    if (set->test(c)) asciiBits[c >> 6] |= uint64_t(1) << (c & 63);
}

bool ClassTest::scalar(uint32_t c) const {
  if (c < 128) return (asciiBits[c >> 6] >> (c & 63)) & 1;
  return set->test(c);
}

// A Character of several scalars: a custom class matches it when it lists that Character, or
// when one of its class escapes or properties matches the Character's first scalar; built-in
// classes look at the first scalar alone.
bool ClassTest::matchesCharacter(const std::vector<uint32_t> &key, uint32_t first) const {
  if (key.size() == 1) return scalar(key[0]);
  bool asciiCharacter = key.size() == 2 && key[0] == '\r' && key[1] == '\n';
  if (!custom) return set->testCharacter(first, asciiCharacter);
  const ScalarSet &top = *set;
  bool in = false;
  std::vector<uint32_t> folded;
  if (ignoreCase)
    for (uint32_t c : key) folded.push_back(foldCase(c));
  for (const auto &character : top.characters) {
    if (character == key) in = true;
    if (!in && ignoreCase) {
      std::vector<uint32_t> other;
      for (uint32_t c : character) other.push_back(foldCase(c));
      in = other == folded;
    }
    if (in) break;
  }
  if (!in && top.kind == ScalarSet::Union)
    for (const auto &part : top.parts)
      if (part->kind != ScalarSet::Range && part->testCharacter(first, asciiCharacter)) {
        in = true;
        break;
      }
  return in != top.negated;
}

namespace {
enum FrameKind { CHOICE, SLOT, COUNTER, GREEDY, GREEDY_SCALARS, LAZY, MARK, BEHIND, LOOP_AGAIN };

// Whether an item always takes exactly one scalar, so a greedy repeat of it can give back one
// scalar at a time without remembering where each item began.
bool takesOneScalar(const Instruction &item) {
  switch (item.op) {
    case CHAR: case SCALAR: return true;
    case ANY: case CLASS: return item.b == 0;
    default: return false;
  }
}
}

Machine::Machine(const Program &program, const Text &text) : program(program), text(text) {
  counts.assign(program.counters, 0);
  iterationStarts.assign(program.counters, -1);
}

int32_t Machine::backStep(bool characters, int32_t pos) const {
  return characters ? text.previousCharacter(pos) : text.previousScalar(pos);
}

// Where one item (a literal Character or scalar, a class, a dot) that starts at `pos` ends, or -1.
int32_t Machine::stepItem(const Instruction &item, int32_t pos) {
  if (pos >= text.length) return -1;
  int32_t next;
  uint32_t byte = text.bytes[pos];
  // An ASCII scalar followed by one below U+0300 (but not CR before LF) is a Character alone.
  if (byte < 0x80 && (pos + 1 == text.length || (text.bytes[pos + 1] < 0xcc && !(byte == '\r' && text.bytes[pos + 1] == '\n')))) {
    switch (item.op) {
      case CLASS: {
        const ClassTest &test = program.classes[item.a];
        return (test.asciiBits[byte >> 6] >> (byte & 63)) & 1 ? pos + 1 : -1;
      }
      case ANY: return item.a || !isNewline(byte) ? pos + 1 : -1;
      case CHAR: case LITERAL: {
        uint32_t c = item.b ? foldCase(byte) : byte;
        if (item.op == LITERAL && item.a >= 0) break;
        return c == static_cast<uint32_t>(item.op == CHAR ? item.a : -1 - item.a) ? pos + 1 : -1;
      }
      default: break;
    }
  }
  switch (item.op) {
    case CHAR: {
      uint32_t c = text.scalarAt(pos, &next);
      if (item.b) c = foldCase(c);
      return c == static_cast<uint32_t>(item.a) ? next : -1;
    }
    case LITERAL: {
      int32_t end = text.characterEnd(pos);
      if (item.a < 0) {
        if (end != pos + 1) return -1;
        uint32_t c = text.bytes[pos];
        if (item.b) c = foldCase(c);
        return c == static_cast<uint32_t>(-1 - item.a) ? end : -1;
      }
      characterKey(text, pos, end, item.b != 0, key);
      return key == program.literals[item.a] ? end : -1;
    }
    case ANY: {
      uint32_t c = text.scalarAt(pos, &next);
      if (!item.a && isNewline(c)) return -1;
      return item.b ? text.characterEnd(pos) : next;
    }
    case CLASS: {
      uint32_t c = text.scalarAt(pos, &next);
      const ClassTest &test = program.classes[item.a];
      if (!item.b) return test.scalar(c) ? next : -1;
      int32_t end = text.characterEnd(pos);
      if (end == next) return test.scalar(c) ? end : -1;
      characterKey(text, pos, end, false, key);
      return test.matchesCharacter(key, c) ? end : -1;
    }
    case GRAPHEME: return text.characterEnd(pos);
    case SCALAR: text.scalarAt(pos, &next); return next;
    case NEWLINE_SEQUENCE: {
      uint32_t c = text.scalarAt(pos, &next);
      if (!isNewline(c) || (item.c && c >= 0x80)) return -1;
      if (item.b) return text.characterEnd(pos);
      return c == '\r' && next < text.length && text.bytes[next] == '\n' ? next + 1 : next;
    }
    default: return -1;
  }
}

bool Machine::isLineStart(int32_t pos) const {
  if (pos == 0) return true;
  int32_t ignored, before = text.previousScalar(pos);
  uint32_t c = text.scalarAt(before, &ignored);
  if (!isNewline(c)) return false;
  return !(c == '\r' && pos < text.length && text.bytes[pos] == '\n');
}

bool Machine::isLineEnd(int32_t pos) const {
  if (pos >= text.length) return true;
  int32_t ignored;
  uint32_t c = text.scalarAt(pos, &ignored);
  if (!isNewline(c)) return false;
  return !(c == '\n' && pos > 0 && text.bytes[pos - 1] == '\r');
}

bool Machine::assertion(int32_t kind, int32_t pos) const {
  switch (kind) {
    case START_OF_TEXT: return pos == 0;
    case END_OF_TEXT: return pos == text.length;
    case END_BEFORE_NEWLINE: {
      if (pos == text.length) return true;
      int32_t next;
      uint32_t c = text.scalarAt(pos, &next);
      if (!isNewline(c)) return false;
      if (c == '\r' && next < text.length && text.bytes[next] == '\n') next++;
      return next == text.length && isLineEnd(pos);
    }
    case LINE_START: return isLineStart(pos);
    case LINE_END: return isLineEnd(pos);
    case WORD_BOUNDARY: return text.isWordBoundary(pos);
    case NOT_WORD_BOUNDARY: return !text.isWordBoundary(pos);
    case SIMPLE_WORD_BOUNDARY:
    case NOT_SIMPLE_WORD_BOUNDARY: {
      int32_t ignored;
      bool before = pos > 0 && isWordScalar(text.scalarAt(text.previousScalar(pos), &ignored));
      bool after = pos < text.length && isWordScalar(text.scalarAt(pos, &ignored));
      return (before != after) == (kind == SIMPLE_WORD_BOUNDARY);
    }
    case CHARACTER_BOUNDARY: return text.isCharacterBoundary(pos);
    case NOT_CHARACTER_BOUNDARY: return !text.isCharacterBoundary(pos);
    case SEARCH_START: return pos == searchStart;
  }
  return false;
}

// The end of the text that a backreference matches at `pos`, or -1. By Characters the captured
// text and the text at `pos` are compared Character by Character, by canonical equivalence.
int32_t Machine::backref(const Instruction &in, int32_t pos, const std::vector<int32_t> &slots) {
  int32_t group = in.a;
  bool ignoreCase = in.b != 0;
  int32_t from = slots[group * 2], to = slots[group * 2 + 1];
  if (from < 0 || to < 0) return -1;
  if (in.c) {
    // The same bytes ending at a Character boundary are the same Characters.
    int32_t length = to - from;
    if (!ignoreCase && pos + length <= text.length && memcmp(text.bytes + from, text.bytes + pos, length) == 0 &&
        text.isCharacterBoundary(pos + length))
      return pos + length;
    while (from < to) {
      if (pos >= text.length) return -1;
      int32_t fromEnd = text.characterEnd(from), posEnd = text.characterEnd(pos);
      if (fromEnd > to) fromEnd = to;
      characterKey(text, from, fromEnd, ignoreCase, key);
      characterKey(text, pos, posEnd, ignoreCase, otherKey);
      if (key != otherKey) return -1;
      from = fromEnd;
      pos = posEnd;
    }
    return pos;
  }
  if (!ignoreCase) {
    int32_t length = to - from;
    if (pos + length > text.length) return -1;
    for (int32_t k = 0; k < length; k++)
      if (text.bytes[from + k] != text.bytes[pos + k]) return -1;
    return pos + length;
  }
  while (from < to) {
    if (pos >= text.length) return -1;
    if (foldCase(text.scalarAt(from, &from)) != foldCase(text.scalarAt(pos, &pos))) return -1;
  }
  return pos;
}

// Drops every choice from `mark` up, keeping the undo records so that backtracking past this
// point still restores captures and counters.
void Machine::cut(size_t mark) {
  size_t kept = mark;
  for (size_t k = mark; k < stack.size(); k++)
    if (stack[k].kind == SLOT || stack[k].kind == COUNTER) stack[kept++] = stack[k];
  stack.resize(kept);
}

Found Machine::matchAt(int32_t start, std::vector<int32_t> &slots) {
  const std::vector<Instruction> &code = program.code;
  stack.clear();
  marks.clear();
  positions.clear();
  slots.assign(program.names.size() * 2, -1);
  int32_t pc = 0, pos = start;
  for (;;) {
    if (++steps > stepBudget) return Found::GaveUp;
    const Instruction &in = code[pc];
    bool ok = true;
    switch (in.op) {
      case MATCH:
        slots[0] = start;
        slots[1] = pos;
        return Found::Yes;
      case CHAR: case LITERAL: case ANY: case CLASS: case GRAPHEME: case SCALAR: case NEWLINE_SEQUENCE: {
        int32_t next = stepItem(in, pos);
        if (next < 0) ok = false;
        else pos = next, pc++;
        break;
      }
      case ASSERT:
        if (assertion(in.a, pos)) pc++;
        else ok = false;
        break;
      case SAVE:
        stack.push_back({SLOT, 0, 0, in.a, slots[in.a]});
        slots[in.a] = pos;
        pc++;
        break;
      case SPLIT:
        stack.push_back({CHOICE, in.b, pos, 0, 0});
        pc = in.a;
        break;
      case JUMP: pc = in.a; break;
      case BACKREF: {
        int32_t next = backref(in, pos, slots);
        if (next < 0) ok = false;
        else pos = next, pc++;
        break;
      }
      case LOOP_START:
        stack.push_back({COUNTER, 0, iterationStarts[in.a], in.a, counts[in.a]});
        counts[in.a] = 0;
        iterationStarts[in.a] = -1;
        pc++;
        break;
      case LOOP: {
        int32_t k = in.a, count = counts[k];
        if (count > 0 && pos == iterationStarts[k]) {
          pc = in.c;  // an empty iteration ends the loop
          break;
        }
        if (count >= in.min && in.max >= 0 && count >= in.max) {
          pc = in.c;
          break;
        }
        if (count >= in.min) {
          if (!in.greedy) {
            stack.push_back({LOOP_AGAIN, pc, pos, 0, 0});
            pc = in.c;
            break;
          }
          stack.push_back({CHOICE, in.c, pos, 0, 0});
        }
        stack.push_back({COUNTER, 0, iterationStarts[k], k, count});
        counts[k] = count + 1;
        iterationStarts[k] = pos;
        pc = in.b;
        break;
      }
      case REPEAT: {
        const Instruction &item = code[in.a];
        int32_t count = 0, p = pos;
        if (in.greedy && takesOneScalar(item)) {
          if (item.op == CLASS && in.max < 0) {
            // The common case, a class repeated without bound: its ASCII bitmap inline.
            const ClassTest &test = program.classes[item.a];
            const uint8_t *bytes = text.bytes;
            for (;;) {
              if (p >= text.length) break;
              uint32_t byte = bytes[p];
              if (byte < 0x80) {
                if (!((test.asciiBits[byte >> 6] >> (byte & 63)) & 1)) break;
                p++;
              } else {
                int32_t next;
                if (!test.scalar(text.scalarAt(p, &next))) break;
                p = next;
              }
              if ((++count & 255) == 0 && (steps += 256) > stepBudget) return Found::GaveUp;
            }
          }
          while (in.max < 0 || count < in.max) {
            int32_t next = stepItem(item, p);
            if (next < 0) break;
            count++;
            p = next;
            if ((count & 63) == 0 && (steps += 64) > stepBudget) return Found::GaveUp;
          }
          if (count < in.min) {
            ok = false;
            break;
          }
          if (count > in.min) {
            // Where the repeat stops giving back: after its least number of items.
            int32_t least = pos;
            for (int32_t k = 0; k < in.min; k++) text.scalarAt(least, &least);
            stack.push_back({GREEDY_SCALARS, pc, least, p, 0});
          }
        } else if (in.greedy) {
          int32_t base = static_cast<int32_t>(positions.size());
          positions.push_back(p);
          while (in.max < 0 || count < in.max) {
            int32_t next = stepItem(item, p);
            if (next < 0) break;
            count++;
            p = next;
            positions.push_back(p);
            if ((count & 63) == 0 && (steps += 64) > stepBudget) return Found::GaveUp;
          }
          if (count < in.min) {
            positions.resize(base);
            ok = false;
            break;
          }
          if (count > in.min) stack.push_back({GREEDY, pc, 0, base, count});
          else positions.resize(base);
        } else {
          while (count < in.min) {
            int32_t next = stepItem(item, p);
            if (next < 0) break;
            count++;
            p = next;
          }
          if (count < in.min) {
            ok = false;
            break;
          }
          if (in.max < 0 || count < in.max) stack.push_back({LAZY, pc, p, 0, count});
        }
        pos = p;
        pc = in.c;
        break;
      }
      case ATOMIC_START:
        marks.push_back(stack.size());
        stack.push_back({MARK, pc, pos, 0, 0});
        pc++;
        break;
      case ATOMIC_END:
        cut(marks.back());
        marks.pop_back();
        pc++;
        break;
      case LOOK_START:
        marks.push_back(stack.size());
        stack.push_back({in.c ? BEHIND : MARK, pc, pos, pos, 0});
        pc++;
        break;
      case LOOK_END: {
        size_t mark = marks.back();
        const Frame &frame = stack[mark];
        const Instruction &look = code[frame.pc];
        if (look.c && pos != frame.pos) {
          ok = false;
          break;
        }
        int32_t saved = frame.pos;
        marks.pop_back();
        cut(mark);
        if (look.b) {
          ok = false;
          break;
        }
        pos = saved;
        pc = look.a;
        break;
      }
      case FAIL: ok = false; break;
    }
    if (ok) continue;
    // Backtrack to the most recent choice.
    for (bool resumed = false; !resumed;) {
      if (stack.empty()) return Found::No;
      if (++steps > stepBudget) return Found::GaveUp;
      Frame &f = stack.back();
      switch (f.kind) {
        case CHOICE:
          pc = f.pc;
          pos = f.pos;
          stack.pop_back();
          resumed = true;
          break;
        case SLOT:
          slots[f.x] = f.y;
          stack.pop_back();
          break;
        case COUNTER:
          counts[f.x] = f.y;
          iterationStarts[f.x] = f.pos;
          stack.pop_back();
          break;
        case GREEDY: {
          const Instruction &repeat = code[f.pc];
          f.y--;
          pos = positions[f.x + f.y];
          pc = repeat.c;
          if (f.y <= repeat.min) {
            positions.resize(f.x);
            stack.pop_back();
          } else {
            positions.resize(f.x + f.y + 1);
          }
          resumed = true;
          break;
        }
        case GREEDY_SCALARS: {
          f.x = text.previousScalar(f.x);
          pos = f.x;
          pc = code[f.pc].c;
          if (f.x <= f.pos) stack.pop_back();
          resumed = true;
          break;
        }
        case LAZY: {
          const Instruction &repeat = code[f.pc];
          int32_t next = stepItem(code[repeat.a], f.pos);
          if (next < 0) {
            stack.pop_back();
            break;
          }
          f.y++;
          f.pos = next;
          pos = next;
          pc = repeat.c;
          if (repeat.max >= 0 && f.y >= repeat.max) stack.pop_back();
          resumed = true;
          break;
        }
        case LOOP_AGAIN: {
          const Instruction &loop = code[f.pc];
          int32_t k = loop.a, count = counts[k];
          pos = f.pos;
          stack.pop_back();
          stack.push_back({COUNTER, 0, iterationStarts[k], k, count});
          counts[k] = count + 1;
          iterationStarts[k] = pos;
          pc = loop.b;
          resumed = true;
          break;
        }
        case MARK: {
          const Instruction &start = code[f.pc];
          int32_t saved = f.pos;
          stack.pop_back();
          marks.pop_back();
          if (start.op == LOOK_START && start.b) {
            pos = saved;
            pc = start.a;
            resumed = true;
          }
          break;
        }
        case BEHIND: {
          const Instruction &look = code[f.pc];
          bool exhausted = f.x == 0 || (look.max >= 0 && f.y >= look.max);
          if (!exhausted) {
            f.x = backStep(look.b8 != 0, f.x);
            f.y++;
            pos = f.x;
            pc = f.pc + 1;
            resumed = true;
            break;
          }
          int32_t target = f.pos;
          stack.pop_back();
          marks.pop_back();
          if (look.b) {
            pos = target;
            pc = look.a;
            resumed = true;
          }
          break;
        }
      }
    }
  }
}

// The first position from `start` on where a match can begin, by its first byte; the text's
// length when there is none. By Characters the position must also be a Character boundary.
int32_t Machine::nextCandidate(int32_t start) const {
  const bool *first = program.firstBytes;
  for (int32_t p = start; p < text.length; p++) {
    if (!first[text.bytes[p]]) continue;
    if (!program.characters || p == start || text.isCharacterBoundary(p)) return p;
  }
  return text.length;
}

Found Machine::search(int32_t from, std::vector<int32_t> &slots) {
  searchStart = from;
  for (int32_t start = from;;) {
    if (program.anchoredStart && start != 0) return Found::No;
    // A pattern that can match empty may begin at any byte, so it never runs out of candidates.
    if (start < text.length) {
      start = nextCandidate(start);
      if (start >= text.length) return Found::No;
    }
    Found found = matchAt(start, slots);
    if (found != Found::No) return found;
    if (start >= text.length) return Found::No;
    if (program.characters) start = text.characterEnd(start);
    else text.scalarAt(start, &start);
  }
}

}  // namespace swiftstar
