// The RE2 engine's side of the module boundary: one compiled RE2 object, its group names, and the
// exports (prefix r2_) that the adapter in re2.ts calls. Pointers are 32-bit offsets into module
// memory; strings are UTF-8 bytes with explicit lengths.
//
// Matching walks the subject as RE2's GlobalReplace does: each search sees the whole subject from
// the current position on, and an empty match right where the previous match ended is refused by
// stepping one character on. The replaced-length budget is counted in UTF-16 units of the page's
// text, so the page's own cap holds exactly while the pieces are made.
//
// A search answers in one of two forms. By bytes: each match's byte offsets and its piece. Or
// ready for the page: the first matches' UTF-16 offsets in the page's packed layout, mapped by one
// cursor over the subject as the search goes, and the replaced text made here in UTF-16 from the
// subject's bytes and the pieces, which the page reads as a text at once.
//
// The module holds one compiled pattern at a time and is entered by one caller at a time.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "utf16-answer.h"

#define EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

enum : uint32_t { CASE_INSENSITIVE = 1, MULTI_LINE = 2, DOT_NL = 4, UNGREEDY = 8, LONGEST = 16 };
enum : int32_t { TOO_LONG = -2, FAILED = -3, CUTS_CHARACTER = -4 };
constexpr int64_t MAX_MEM = 8 << 20;

std::unique_ptr<re2::RE2> compiled;
std::string message;
std::string names;
// Per group (0 too): whether it has a name.
std::vector<bool> named;
std::vector<int32_t> out;
// The replaced text in UTF-16 units: the first `replaced_length` of `replaced`.
std::vector<uint16_t> replaced;
size_t replaced_length = 0;

// How many UTF-16 units the UTF-8 bytes take: one per character, two for a four-byte one.
int64_t utf16_units(const char *text, size_t length) { return ua_units(reinterpret_cast<const unsigned char *>(text), length); }

// Appends well-formed UTF-8 to the replaced text as UTF-16 units.
void append_utf16(const char *text, size_t length) {
  // Each byte makes at most one unit.
  if (replaced.size() < replaced_length + length) replaced.resize(std::max(replaced_length + length, 2 * replaced.size()));
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  replaced_length = static_cast<size_t>(ua_decode_well_formed(bytes, length, replaced.data() + replaced_length) - replaced.data());
}

// Byte offsets into the subject as UTF-16 offsets: a cursor walks the bytes forwards or backwards
// to each offset asked for. Matches come in order and their groups lie inside them, so the whole
// walk is about the subject's length. An offset inside a character maps to that character's start.
class Utf16Offsets {
 public:
  Utf16Offsets(const unsigned char *bytes, size_t length, bool ascii) : bytes_(bytes), length_(length), ascii_(ascii) {}

  int32_t at(size_t offset) {
    if (offset > length_) offset = length_;
    if (ascii_) return static_cast<int32_t>(offset);
    while (offset < length_ && ua_is_continuation(bytes_[offset])) offset--;
    while (byte_ > offset) {
      unsigned char c = bytes_[--byte_];
      if (!ua_is_continuation(c)) unit_ -= ua_units_of_lead(c);
    }
    while (byte_ + 8 <= offset) {
      uint64_t word;
      memcpy(&word, bytes_ + byte_, 8);
      unit_ += ua_units_of_word(word);
      byte_ += 8;
    }
    while (byte_ < offset) {
      unsigned char c = bytes_[byte_++];
      if (!ua_is_continuation(c)) unit_ += ua_units_of_lead(c);
    }
    return unit_;
  }

 private:
  const unsigned char *bytes_;
  size_t length_;
  bool ascii_;
  size_t byte_ = 0;
  int32_t unit_ = 0;
};

// The length of the UTF-8 sequence at `p`, or 1 when the bytes there are not a complete, valid one.
size_t character_length(const unsigned char *p, size_t left) {
  unsigned char c = p[0];
  size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
  if (n == 0 || n > left) return 1;
  for (size_t k = 1; k < n; k++) {
    if ((p[k] & 0xc0) != 0x80) return 1;
  }
  return n;
}

void write_pieces(std::vector<std::string> &pieces) {
  for (const std::string &piece : pieces) {
    out.push_back(static_cast<int32_t>(piece.size()));
    size_t words = (piece.size() + 3) / 4;
    size_t at = out.size();
    out.resize(at + words, 0);
    memcpy(out.data() + at, piece.data(), piece.size());
  }
}

}  // namespace

EXPORT("r2_alloc") void *r2_alloc(uint32_t bytes) { return malloc(bytes); }

EXPORT("r2_free") void r2_free(void *pointer) { free(pointer); }

EXPORT("r2_compile") int32_t r2_compile(const char *pattern, uint32_t length, uint32_t bits) {
  compiled.reset();
  names.clear();
  named.assign(1, false);
  std::string source;
  if (bits & MULTI_LINE) source += "(?m)";
  if (bits & UNGREEDY) source += "(?U)";
  source.append(pattern, length);

  re2::RE2::Options options;
  options.set_max_mem(MAX_MEM);
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_posix_syntax(false);
  options.set_log_errors(false);
  options.set_case_sensitive((bits & CASE_INSENSITIVE) == 0);
  options.set_dot_nl((bits & DOT_NL) != 0);
  options.set_longest_match((bits & LONGEST) != 0);

  auto re = std::make_unique<re2::RE2>(source, options);
  if (!re->ok()) {
    message = re->error();
    return -1;
  }
  int groups = re->NumberOfCapturingGroups();
  const std::map<int, std::string> &named_groups = re->CapturingGroupNames();
  for (int g = 1; g <= groups; g++) {
    auto found = named_groups.find(g);
    if (found != named_groups.end()) names += found->second;
    names.push_back('\0');
    named.push_back(found != named_groups.end());
  }
  compiled = std::move(re);
  return groups;
}

EXPORT("r2_message") const char *r2_message(void) { return message.data(); }

EXPORT("r2_message_length") uint32_t r2_message_length(void) { return static_cast<uint32_t>(message.size()); }

EXPORT("r2_names") const char *r2_names(void) { return names.data(); }

EXPORT("r2_names_length") uint32_t r2_names_length(void) { return static_cast<uint32_t>(names.size()); }

// The walk: at most `limit` matches (-1: all), each with its replacement piece when a template is
// given. `unit_limit` (-1: none) caps the replaced text's length in UTF-16 units. With `keep`
// negative the output is by bytes: per match (groups + 1) start and end pairs, -1 for a group that
// took no part, then the pieces (each its length, then its bytes four to a word). With `keep` 0 or
// more it is ready for the page: the first `keep` matches packed (UTF-16 start, end, the number k
// of groups that took part, then k times the group, the group again when it is named or -1, start
// and end), then per kept match its piece's UTF-16 span in the replaced text, which `replaced`
// holds; CUTS_CHARACTER when a match or a piece cuts a character in two, which only bytes can
// tell.
EXPORT("r2_find")
int32_t r2_find(const char *subject, uint32_t length, int32_t limit, const char *rewrite,
                uint32_t rewrite_length, int64_t unit_limit, int32_t keep) {
  out.clear();
  replaced_length = 0;
  if (!compiled) return 0;
  const re2::RE2 &re = *compiled;
  re2::StringPiece text(subject, length);
  re2::StringPiece templ(rewrite ? rewrite : "", rewrite ? rewrite_length : 0);
  if (rewrite != nullptr) {
    std::string error;
    if (!re.CheckRewriteString(templ, &error)) {
      message = error;
      return FAILED;
    }
  }

  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(subject);
  const bool for_page = keep >= 0;
  int groups = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> spans(static_cast<size_t>(groups) + 1);
  std::vector<std::string> pieces;
  // Answered ready for the page, each piece is made in the same string, which keeps its room.
  std::string piece;
  std::vector<int32_t> piece_spans;
  size_t position = 0;
  size_t copied = 0;
  const char *previous_end = nullptr;
  int32_t count = 0;
  // The subject's length in units is counted only for the replaced text's budget: without it, the
  // cursor's own walk serves as well, and an ASCII subject just costs the walk the count would.
  int64_t total = rewrite != nullptr ? utf16_units(subject, length) : -1;
  Utf16Offsets units(bytes, length, total == static_cast<int64_t>(length));
  // The replaced text's length in units less the subject's, up to the current match.
  int64_t grown = 0;
  while (limit < 0 || count < limit) {
    if (!re.Match(text, position, length, re2::RE2::UNANCHORED, spans.data(), groups + 1)) break;
    const re2::StringPiece &whole = spans[0];
    if (whole.empty() && whole.data() == previous_end) {
      if (position >= length) break;
      position += character_length(bytes + position, length - position);
      continue;
    }
    size_t start = static_cast<size_t>(whole.data() - subject);
    size_t end = start + whole.size();
    if (!for_page) {
      for (const re2::StringPiece &span : spans) {
        bool took_part = span.data() != nullptr;
        out.push_back(took_part ? static_cast<int32_t>(span.data() - subject) : -1);
        out.push_back(took_part ? static_cast<int32_t>(span.data() + span.size() - subject) : -1);
      }
    }
    // Offsets are mapped only where the page gets them: the kept matches and the replaced text.
    int32_t start_units = 0;
    int32_t end_units = 0;
    if (for_page && (count < keep || rewrite != nullptr)) {
      start_units = units.at(start);
      end_units = units.at(end);
    }
    if (for_page && count < keep) {
      out.push_back(start_units);
      out.push_back(end_units);
      size_t took_part = out.size();
      out.push_back(0);
      for (int g = 1; g <= groups; g++) {
        const re2::StringPiece &span = spans[g];
        if (span.data() == nullptr) continue;
        out.push_back(g);
        out.push_back(named[g] ? g : -1);
        out.push_back(units.at(static_cast<size_t>(span.data() - subject)));
        out.push_back(units.at(static_cast<size_t>(span.data() + span.size() - subject)));
        out[took_part]++;
      }
    }
    if (rewrite != nullptr) {
      piece.clear();
      if (!re.Rewrite(&piece, templ, spans.data(), groups + 1)) {
        message = "Rewrite failed";
        return FAILED;
      }
      int64_t piece_units = utf16_units(piece.data(), piece.size());
      total += piece_units - utf16_units(whole.data(), whole.size());
      if (unit_limit >= 0 && total > unit_limit) {
        out.clear();
        return TOO_LONG;
      }
      if (!for_page) {
        pieces.push_back(std::move(piece));
      } else {
        if ((start < length && ua_is_continuation(bytes[start])) || (end < length && ua_is_continuation(bytes[end])) ||
            !ua_well_formed(reinterpret_cast<const unsigned char *>(piece.data()), piece.size())) {
          out.clear();
          replaced_length = 0;
          return CUTS_CHARACTER;
        }
        if (count < keep) {
          piece_spans.push_back(static_cast<int32_t>(start_units + grown));
          piece_spans.push_back(static_cast<int32_t>(start_units + grown + piece_units));
        }
        grown += piece_units - (end_units - start_units);
        append_utf16(subject + copied, start - copied);
        append_utf16(piece.data(), piece.size());
        copied = end;
      }
    }
    count++;
    position = end;
    previous_end = whole.data() + whole.size();
  }
  if (!for_page) {
    write_pieces(pieces);
  } else if (rewrite != nullptr) {
    append_utf16(subject + copied, length - copied);
    out.insert(out.end(), piece_spans.begin(), piece_spans.end());
  }
  return count;
}

EXPORT("r2_out") const int32_t *r2_out(void) { return out.data(); }

EXPORT("r2_out_length") uint32_t r2_out_length(void) { return static_cast<uint32_t>(out.size()); }

EXPORT("r2_replaced") const uint16_t *r2_replaced(void) { return replaced.data(); }

EXPORT("r2_replaced_length") uint32_t r2_replaced_length(void) { return static_cast<uint32_t>(replaced_length); }
