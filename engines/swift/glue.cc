// The module's interface: compile a pattern with its flag letters, then find every match in a
// text. Texts come in as UTF-8; offsets go out as UTF-8 byte offsets, or ready for the page
// (find_packed: UTF-16 offsets and the replaced text, made by utf16-answer.h).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "regex.h"
#include "utf16-answer.h"

#define EXPORT(name) extern "C" __attribute__((export_name(name)))

using namespace swiftstar;

namespace {

std::vector<uint8_t> out;
std::unique_ptr<Program> kept;
bool unicodeStarted = false;

void writeInt(int32_t value) {
  uint8_t bytes[4];
  memcpy(bytes, &value, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

void writeText(const std::string &text) { out.assign(text.begin(), text.end()); }

// Out of memory: say so on the error stream, then stop (the adapter starts a fresh instance).
void outOfMemory() {
  fputs("Fatal error: out of memory\n", stderr);
  fflush(stderr);
  abort();
}

void start() {
  if (unicodeStarted) return;
  unicodeStarted = true;
  std::set_new_handler(outOfMemory);
  startUnicode();
}

}  // namespace

EXPORT("alloc") void *swift_alloc(uint32_t bytes) {
  void *pointer = malloc(bytes == 0 ? 1 : bytes);
  if (!pointer) outOfMemory();
  return pointer;
}

EXPORT("dealloc") void swift_dealloc(void *pointer) { free(pointer); }

EXPORT("out_ptr") const uint8_t *swift_out_ptr() { return out.data(); }

EXPORT("out_len") uint32_t swift_out_len() { return static_cast<uint32_t>(out.size()); }

// Compiles `pattern` under the flag letters x, n (written as an option group before the pattern)
// and i, m, s, U, u, w (options of the whole regex). Answers 1 with the capture names in the
// output, or 0 with the error's description; a failed compile keeps the previous pattern.
EXPORT("compile") int32_t swift_compile(const char *pattern, uint32_t length, const char *flags, uint32_t flagsLength) {
  start();
  std::string letters(flags, flagsLength), inline_;
  Options options;
  for (char c : letters) {
    switch (c) {
      case 'x': case 'n': inline_ += c; break;
      case 'i': options.ignoreCase = true; break;
      case 'm': options.multiline = true; break;
      case 's': options.dotAll = true; break;
      case 'U': options.reluctant = true; break;
      case 'u': options.scalars = true; break;
      case 'w': options.simpleWords = true; break;
      default: break;
    }
  }
  std::string text = inline_.empty() ? std::string(pattern, length) : "(?" + inline_ + ")" + std::string(pattern, length);
  std::unique_ptr<Program> program(new Program());
  std::string error;
  out.clear();
  if (!compilePattern(text, options, *program, error)) {
    writeText(error);
    return 0;
  }
  kept = std::move(program);
  writeInt(static_cast<int32_t>(kept->names.size()));
  for (const std::string &name : kept->names) {
    writeInt(static_cast<int32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  return 1;
}

// Finds the matches of the kept pattern in `text`, each search starting where the last match
// ended (one element further after an empty match), and stops after `limit` matches when it is
// not negative. Answers 1 with the matches, 0 when no pattern is kept, 2 with a message when the
// step budget ran out.
EXPORT("find") int32_t swift_find(const char *text, uint32_t length, int32_t limit) {
  out.clear();
  if (!kept) return 0;
  Text subject{reinterpret_cast<const uint8_t *>(text), static_cast<int32_t>(length)};
  Machine machine(*kept, subject);
  int32_t slotsPerMatch = static_cast<int32_t>(kept->names.size());
  std::vector<int32_t> found, slots;
  int32_t count = 0;
  for (int32_t from = 0; limit < 0 || count < limit;) {
    Found answer = machine.search(from, slots);
    if (answer == Found::GaveUp) {
      writeText("Swift* gave up: this pattern backtracks too much");
      return 2;
    }
    if (answer == Found::No) break;
    found.insert(found.end(), slots.begin(), slots.end());
    count++;
    if (slots[1] > slots[0]) {
      from = slots[1];
      continue;
    }
    if (slots[1] >= subject.length) break;
    if (kept->characters) from = subject.characterEnd(slots[1]);
    else subject.scalarAt(slots[1], &from);
  }
  writeInt(count);
  writeInt(slotsPerMatch);
  for (int32_t value : found) writeInt(value);
  return 1;
}

// find, its answer ready for the page: the first `keep` matches packed, and with a replacement
// every match replaced by it as it is, the replaced text at most `unitLimit` UTF-16 units.
// Answers the number of matches, -1 when no pattern is kept, -2 with the message in the output
// when the step budget ran out, or UA_TOO_LONG.
EXPORT("find_packed")
int32_t swift_find_packed(const char *text, uint32_t length, int32_t limit, const char *replacement, uint32_t replacementLength,
                          int64_t unitLimit, int32_t keep) {
  int32_t found = swift_find(text, length, limit);
  if (found == 0) return -1;
  if (found == 2) return -2;
  auto slot = [](size_t at) {
    int32_t value;
    memcpy(&value, out.data() + 4 * at, 4);
    return value;
  };
  int32_t count = slot(0);
  int32_t pairs = slot(1);
  ua_begin(reinterpret_cast<const unsigned char *>(text), length, keep, replacement != nullptr, unitLimit);
  for (int32_t k = 0; k < count; k++) {
    size_t at = 2 + static_cast<size_t>(k) * 2 * pairs;
    ua_match(slot(at), slot(at + 1));
    for (int32_t g = 1; g < pairs; g++) ua_group(g, !kept->names[g].empty(), slot(at + 2 * g), slot(at + 2 * g + 1));
    if (replacement != nullptr) ua_piece(reinterpret_cast<const unsigned char *>(replacement), replacementLength);
  }
  return ua_finish();
}

EXPORT("answer") const int32_t *swift_answer() { return ua_summary(); }
